/*
 * Hands out type ids from one map that lasts for the whole run.
 */
#include "engine/core/type_ids.h"

#include <map>
#include <typeindex>

namespace engine::type_ids {

int IdOf(const std::type_info& type) {
    static std::map<std::type_index, int> ids;
    // A known type keeps its id; a new one gets the size before insertion: 0, 1, 2.
    auto [it, added] = ids.emplace(std::type_index(type), static_cast<int>(ids.size()));
    return it->second;
}

}  // namespace engine::type_ids

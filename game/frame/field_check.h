#pragma once
// Reports a reference field that the scene left empty, naming the scene,
// object, component and field, so a level with missing content says what is
// missing instead of silently doing nothing.

#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace VESK_COMMON {

inline std::string WhereIs(const engine::Component& c, const std::string& typeAndField) {
    return c.where() + ", " + typeAndField;
}

// True when the reference is set; otherwise logs an error and returns false.
template <typename R>
bool CheckSet(const engine::Component& c, const R& ref, const std::string& typeAndField) {
    if (ref.Get()) return true;
    engine::Log::Error(WhereIs(c, typeAndField) + ": not set (the scene must link it)");
    return false;
}

}  // namespace VESK_COMMON

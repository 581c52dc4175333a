#pragma once
// Dense ids for the C++ types of components, and the answer to "is a component of concrete type X
// a T", worked out once per pair with dynamic_cast and then read from a table. GetComponent<T> and
// the scene's type queries compare ids this way: a dynamic_cast walks the class tree comparing type
// names, and it ran for every component of every object the UI layout or the renderer looked at.
// The type registry keys its names by the same ids. Single-threaded, like the scene.

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace engine {

class Component;

namespace type_ids {

// The dense id of a type, assigned the first time it is asked for.
int IdOf(const std::type_info& type);

// 1: a component of concrete type `concrete` is a `query`; 0: it is not; -1: not known yet.
inline int8_t& IsA(int query, int concrete) {
    static std::vector<std::vector<int8_t>> table;
    if (query >= static_cast<int>(table.size())) table.resize(static_cast<size_t>(query) + 1);
    std::vector<int8_t>& row = table[static_cast<size_t>(query)];
    if (concrete >= static_cast<int>(row.size())) row.resize(static_cast<size_t>(concrete) + 1, int8_t(-1));
    return row[static_cast<size_t>(concrete)];
}

}  // namespace type_ids

template <typename T>
int TypeIdOf() {
    static const int id = type_ids::IdOf(typeid(T));
    return id;
}

}  // namespace engine

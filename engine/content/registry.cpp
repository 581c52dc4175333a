/*
 * Answers lookups on registered component types by exact name or by type id. A miss gives null or
 * an empty string, so callers must test the result.
 */
#include "engine/content/registry.h"

namespace engine {

const Component& TypeInfo::Prototype() const {
    if (!prototype_) prototype_ = make();
    return *prototype_;
}

const FieldInfo* TypeInfo::FindField(const std::string& n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(const std::string& n) const {
    for (const auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

const TypeInfo* TypeRegistry::Find(const std::string& name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second.get();
}

std::string TypeRegistry::NameById(int id) const {
    // Type<T>() grows the table to id + 1, so skipped ids hold empty names: registering id 5 first
    // leaves 0 to 4 empty, which reads the same as an id out of range.
    return id >= 0 && id < static_cast<int>(namesById_.size()) ? namesById_[static_cast<size_t>(id)] : std::string();
}

std::string TypeRegistry::NameOf(const Component& c) const { return NameById(c.typeId()); }

std::vector<std::string> TypeRegistry::Names() const {
    std::vector<std::string> out;
    for (auto& [n, _] : types_) out.push_back(n);
    return out;
}

}  // namespace engine

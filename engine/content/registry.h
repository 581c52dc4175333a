#pragma once
// The registry of component types: each type registers once its name, its
// factory, its scene-settable fields (name -> member) and its bindable methods.
// Scene loading checks every field value against its codec before anything is
// made, then applies the values to fresh components.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/codecs.h"
#include "engine/core/component.h"

namespace engine {

using Json = nlohmann::json;

struct FieldInfo {
    std::string name;
    std::function<std::string(const Json&, CheckContext&)> check;  // "" when the value fits
    std::function<void(Component&, const Json&, ResolveContext&)> apply;
};

struct MethodInfo {
    std::string name;
    bool takesArgument = false;
    std::function<void(Component&, const std::string&)> call;
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> make;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    // Types of which the scene must hold an instance for this one to work.
    std::vector<std::string> requires_;
    // One instance made on demand, to answer "is this type a T" before loading.
    const Component& Prototype() const;

    const FieldInfo* FindField(const std::string& n) const;
    const MethodInfo* FindMethod(const std::string& n) const;

private:
    mutable std::unique_ptr<Component> prototype_;
};

class TypeRegistry;

template <typename T>
class TypeBuilder {
public:
    TypeBuilder(TypeRegistry& r, TypeInfo& info) : registry_(r), info_(info) {}

    template <typename F>
    TypeBuilder& Field(const std::string& name, F T::*member) {
        return FieldWith<Codec<F>>(name, member);
    }
    // A field written in scene files its own way: `C` has the Check and Read of a codec.
    template <typename C, typename F>
    TypeBuilder& FieldWith(const std::string& name, F T::*member) {
        info_.fields.push_back({name, [](const Json& v, CheckContext& ctx) { return C::Check(v, ctx); },
                                [member](Component& c, const Json& v, ResolveContext& ctx) {
                                    C::Read(v, ctx, static_cast<T&>(c).*member);
                                }});
        return *this;
    }
    TypeBuilder& Method(const std::string& name, void (T::*method)()) {
        info_.methods.push_back(
            {name, false, [method](Component& c, const std::string&) { (static_cast<T&>(c).*method)(); }});
        return *this;
    }
    TypeBuilder& Method(const std::string& name, void (T::*method)(const std::string&)) {
        info_.methods.push_back(
            {name, true, [method](Component& c, const std::string& a) { (static_cast<T&>(c).*method)(a); }});
        return *this;
    }
    TypeBuilder& Method(const std::string& name, void (T::*method)(std::string)) {
        info_.methods.push_back(
            {name, true, [method](Component& c, const std::string& a) { (static_cast<T&>(c).*method)(a); }});
        return *this;
    }
    // The scene must hold a component of the type registered as `typeName`.
    TypeBuilder& Requires(const std::string& typeName) {
        info_.requires_.push_back(typeName);
        return *this;
    }

private:
    TypeRegistry& registry_;
    TypeInfo& info_;
};

class TypeRegistry {
public:
    template <typename T>
    TypeBuilder<T> Type(const std::string& name) {
        auto& info = types_[name];
        info = std::make_unique<TypeInfo>();
        info->name = name;
        info->make = [] { return std::make_unique<T>(); };
        const size_t id = static_cast<size_t>(TypeIdOf<T>());
        if (namesById_.size() <= id) namesById_.resize(id + 1);
        namesById_[id] = name;
        return TypeBuilder<T>(*this, *info);
    }
    const TypeInfo* Find(const std::string& name) const;
    // Registered name of a C++ type, "" when it has none.
    template <typename T>
    std::string NameOf() const {
        return NameById(TypeIdOf<T>());
    }
    std::string NameOf(const Component& c) const;
    std::vector<std::string> Names() const;

private:
    std::string NameById(int id) const;

    std::map<std::string, std::unique_ptr<TypeInfo>> types_;
    std::vector<std::string> namesById_;  // by the type ids of type_ids.h
};

template <typename T>
std::string Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::WantedName(const TypeRegistry& r) {
    const std::string n = r.NameOf<T>();
    return n.empty() ? "component" : n;
}

}  // namespace engine

#pragma once
// How scene files spell field values, one codec per C++ field type: Check
// says what is wrong with a value ("" when it fits) before anything is made;
// Read stores it into a component's field.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Content;
class Template;
class TypeRegistry;
using TemplateRef = std::shared_ptr<const Template>;

// A picture of content/sprites (PNG), loaded by the renderer when first drawn.
struct Sprite {
    std::string name;
    std::string path;
};
using SpriteRef = std::shared_ptr<const Sprite>;

struct CheckContext {
    const TypeRegistry& registry;
    Content& content;
    // Component type names of every object id of the file being checked.
    std::map<std::string, std::vector<std::string>> objectTypes;
    // Templates being checked, outermost first (a template that places itself is a loop).
    std::vector<std::string>* chain = nullptr;
};

struct ResolveContext {
    const TypeRegistry& registry;
    Content& content;
    std::map<std::string, GameObject*> objects;
};

template <typename T, typename Enable = void>
struct Codec;  // a field type without a codec cannot be registered

// Names of the values of an enumeration, as scene files spell them.
template <typename E>
struct EnumNames {
    static inline std::vector<std::pair<std::string, E>> values;
};
template <typename E>
void RegisterEnum(std::vector<std::pair<std::string, E>> values) {
    EnumNames<E>::values = std::move(values);
}
template <typename E>
const char* EnumName(E value) {
    for (auto& [n, v] : EnumNames<E>::values)
        if (v == value) return n.c_str();
    return "?";
}

namespace codec {
// Numbers in content stay within this size, so that no sum or product of a few
// of them leaves the float range (positions, sizes, masses, forces, speeds).
constexpr double kMaxNumber = 1e6;
// Positions (a transform's or a path's) stay within this far of the origin.
constexpr double kMaxPosition = 1e4;

std::string TypeName(const nlohmann::json& v);
// A value as an error message quotes it: short, valid UTF-8, and never deeper
// than a few levels (a huge or deeply nested value shows as its kind).
std::string Shown(const nlohmann::json& v);
// "" when `v` is a number that fits a float and lies within [-limit, limit].
std::string Number(const nlohmann::json& v, double limit = kMaxNumber);
std::string Floats(const nlohmann::json& v, size_t minCount, size_t maxCount, double limit = kMaxNumber);
// Checks a {"ref": id[, "component": Type]} value; `isT` says whether a
// registered type name is the wanted kind ("" component means GameObject).
std::string CheckRef(const nlohmann::json& v, CheckContext& ctx, bool wantsObject,
                     const std::function<bool(const std::string&)>& isT, const std::string& wanted);
GameObject* ResolveObject(const nlohmann::json& v, ResolveContext& ctx);
bool IsRegisteredAs(const TypeRegistry& r, const std::string& typeName,
                    const std::function<bool(const Component&)>& test);
std::string CheckTemplate(const nlohmann::json& v, CheckContext& ctx);
TemplateRef ReadTemplate(const nlohmann::json& v, ResolveContext& ctx);
std::string CheckClip(const nlohmann::json& v, CheckContext& ctx);
ClipRef ReadClip(const nlohmann::json& v, ResolveContext& ctx);
std::string CheckSprite(const nlohmann::json& v, CheckContext& ctx);
SpriteRef ReadSprite(const nlohmann::json& v, ResolveContext& ctx);
}  // namespace codec

template <>
struct Codec<bool> {
    static std::string Check(const nlohmann::json& v, CheckContext&) {
        return v.is_boolean() ? "" : "expected true or false, found " + codec::TypeName(v);
    }
    static void Read(const nlohmann::json& v, ResolveContext&, bool& out) { out = v.get<bool>(); }
};

template <typename T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::string Check(const nlohmann::json& v, CheckContext&) {
        if (!v.is_number_integer()) return "expected a whole number, found " + codec::TypeName(v);
        if (v.is_number_unsigned() ? v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<T>::max())
                                   : v.get<int64_t>() < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                                         v.get<int64_t>() > static_cast<int64_t>(std::numeric_limits<T>::max()))
            return "number " + codec::Shown(v) + " is out of range";
        return "";
    }
    static void Read(const nlohmann::json& v, ResolveContext&, T& out) { out = v.get<T>(); }
};

template <typename T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static std::string Check(const nlohmann::json& v, CheckContext&) { return codec::Number(v); }
    static void Read(const nlohmann::json& v, ResolveContext&, T& out) { out = v.get<T>(); }
};

// A number field with a range of its own, for values that set a cost or a size
// (a rope's particles per metre, a pool of particles); whole-number fields take
// whole numbers only:
//   .FieldWith<InRange<0, 50>>("blueprintResolution", &RopeGenerator::blueprintResolution)
template <long long Lo, long long Hi>
struct InRange {
    static std::string Check(const nlohmann::json& v, CheckContext&) {
        if (!v.is_number()) return "expected a number, found " + codec::TypeName(v);
        const double x = v.get<double>();
        if (!std::isfinite(x) || x < static_cast<double>(Lo) || x > static_cast<double>(Hi))
            return "expected a number from " + std::to_string(Lo) + " to " + std::to_string(Hi) + ", found " +
                   codec::Shown(v);
        return "";
    }
    template <typename F>
    static void Read(const nlohmann::json& v, ResolveContext&, F& out) {
        out = v.get<F>();
    }
};
template <long long Lo, long long Hi>
struct WholeInRange {
    static std::string Check(const nlohmann::json& v, CheckContext& ctx) {
        if (!v.is_number_integer()) return "expected a whole number, found " + codec::TypeName(v);
        return InRange<Lo, Hi>::Check(v, ctx);
    }
    template <typename F>
    static void Read(const nlohmann::json& v, ResolveContext&, F& out) {
        out = v.get<F>();
    }
};

template <>
struct Codec<std::string> {
    static std::string Check(const nlohmann::json& v, CheckContext&) {
        return v.is_string() ? "" : "expected a text, found " + codec::TypeName(v);
    }
    static void Read(const nlohmann::json& v, ResolveContext&, std::string& out) { out = v.get<std::string>(); }
};

template <typename E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static std::string Check(const nlohmann::json& v, CheckContext&) {
        if (v.is_string()) {
            for (auto& [n, _] : EnumNames<E>::values)
                if (n == v.get<std::string>()) return "";
            std::string names;
            for (auto& [n, _] : EnumNames<E>::values) names += (names.empty() ? "" : ", ") + n;
            return "unknown value \"" + v.get<std::string>() + "\" (one of: " + names + ")";
        }
        if (v.is_number_integer()) {
            for (auto& [_, e] : EnumNames<E>::values)
                if (static_cast<int64_t>(e) == v.get<int64_t>()) return "";
            return "no value numbered " + codec::Shown(v);
        }
        return "expected a value name, found " + codec::TypeName(v);
    }
    static void Read(const nlohmann::json& v, ResolveContext&, E& out) {
        for (auto& [n, e] : EnumNames<E>::values)
            if ((v.is_string() && n == v.get<std::string>()) ||
                (v.is_number_integer() && static_cast<int64_t>(e) == v.get<int64_t>()))
                out = e;
    }
};

template <>
struct Codec<Vec2> {
    static std::string Check(const nlohmann::json& v, CheckContext&) { return codec::Floats(v, 2, 2); }
    static void Read(const nlohmann::json& v, ResolveContext&, Vec2& out) {
        out = {v[0].get<float>(), v[1].get<float>()};
    }
};
template <>
struct Codec<Vec3> {
    static std::string Check(const nlohmann::json& v, CheckContext&) { return codec::Floats(v, 3, 3); }
    static void Read(const nlohmann::json& v, ResolveContext&, Vec3& out) {
        out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    }
};
// Rotations are written as Euler angles in degrees.
template <>
struct Codec<Quat> {
    static std::string Check(const nlohmann::json& v, CheckContext&) { return codec::Floats(v, 3, 3); }
    static void Read(const nlohmann::json& v, ResolveContext&, Quat& out) {
        out = EulerToQuat({v[0].get<float>(), v[1].get<float>(), v[2].get<float>()});
    }
};
template <>
struct Codec<Color> {
    static std::string Check(const nlohmann::json& v, CheckContext&) { return codec::Floats(v, 3, 4); }
    static void Read(const nlohmann::json& v, ResolveContext&, Color& out) {
        out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() > 3 ? v[3].get<float>() : 1.0f};
    }
};

// The range of a physical quantity that any sensible level fits in (a size in metres,
// a mass in kilograms, a share from 0 to 1), named beside the fields it bounds:
//   inline constexpr FieldRange kRopeThickness{0.001, 1};
//   .FieldWith<Within<kRopeThickness>>("thickness", &RopeActor::thickness)
// WithinEach bounds every component of a vector field (a gravity).
struct FieldRange {
    double lo, hi;
};
namespace codec {
// "" when `v` is a number in `range`; else what is wrong, with the range written out.
std::string InFieldRange(const nlohmann::json& v, const FieldRange& range);
}  // namespace codec
template <const FieldRange& R>
struct Within {
    static std::string Check(const nlohmann::json& v, CheckContext&) { return codec::InFieldRange(v, R); }
    template <typename F>
    static void Read(const nlohmann::json& v, ResolveContext&, F& out) {
        out = v.get<F>();
    }
};
template <const FieldRange& R>
struct WithinEach {
    static std::string Check(const nlohmann::json& v, CheckContext&) {
        if (std::string e = codec::Floats(v, 3, 3); !e.empty()) return e;
        for (size_t i = 0; i < v.size(); ++i)
            if (std::string e = codec::InFieldRange(v[i], R); !e.empty()) return "item " + std::to_string(i) + ": " + e;
        return "";
    }
    static void Read(const nlohmann::json& v, ResolveContext& ctx, Vec3& out) { Codec<Vec3>::Read(v, ctx, out); }
};

template <>
struct Codec<Ref<GameObject>> {
    static std::string Check(const nlohmann::json& v, CheckContext& ctx) {
        return codec::CheckRef(v, ctx, true, {}, "object");
    }
    static void Read(const nlohmann::json& v, ResolveContext& ctx, Ref<GameObject>& out) {
        out = Ref<GameObject>(codec::ResolveObject(v, ctx));
    }
};

template <typename T>
struct Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static bool IsT(const TypeRegistry& r, const std::string& typeName) {
        return codec::IsRegisteredAs(r, typeName, [](const Component& c) { return c.Is<T>(); });
    }
    static std::string Check(const nlohmann::json& v, CheckContext& ctx) {
        return codec::CheckRef(
            v, ctx, false, [&](const std::string& n) { return IsT(ctx.registry, n); }, WantedName(ctx.registry));
    }
    static std::string WantedName(const TypeRegistry& r);
    static void Read(const nlohmann::json& v, ResolveContext& ctx, Ref<T>& out) {
        out.Reset();
        GameObject* o = codec::ResolveObject(v, ctx);
        if (!o) return;
        const std::string only = v.is_object() ? v.value("component", "") : "";
        for (auto& c : o->components()) {
            if (!only.empty() && c->typeName() != only) continue;
            if (T* t = c->template As<T>()) {
                out = Ref<T>(t);
                return;
            }
        }
    }
};

template <>
struct Codec<TemplateRef> {
    static std::string Check(const nlohmann::json& v, CheckContext& ctx) { return codec::CheckTemplate(v, ctx); }
    static void Read(const nlohmann::json& v, ResolveContext& ctx, TemplateRef& out) {
        out = codec::ReadTemplate(v, ctx);
    }
};

template <>
struct Codec<ClipRef> {
    static std::string Check(const nlohmann::json& v, CheckContext& ctx) { return codec::CheckClip(v, ctx); }
    static void Read(const nlohmann::json& v, ResolveContext& ctx, ClipRef& out) { out = codec::ReadClip(v, ctx); }
};

template <>
struct Codec<SpriteRef> {
    static std::string Check(const nlohmann::json& v, CheckContext& ctx) { return codec::CheckSprite(v, ctx); }
    static void Read(const nlohmann::json& v, ResolveContext& ctx, SpriteRef& out) { out = codec::ReadSprite(v, ctx); }
};

template <typename T>
struct Codec<std::vector<T>> {
    static std::string Check(const nlohmann::json& v, CheckContext& ctx) {
        if (!v.is_array()) return "expected a list, found " + codec::TypeName(v);
        for (size_t i = 0; i < v.size(); ++i)
            if (auto e = Codec<T>::Check(v[i], ctx); !e.empty()) return "item " + std::to_string(i) + ": " + e;
        return "";
    }
    // Item by item through a local, so packed lists (std::vector<bool>) read as well.
    static void Read(const nlohmann::json& v, ResolveContext& ctx, std::vector<T>& out) {
        out.clear();
        out.reserve(v.size());
        for (const auto& item : v) {
            T value{};
            Codec<T>::Read(item, ctx, value);
            out.push_back(std::move(value));
        }
    }
};

}  // namespace engine

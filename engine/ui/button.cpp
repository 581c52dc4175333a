/*
 * Runs a button's press, release and click events, and connects scene file bindings to component
 * methods. Check validates a binding's JSON and returns an error text, or an empty string when it
 * is good. Read then resolves the binding to a live component and a callable, which Invoke uses
 * when an event fires. For each event the scene's bindings run before the listeners added from
 * code.
 */
#include "engine/ui/button.h"

#include <algorithm>

#include "engine/content/registry.h"
#include "engine/core/game_object.h"

namespace engine::ui {

void UiBinding::Invoke() const {
    if (Component* c = target.Get(); c && call) call(*c, argument);
}

bool Button::IsInteractable() const { return interactable && isActiveAndEnabled(); }

// pressCount_ counts fingers, so with two holding the button, lifting one leaves it at 1 and the
// pressed colour stays.
Color Button::CurrentTint() const {
    if (!interactable) return disabledColor;
    return pressCount_ > 0 ? pressedColor : normalColor;
}

// Does not test IsInteractable, so that decision belongs to the caller. The count rises first, so
// handlers already see the button as held.
void Button::Press() {
    ++pressCount_;
    // Handlers may add listeners or edit the bindings, which could reallocate the list being
    // walked, so each event loops over a copy.
    for (const UiBinding& b : std::vector<UiBinding>(onPress)) b.Invoke();
    for (const auto& f : std::vector<std::function<void()>>(pressListeners_)) f();
    OnAnyPress.Raise(this);
}

void Button::Release() {
    // OnDisable zeroes the count while a finger may still be down. Without the clamp, that
    // finger's later release would leave -1, and the next press would reach only 0 and not show as
    // held.
    pressCount_ = std::max(0, pressCount_ - 1);
    for (const UiBinding& b : std::vector<UiBinding>(onRelease)) b.Invoke();
    for (const auto& f : std::vector<std::function<void()>>(releaseListeners_)) f();
}

void Button::Click() {
    for (const UiBinding& b : std::vector<UiBinding>(onClick)) b.Invoke();
    for (const auto& f : std::vector<std::function<void()>>(clickListeners_)) f();
}

}  // namespace engine::ui

namespace engine {

namespace {

const char* kBindingShape =
    "expected {\"target\": {\"ref\": \"<object id>\", \"component\": \"<Type>\"}, \"method\": \"<Name>\"}";

// The registered types a binding's target may name: its "component", or every type on the object.
std::vector<std::string> CandidateTypes(const nlohmann::json& target, const CheckContext& ctx) {
    if (target.contains("component")) return {target["component"].get<std::string>()};
    auto it = ctx.objectTypes.find(target["ref"].get<std::string>());
    return it == ctx.objectTypes.end() ? std::vector<std::string>{} : it->second;
}

std::string MethodList(const TypeInfo& info) {
    std::string out;
    for (const MethodInfo& m : info.methods) out += (out.empty() ? "" : ", ") + m.name;
    return out.empty() ? "none" : out;
}

}  // namespace

std::string Codec<ui::UiBinding>::Check(const nlohmann::json& v, CheckContext& ctx) {
    if (!v.is_object()) return std::string(kBindingShape) + ", found " + codec::TypeName(v);
    for (auto& [k, _] : v.items())
        if (k != "target" && k != "method" && k != "argument") return "unknown key \"" + k + "\" in a binding";
    if (!v.contains("target") || v["target"].is_null()) return "a binding needs a \"target\"";
    if (!v.contains("method") || !v["method"].is_string()) return "a binding needs a \"method\" name";
    const nlohmann::json& target = v["target"];
    auto anyComponent = [&](const std::string& type) { return ctx.registry.Find(type) != nullptr; };
    if (auto e = codec::CheckRef(target, ctx, false, anyComponent, "component"); !e.empty()) return "target: " + e;

    const std::string method = v["method"].get<std::string>();
    const MethodInfo* found = nullptr;
    std::string foundType;
    // The first type with the method wins. When several components on an object share a method
    // name, "component" in the target settles which one is meant.
    for (const std::string& type : CandidateTypes(target, ctx)) {
        const TypeInfo* info = ctx.registry.Find(type);
        if (!info) continue;
        if (const MethodInfo* m = info->FindMethod(method)) {
            found = m;
            foundType = type;
            break;
        }
    }
    if (!found) {
        if (target.contains("component")) {
            const TypeInfo* info = ctx.registry.Find(target["component"].get<std::string>());
            return target["component"].get<std::string>() + " has no bindable method \"" + method +
                   "\" (its methods: " + (info ? MethodList(*info) : "none") + ")";
        }
        return "no component of object \"" + target["ref"].get<std::string>() + "\" has a bindable method \"" + method +
               "\"";
    }
    const std::string name = foundType + "." + method;
    if (v.contains("argument")) {
        if (!v["argument"].is_string()) return "\"argument\": expected a text, found " + codec::TypeName(v["argument"]);
        if (!found->takesArgument)
            return name + " takes no argument, but the binding gives \"" + v["argument"].get<std::string>() + "\"";
    } else if (found->takesArgument) {
        // A missing argument is an error only for a method that takes one; an empty text counts as
        // given.
        return name + " takes a text argument, but the binding gives none (add \"argument\")";
    }
    return "";
}

// Relies on Check having accepted the JSON, as "method" and "target" are read without tests. If
// the object or method is not found, target and call stay empty and Invoke does nothing.
void Codec<ui::UiBinding>::Read(const nlohmann::json& v, ResolveContext& ctx, ui::UiBinding& out) {
    out = {};
    out.method = v["method"].get<std::string>();
    out.argument = v.value("argument", std::string());
    GameObject* o = codec::ResolveObject(v["target"], ctx);
    if (!o) return;
    const std::string only = v["target"].value("component", std::string());
    for (auto& c : o->components()) {
        // The name must match exactly, while an empty one lets every component on the object be
        // tried in order.
        if (!only.empty() && c->typeName() != only) continue;
        const TypeInfo* info = ctx.registry.Find(c->typeName());
        if (!info) continue;
        if (const MethodInfo* m = info->FindMethod(out.method)) {
            out.target = Ref<Component>(c.get());
            out.call = m->call;
            return;
        }
    }
}

}  // namespace engine

#pragma once
// A button: a UI element that calls bound methods when pressed, released and
// clicked (a press that starts over it and ends over it). Scene files bind
// each event to registered methods of components, with an optional text argument:
//   "onClick": [{"target": {"ref": "ui", "component": "UIManager"}, "method": "OnTapStart"}]
//   "onPress": [{"target": {"ref": "ui", "component": "InGameUI"}, "method": "OnClickRopePullerBtn", "argument": "Green"}]
// Loading checks that the method exists and whether it takes the argument.

#include <functional>
#include <string>
#include <vector>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::ui {

class Image;

// One bound call: a component's registered method, with its argument when it takes one.
struct UiBinding {
    Ref<Component> target;
    std::string method;
    std::string argument;
    std::function<void(Component&, const std::string&)> call;

    // Calls the method; nothing when the target is gone.
    void Invoke() const;
};

class Button : public Behaviour {
public:
    bool interactable = true;
    Ref<Image> targetGraphic;  // tinted by the state; none: the image on the button's object
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    std::vector<UiBinding> onPress;
    std::vector<UiBinding> onRelease;
    std::vector<UiBinding> onClick;

    // Every press of any button, after its own listeners (the game's click sound listens).
    static inline StaticEvent<Button*> OnAnyPress;

    // Calls from code, after the scene's bindings.
    void AddPressListener(std::function<void()> f) { pressListeners_.push_back(std::move(f)); }
    void AddReleaseListener(std::function<void()> f) { releaseListeners_.push_back(std::move(f)); }
    void AddClickListener(std::function<void()> f) { clickListeners_.push_back(std::move(f)); }

    // Interactable, enabled and on an active object.
    bool IsInteractable() const;
    // A press that began on it is still held (press-and-hold).
    bool isPressed() const { return pressCount_ > 0 && IsInteractable(); }
    // The colour its target graphic is multiplied by now.
    Color CurrentTint() const;

    // The pointer path calls these (and tests may, to act as a finger would).
    void Press();
    void Release();
    void Click();

    void OnDisable() override { pressCount_ = 0; }

private:
    int pressCount_ = 0;  // fingers holding it
    std::vector<std::function<void()>> pressListeners_, releaseListeners_, clickListeners_;
};

}  // namespace engine::ui

namespace engine {

template <>
struct Codec<ui::UiBinding> {
    static std::string Check(const nlohmann::json& v, CheckContext& ctx);
    static void Read(const nlohmann::json& v, ResolveContext& ctx, ui::UiBinding& out);
};

}  // namespace engine

#pragma once
// The UI's share of the pointer: each frame, after input is sampled, every
// finger (and the mouse when it does not act as finger 0) that goes down over
// a UI element presses the button that holds it (the element or the nearest
// button above it); going up releases it, and clicks it when the finger is
// still over it. Screen-space canvases lie above world-space ones; among them,
// higher sortingOrder is on top, and later siblings lie on top of earlier ones.
// World-space canvases are hit by the main camera's ray. The selected element
// is the last pressed button's object, as host engines keep it.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {
class Engine;
class GameObject;
class Input;
class Scene;
}  // namespace engine

namespace engine::ui {

class Button;

class EventSystem {
public:
    explicit EventSystem(Scene& scene);

    // The active scene's event system (null without an engine or a scene).
    static EventSystem* current();

    GameObject* currentSelectedGameObject() const { return selected_.Get(); }
    void SetSelectedGameObject(GameObject* object) { selected_ = Ref<GameObject>(object); }

    // The topmost raycast-target element under a screen point; null when there is none.
    GameObject* Raycast(Vec2 screen) const;
    bool IsPointerOverUi(Vec2 screen) const { return Raycast(screen) != nullptr; }
    // A press of this finger (-1: the mouse) began on a UI element and is still held.
    bool IsFingerOnUi(int finger) const;

    // Runs this frame's touches (and the mouse, when it is not finger 0) through the UI.
    void ProcessInput(const Input& input);
    // Processes once per frame, however many hooks ask.
    void ProcessFrame(int64_t frame, const Input& input);
    void PointerDown(int finger, Vec2 screen);
    void PointerUp(int finger, Vec2 screen, bool cancelled = false);

    static constexpr int kMouseFinger = -1;

private:
    struct Press {
        int finger = 0;
        Ref<GameObject> element;
        Ref<Button> button;
        bool pressed = false;  // the button took the press (it was interactable)
    };

    Scene& scene_;
    std::vector<Press> presses_;
    Ref<GameObject> selected_;
    int64_t lastFrame_ = -1;
};

// The button that a press on `element` reaches: the element's own or its nearest ancestor's, if enabled.
Button* ButtonOf(GameObject& element);

// Lays the UI out and runs the pointer through it after input is sampled, and lays out again
// after LateUpdate (a render hook). Call once per engine.
void InstallUiInput(Engine& engine);

}  // namespace engine::ui

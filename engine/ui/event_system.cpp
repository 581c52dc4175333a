#include "engine/ui/event_system.h"

#include <algorithm>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_tree.h"

namespace engine::ui {

namespace {

// The last raycast target in draw order that the ray meets, with where it meets it.
GameObject* TopmostIn(Canvas& canvas, Vec3 origin, Vec3 direction, float* distance) {
    GameObject* top = nullptr;
    ForEachShown(canvas.gameObject(), [&](GameObject& o) {
        if (!IsRaycastTarget(o)) return;
        if (auto s = RayHitsRect(o, origin, direction)) {
            top = &o;
            if (distance) *distance = *s;
        }
    });
    return top;
}

}  // namespace

Button* ButtonOf(GameObject& element) {
    for (Transform* t = &element.transform(); t; t = t->parent()) {
        for (Button* b : t->gameObject().GetComponents<Button>())
            if (b->isActiveAndEnabled()) return b;
        if (t->gameObject().GetComponent<Canvas>() && t->gameObject().GetComponent<Canvas>()->isRootCanvas()) break;
    }
    return nullptr;
}

EventSystem::EventSystem(Scene& scene) : scene_(scene) {}

EventSystem* EventSystem::current() {
    if (!Engine::HasCurrent()) return nullptr;
    Scene* scene = Engine::Current().activeScene();
    return scene ? &scene->Service<EventSystem>() : nullptr;
}

GameObject* EventSystem::Raycast(Vec2 screen) const {
    const std::vector<Canvas*> canvases = RootCanvases(scene_);
    // Screen-space canvases, topmost first: a ray straight into the screen at the point.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        if ((*it)->isWorldSpace()) continue;
        if (GameObject* hit = TopmostIn(**it, Vec3(screen, -1e6f), Vec3(0, 0, 1), nullptr)) return hit;
    }
    // World-space canvases: the nearest one that the main camera's ray meets.
    std::optional<UiRay> ray;
    GameObject* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (Canvas* c : canvases) {
        if (!c->isWorldSpace()) continue;
        if (!ray) ray = MainCameraRay(scene_, screen);
        if (!ray) break;
        float d = 0;
        if (GameObject* hit = TopmostIn(*c, ray->origin, ray->direction, &d); hit && d < bestDistance) {
            best = hit;
            bestDistance = d;
        }
    }
    return best;
}

bool EventSystem::IsFingerOnUi(int finger) const {
    return std::any_of(presses_.begin(), presses_.end(),
                       [&](const Press& p) { return p.finger == finger && p.element.Alive(); });
}

void EventSystem::ProcessInput(const Input& input) {
    const std::vector<Touch> touches = input.touches();
    for (const Touch& t : touches) {
        const bool known =
            std::any_of(presses_.begin(), presses_.end(), [&](const Press& p) { return p.finger == t.fingerId; });
        switch (t.phase) {
        case TouchPhase::Began:
            PointerDown(t.fingerId, t.position);
            break;
        case TouchPhase::Ended:
            // A finger that went down and up within one frame is a whole tap.
            if (!known) PointerDown(t.fingerId, t.position);
            PointerUp(t.fingerId, t.position);
            break;
        case TouchPhase::Canceled:
            if (known) PointerUp(t.fingerId, t.position, true);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            break;
        }
    }
    if (!input.mouseAsTouch) {
        if (input.GetMouseButtonDown()) PointerDown(kMouseFinger, input.mousePosition());
        if (input.GetMouseButtonUp()) PointerUp(kMouseFinger, input.mousePosition());
    }
}

void EventSystem::ProcessFrame(int64_t frame, const Input& input) {
    if (frame == lastFrame_) return;
    lastFrame_ = frame;
    ProcessInput(input);
}

void EventSystem::PointerDown(int finger, Vec2 screen) {
    // A finger cannot press twice: a stale press of it ends without a click.
    if (std::any_of(presses_.begin(), presses_.end(), [&](const Press& p) { return p.finger == finger; }))
        PointerUp(finger, screen, true);
    GameObject* hit = Raycast(screen);
    Button* button = hit ? ButtonOf(*hit) : nullptr;
    const bool takes = button && button->IsInteractable();
    selected_ = Ref<GameObject>(takes ? &button->gameObject() : nullptr);
    presses_.push_back({finger, Ref<GameObject>(hit), Ref<Button>(button), takes});
    if (takes) button->Press();
}

void EventSystem::PointerUp(int finger, Vec2 screen, bool cancelled) {
    auto it = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.finger == finger; });
    if (it == presses_.end()) return;
    const Press press = *it;
    presses_.erase(it);
    Button* button = press.button.Get();
    // A button hidden or disabled while held has already let go (its OnDisable cleared the hold).
    if (!button || !press.pressed || !button->isActiveAndEnabled()) return;
    button->Release();
    if (cancelled || !button->IsInteractable()) return;
    GameObject* hit = Raycast(screen);
    if (hit && ButtonOf(*hit) == button) button->Click();
}

void InstallUiInput(Engine& engine) {
    engine.input().overInterface = [&engine](Vec2 screen) {
        Scene* scene = engine.activeScene();
        const EventSystem* events = scene ? scene->FindService<EventSystem>() : nullptr;
        return events && events->Raycast(screen) != nullptr;
    };
    engine.AddInputHook(
        [&engine](Scene& scene) {
            LayoutScene(scene, engine.screenSize());
            scene.Service<EventSystem>().ProcessFrame(engine.time().frameCount, engine.input());
        },
        /*whilePaused=*/true);
    // After LateUpdate, before anything draws: what the frame's scripts, tweens and clips changed
    // is in place in the same frame, drawn or not.
    engine.AddRenderHook([&engine](Scene& scene) { LayoutScene(scene, engine.screenSize()); });
}

}  // namespace engine::ui

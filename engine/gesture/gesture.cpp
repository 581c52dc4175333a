/*
 * Turns pointer input into finger events, a per-scene selection and dragging on a bounded plane.
 * InstallGestures hooks GestureInput into the engine's input step. A press casts a ray from the
 * main camera and selects the nearest Selectable at or above the hit object; held frames send it
 * drags, and release clears the selection. PlaneDragger answers drags by intersecting the finger's
 * ray with its DragPlane and clamping the result there.
 */
#include "engine/gesture/gesture.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/camera/camera.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace engine::gesture {

Vec3 DragPlane::Clamp(Vec3 world) const {
    Vec3 local = transform().InverseTransformPoint(world);
    // Ordering the bounds first lets minX and maxX be swapped; std::clamp is undefined when low
    // exceeds high.
    local.x = std::clamp(local.x, std::min(minX, maxX), std::max(minX, maxX));
    local.y = std::clamp(local.y, std::min(minY, maxY), std::max(minY, maxY));
    // Dropping local z puts the point on the plane.
    local.z = 0;
    return transform().TransformPoint(local);
}

void DragPlane::CopyFrom(const DragPlane& other) {
    // Uses world setters, so the pose matches even when the two planes have different parents.
    // Scale is not copied, so equal bounds can span different world sizes.
    transform().SetRotation(other.transform().rotation());
    transform().SetPosition(other.transform().position());
    minX = other.minX;
    maxX = other.maxX;
    minY = other.minY;
    maxY = other.maxY;
}

namespace {

// The selection of one scene: the selectable that the pointer pressed, until it is lifted.
struct SelectionState {
    explicit SelectionState(Scene&) {}
    Ref<Selectable> selected;
};

Selectable* SelectableAbove(GameObject& object) {
    for (Transform* t = &object.transform(); t; t = t->parent())
        if (auto* s = t->gameObject().GetComponent<Selectable>()) return s;
    return nullptr;
}

void GestureInput(Scene& scene) {
    const Input& in = scene.engine().input();
    SelectionState& state = scene.Service<SelectionState>();
    const Vec2 p = in.mousePosition();
    if (in.GetMouseButtonDown()) {
        Gestures::OnFingerDown.Raise(p);
        // Cleared on every press, so pressing empty space leaves nothing selected.
        state.selected.Reset();
        Camera* cam = Camera::main(scene);
        PhysicsWorld* world = scene.FindService<PhysicsWorld>();
        RaycastHit hit;
        if (cam && world && world->Raycast(cam->ScreenPointToRay(p), kInfinity, kDefaultRaycastLayers, true, hit))
            if (Selectable* s = SelectableAbove(hit.collider->gameObject()); s && s->gameObject().activeInHierarchy()) {
                state.selected = Ref<Selectable>(s);
                Gestures::OnSelected.Raise(&s->gameObject());
                // Read again because an OnSelected handler may have changed the selection or
                // removed the object.
                if (Selectable* still = state.selected.Get()) still->OnGestureDown(p);
            }
    } else if (in.GetMouseButton()) {
        if (Selectable* s = state.selected.Get(); s && s->gameObject().activeInHierarchy()) s->OnGestureDrag(p);
    }
    // Separate from the branches above, so a press and release within one frame still give both
    // down and up.
    if (in.GetMouseButtonUp()) {
        Gestures::OnFingerUp.Raise(p);
        Selectable* s = state.selected.Get();
        // Cleared before the callbacks, so Gestures::selected() is already null inside OnGestureUp
        // and OnDeselected.
        state.selected.Reset();
        if (s) {
            s->OnGestureUp(p);
            Gestures::OnDeselected.Raise(&s->gameObject());
        }
    }
}

struct Token {};
// The input hook owns the token and this map only watches it. Once an engine drops its hooks the
// entry expires, so a new engine at the same address gets its own hook.
std::map<Engine*, std::weak_ptr<Token>>& InstalledEngines() {
    static std::map<Engine*, std::weak_ptr<Token>> engines;
    return engines;
}

}  // namespace

GameObject* Gestures::selected() {
    if (!Engine::HasCurrent() || !Engine::Current().activeScene()) return nullptr;
    auto* state = Engine::Current().activeScene()->FindService<SelectionState>();
    Selectable* s = state ? state->selected.Get() : nullptr;
    return s ? &s->gameObject() : nullptr;
}

void InstallGestures(Engine& engine) {
    auto& engines = InstalledEngines();
    auto it = engines.find(&engine);
    if (it != engines.end() && !it->second.expired()) return;
    auto token = std::make_shared<Token>();
    engines[&engine] = token;
    engine.AddInputHook([token](Scene& scene) { GestureInput(scene); });
}

void Selectable::Awake() {
    if (Engine::HasCurrent()) InstallGestures(Engine::Current());
}

void PlaneDragger::OnGestureDrag(Vec2 screen) {
    DragPlane* plane = dragPlane.Get();
    Camera* cam = Camera::main(scene());
    // Selection ignores the enabled state, so it has to be tested here.
    if (!enabled() || !plane || !cam) return;
    Vec3 hit;
    // When the ray misses the plane, the object stays where it is.
    if (!cam->ScreenPointToPlane(screen, plane->transform().position(), plane->transform().forward(), hit)) return;
    transform().SetPosition(plane->Clamp(hit));
}

void RegisterGestureTypes(TypeRegistry& registry) {
    // One name stands for both types, which makes repeated calls harmless.
    if (registry.Find("DragPlane")) return;
    registry.Type<DragPlane>("DragPlane")
        .Field("minX", &DragPlane::minX)
        .Field("maxX", &DragPlane::maxX)
        .Field("minY", &DragPlane::minY)
        .Field("maxY", &DragPlane::maxY);
    registry.Type<PlaneDragger>("PlaneDragger").Field("dragPlane", &PlaneDragger::dragPlane);
}

}  // namespace engine::gesture

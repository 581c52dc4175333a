#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {
// The collider that the pointer pressed, which gets drag and release.
struct PointerPress {
    explicit PointerPress(Scene&) {}
    Ref<Collider> pressed;
    bool heard = false;  // a behaviour took the press (OnMouseDown of its own)
};

// The objects a press on the collider reaches: its own and its rigidbody's.
std::vector<Ref<GameObject>> Targets(Collider& c) {
    std::vector<Ref<GameObject>> targets{Ref<GameObject>(&c.gameObject())};
    if (Rigidbody* rb = c.attachedRigidbody(); rb && &rb->gameObject() != &c.gameObject())
        targets.emplace_back(&rb->gameObject());
    return targets;
}

// Calls the hook on every behaviour the press reaches; the number of calls made.
int SendMouse(Collider& c, void (Component::*hook)()) {
    int calls = 0;
    for (const Ref<GameObject>& t : Targets(c)) {
        GameObject* o = t.Get();
        if (!o || o->destroyed()) continue;
        std::vector<Ref<Component>> components;
        for (auto& comp : o->components())
            if (comp->isBehaviour()) components.emplace_back(comp.get());
        for (const Ref<Component>& r : components)
            if (Component* comp = r.Get()) (comp->*hook)(), ++calls;
    }
    return calls;
}

bool HitCollider(Scene& scene, Vec2 screen, RaycastHit& hit) {
    Camera* cam = Camera::main(scene);
    PhysicsWorld* world = scene.FindService<PhysicsWorld>();
    return cam && world && world->Raycast(cam->ScreenPointToRay(screen), kInfinity, kDefaultRaycastLayers, true, hit);
}

// While the pointer's finger holds nothing (it pressed no collider, or one whose press no
// behaviour takes, as the ground's), a finger that lands on a collider (not on the interface,
// which takes each finger on its own) is handed the pointer: the press, the drag and the
// release are then that finger's, however long the first one rests.
void HandPointerToALandingFinger(Scene& scene, Input& in) {
    if (in.pointerFinger() < 0 || !in.GetMouseButton()) return;
    for (const Touch& t : in.touches()) {
        if (t.fingerId == in.pointerFinger() || !in.LandedThisFrame(t.fingerId)) continue;
        if (in.overInterface && in.overInterface(t.position)) continue;
        RaycastHit hit;
        if (HitCollider(scene, t.position, hit) && in.HandPointerTo(t.fingerId)) return;
    }
}

// Casts the main camera's ray through the pointer when it goes down; the
// collider hit gets OnMouseDown, then OnMouseDrag each held frame and OnMouseUp.
void PointerOverColliders(Scene& scene) {
    Input& in = scene.engine().input();
    if (!in.GetMouseButtonDown() && !in.GetMouseButton() && !in.GetMouseButtonUp()) return;
    PointerPress& state = scene.Service<PointerPress>();
    if (!in.GetMouseButtonDown() && (!state.heard || !state.pressed.Get())) HandPointerToALandingFinger(scene, in);
    if (in.GetMouseButtonDown()) {
        state.pressed.Reset();
        state.heard = false;
        RaycastHit hit;
        if (HitCollider(scene, in.mousePosition(), hit)) {
            state.pressed = Ref<Collider>(hit.collider);
            const int64_t unheard = Component::unheardPresses;
            const int calls = SendMouse(*hit.collider, &Component::OnMouseDown);
            state.heard = Component::unheardPresses - unheard < calls;
        }
    } else if (in.GetMouseButton()) {
        if (Collider* c = state.pressed.Get()) SendMouse(*c, &Component::OnMouseDrag);
    }
    if (in.GetMouseButtonUp()) {
        Collider* c = state.pressed.Get();
        state.pressed.Reset();
        state.heard = false;
        if (c) SendMouse(*c, &Component::OnMouseUp);
    }
}

}  // namespace

void InstallPointerOverColliders(Engine& engine) { engine.AddInputHook(PointerOverColliders); }

}  // namespace engine

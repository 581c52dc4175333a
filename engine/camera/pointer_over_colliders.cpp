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
};

void SendMouse(Collider& c, void (Component::*hook)()) {
    std::vector<Ref<GameObject>> targets{Ref<GameObject>(&c.gameObject())};
    if (Rigidbody* rb = c.attachedRigidbody(); rb && &rb->gameObject() != &c.gameObject()) targets.emplace_back(&rb->gameObject());
    for (const Ref<GameObject>& t : targets) {
        GameObject* o = t.Get();
        if (!o || o->destroyed()) continue;
        std::vector<Ref<Component>> components;
        for (auto& comp : o->components())
            if (comp->isBehaviour()) components.emplace_back(comp.get());
        for (const Ref<Component>& r : components)
            if (Component* comp = r.Get()) (comp->*hook)();
    }
}

// Casts the main camera's ray through the pointer when it goes down; the
// collider hit gets OnMouseDown, then OnMouseDrag each held frame and OnMouseUp.
void PointerOverColliders(Scene& scene) {
    const Input& in = scene.engine().input();
    if (!in.GetMouseButtonDown() && !in.GetMouseButton() && !in.GetMouseButtonUp()) return;
    PointerPress& state = scene.Service<PointerPress>();
    if (in.GetMouseButtonDown()) {
        state.pressed.Reset();
        Camera* cam = Camera::main(scene);
        PhysicsWorld* world = scene.FindService<PhysicsWorld>();
        RaycastHit hit;
        if (cam && world && world->Raycast(cam->ScreenPointToRay(in.mousePosition()), kInfinity, kDefaultRaycastLayers, true, hit)) {
            state.pressed = Ref<Collider>(hit.collider);
            SendMouse(*hit.collider, &Component::OnMouseDown);
        }
    } else if (in.GetMouseButton()) {
        if (Collider* c = state.pressed.Get()) SendMouse(*c, &Component::OnMouseDrag);
    }
    if (in.GetMouseButtonUp()) {
        Collider* c = state.pressed.Get();
        state.pressed.Reset();
        if (c) SendMouse(*c, &Component::OnMouseUp);
    }
}

}  // namespace

void InstallPointerOverColliders(Engine& engine) { engine.AddInputHook(PointerOverColliders); }

}  // namespace engine

/*
 * Connects physics to the engine: it registers the body, force and collider types with their
 * fields, adds the step phases that advance the world and deliver contact callbacks, and adds an
 * input hook for mouse events on colliders. The hook follows a press through the scene's
 * PointerPress: the ray cast on button down picks a collider, and later drags and the release go
 * to that one wherever the pointer has moved. Both phases do nothing in a scene without a
 * PhysicsWorld.
 */
#include "engine/camera/camera.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {
// The collider that the pointer pressed, which gets drag and release.
struct PointerPress {
    explicit PointerPress(Scene&) {}
    // Held as a Ref, so a collider destroyed during the press reads as null and gets no more
    // events.
    Ref<Collider> pressed;
};

// Calls one mouse hook on the behaviours of the collider's object, then on those of its rigid
// body's object when that is a different one. Objects and components are held as Refs, since a
// hook may destroy some that are still to be called.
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
        // Cleared before the cast, so a press that hits nothing leaves no earlier collider to
        // drag.
        state.pressed.Reset();
        Camera* cam = Camera::main(scene);
        PhysicsWorld* world = scene.FindService<PhysicsWorld>();
        RaycastHit hit;
        // The mask leaves out layer 2, so colliders there can't be pressed. Without a main camera
        // or a physics world the press finds nothing.
        if (cam && world && world->Raycast(cam->ScreenPointToRay(in.mousePosition()), kInfinity, kDefaultRaycastLayers, true, hit)) {
            // Stored before the hook runs, since OnMouseDown may destroy the collider.
            state.pressed = Ref<Collider>(hit.collider);
            SendMouse(*hit.collider, &Component::OnMouseDown);
        }
    } else if (in.GetMouseButton()) {
        if (Collider* c = state.pressed.Get()) SendMouse(*c, &Component::OnMouseDrag);
    }
    // Not an else: when the button goes down and up within one frame, the collider gets
    // OnMouseDown and OnMouseUp in the same call. The press is cleared before the hook, so it has
    // already ended when OnMouseUp runs.
    if (in.GetMouseButtonUp()) {
        Collider* c = state.pressed.Get();
        state.pressed.Reset();
        if (c) SendMouse(*c, &Component::OnMouseUp);
    }
}

// Registers the fields that colliders share and returns the builder, so the caller can chain the
// shape's own. The field types are spelled out because &T::isTrigger is a pointer to a member of
// Collider, which declares it, not of T.
template <typename T>
TypeBuilder<T> ColliderType(TypeRegistry& registry, const std::string& name) {
    auto b = registry.Type<T>(name);
    b.template Field<bool>("isTrigger", &T::isTrigger).template Field<Vec3>("center", &T::center);
    return b;
}
}  // namespace

void RegisterPhysicsTypes(TypeRegistry& registry) {
    using RC = RigidbodyConstraints;
    RegisterEnum<ForceMode>({{"Force", ForceMode::Force},
                             {"Acceleration", ForceMode::Acceleration},
                             {"Impulse", ForceMode::Impulse},
                             {"VelocityChange", ForceMode::VelocityChange}});
    RegisterEnum<RigidbodyConstraints>({{"None", RC::None},
                                        {"FreezePositionX", RC::FreezePositionX},
                                        {"FreezePositionY", RC::FreezePositionY},
                                        {"FreezePositionZ", RC::FreezePositionZ},
                                        {"FreezeRotationX", RC::FreezeRotationX},
                                        {"FreezeRotationY", RC::FreezeRotationY},
                                        {"FreezeRotationZ", RC::FreezeRotationZ},
                                        {"FreezePosition", RC::FreezePosition},
                                        {"FreezeRotation", RC::FreezeRotation},
                                        {"FreezeAll", RC::FreezeAll}});
    RegisterEnum<QueryTriggerInteraction>({{"UseGlobal", QueryTriggerInteraction::UseGlobal},
                                           {"Ignore", QueryTriggerInteraction::Ignore},
                                           {"Collide", QueryTriggerInteraction::Collide}});

    registry.Type<Rigidbody>("Rigidbody")
        .Field("mass", &Rigidbody::mass)
        .Field("drag", &Rigidbody::drag)
        .Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("constraints", &Rigidbody::constraints)
        .Field("maxAngularVelocity", &Rigidbody::maxAngularVelocity)
        .Method("WakeUp", &Rigidbody::WakeUp);
    registry.Type<ConstantForce>("ConstantForce")
        .Field("force", &ConstantForce::force)
        .Field("relativeForce", &ConstantForce::relativeForce)
        .Field("torque", &ConstantForce::torque)
        .Field("relativeTorque", &ConstantForce::relativeTorque);
    ColliderType<BoxCollider>(registry, "BoxCollider").Field("size", &BoxCollider::size);
    ColliderType<SphereCollider>(registry, "SphereCollider").Field("radius", &SphereCollider::radius);
    ColliderType<CapsuleCollider>(registry, "CapsuleCollider")
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
    ColliderType<PlaneCollider>(registry, "PlaneCollider");
    RegisterCameraTypes(registry);
}

// Stepping and callbacks are separate phases, each placed by its own order constant. Contact
// events wait in the world's pending_ list until the second one runs.
void InstallPhysics(Engine& engine) {
    engine.AddStepPhase(kRigidBodyPhaseOrder, "rigid bodies", [](Scene& scene, float dt) {
        if (auto* world = scene.FindService<PhysicsWorld>()) world->Step(dt);
    });
    engine.AddStepPhase(kContactPhaseOrder, "physics callbacks", [](Scene& scene, float) {
        if (auto* world = scene.FindService<PhysicsWorld>()) world->DispatchContacts();
    });
    engine.AddInputHook(PointerOverColliders);
}

}  // namespace engine

/*
 * Connects physics to the engine in two separate calls. RegisterPhysicsTypes describes the
 * components, their editable members and their enumerations to the type registry. InstallPhysics
 * adds two step phases that look up the scene's PhysicsWorld on each run, one to simulate and one
 * to deliver the contacts that simulation queued.
 */
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {
// Registers the members that the collider types share and returns the builder, so the caller can
// chain the fields of its own shape.
template <typename T>
TypeBuilder<T> ColliderType(TypeRegistry& registry, const std::string& name) {
    auto b = registry.Type<T>(name);
    // `b` has a type that depends on T, so the `template` keyword is needed for the compiler to
    // read `Field<bool>` as a template call.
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
    // FreezePosition, FreezeRotation and FreezeAll are listed beside the single axes, so a
    // combined setting can be given by one name.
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

    // Members are bound by pointer, so a value set through the registry lands directly in the
    // component. ApplyBodyProperties compares or reapplies these on the next sync, which is why no
    // setter is needed.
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
    // A plane has no size of its own to register, so the shared fields are enough.
    ColliderType<PlaneCollider>(registry, "PlaneCollider");
}

void InstallPhysics(Engine& engine) {
    // A scene without a PhysicsWorld is skipped. The lookup happens inside the phase because the
    // scene is known only when it runs.
    engine.AddStepPhase(kRigidBodyPhaseOrder, "rigid bodies", [](Scene& scene, float dt) {
        if (auto* world = scene.FindService<PhysicsWorld>()) world->Step(dt);
    });
    // Callbacks run in a phase of their own, after Step has finished looping over bodies and
    // pairs, so scripts can change the world freely. The order values 100 and 200 keep it behind
    // the simulation.
    engine.AddStepPhase(kContactPhaseOrder, "physics callbacks", [](Scene& scene, float) {
        if (auto* world = scene.FindService<PhysicsWorld>()) world->DispatchContacts();
    });
}

}  // namespace engine

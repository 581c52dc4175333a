/*
 * Makes plain ropes between two colliders, on a solver created once in Awake. A build turns two
 * world points into a straight path, caps the resolution and loads the blueprint. It then parents
 * the rope object to the solver and adds the cursor, the collision filter and the two end pins.
 * The finished actor is traced and returned but not stored here, so the caller has to keep track
 * of it.
 */
#include "game/rope/rope_generator_dragging.h"

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "game/rope/rope_generator.h"
#include "particles/components/renderers.h"

using engine::Vec3;

namespace {
constexpr uint32_t kRopeFilter = 0xFFFF0001u;  // collides with every category, belongs to category 0
}

void RopeGeneratorDragging::Awake() {
    Instance = engine::Ref<RopeGeneratorDragging>(this);
    // The solver is made here so that ropes generated later have a parent; GenerateRope leaves a
    // rope unparented when `solver` is empty.
    CreateSolver();
}

void RopeGeneratorDragging::CreateSolver() {
    // Damping is 0 here, while RopeGeneratorNew passes 0.1 for its ropes.
    solver = engine::Ref<engine::ParticleSolver>(&CreateRopeSolver(scene(), solverSubsteps, solverGravity, 0.0f));
}

engine::RopeActor* RopeGeneratorDragging::GenerateRope(Vec3 pointA, Vec3 pointB, engine::ParticleCollider* start,
                                                       engine::ParticleCollider* end) {
    engine::GameObject& object = scene().CreateObject("rope");
    auto& actor = object.AddComponent<engine::RopeActor>();
    auto& line = object.AddComponent<engine::RopeLineRenderer>();
    engine::ActorMaterial(object).color = material;
    if (auto* smoother = object.GetComponent<engine::RopePathSmoother>()) smoother->decimation = 0.1f;
    line.uvScale = {1, 5};

    auto blueprint = std::make_shared<particles::RopeBlueprint>();
    blueprint->resolution = blueprintResolution;
    blueprint->thickness = blueprintThickness;
    blueprint->pooledParticles = blueprintPooledParticles;
    const Vec3 a = object.transform().InverseTransformPoint(pointA);
    const Vec3 b = object.transform().InverseTransformPoint(pointB);
    SetStraightPath(*blueprint, a, b);
    // The limit depends on the path's length, so it comes after SetStraightPath, and it must come
    // before SetBlueprint so that the actor loads the lowered resolution.
    RopeGenerator::LimitResolution(*blueprint, blueprint->path.Length());
    actor.SetBlueprint(blueprint);
    if (engine::ParticleSolver* s = solver.Get()) object.transform().SetParent(&s->transform(), true);

    object.AddComponent<engine::RopeCursor>().cursorMu = 0;
    // Filters are set per solver index, so this waits until the blueprint is loaded and the parent
    // is set; without a solver the rope keeps its default filter.
    if (engine::ParticleSolver* s = actor.solver())
        for (int index : actor.solverIndices()) s->SetCollisionFilter(index, kRopeFilter);
    PinRope(actor, start, end, {0, 0.5f, 0}, {0, -0.5f, 0});
    engine::Engine::Current().trace().Emit("rope", {{"action", "built"},
                                                    {"owner", gameObject().name()},
                                                    {"particles", actor.activeParticleCount()},
                                                    {"restLength", actor.isLoaded() ? actor.restLength() : 0.0f}});
    return &actor;
}

void RopeGeneratorDragging::PinRope(engine::RopeActor& rope, engine::ParticleCollider* bodyA,
                                    engine::ParticleCollider* bodyB, Vec3 offsetA, Vec3 offsetB) {
    // The same two pins as the pullers' ropes.
    RopeGenerator::PinRope(rope, bodyA, bodyB, offsetA, offsetB);
}

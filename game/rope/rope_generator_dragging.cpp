/*
 * Publishes itself through Instance on Awake, makes its solver there, and then builds straight
 * ropes on request, each pinned at both ends.
 */
#include "game/rope/rope_generator_dragging.h"

#include "engine/core/engine.h"

using engine::Vec3;

void RopeGeneratorDragging::Awake() {
    Instance = engine::Ref<RopeGeneratorDragging>(this);
    CreateSolver(0.0f);
}

engine::RopeActor* RopeGeneratorDragging::GenerateRope(Vec3 pointA, Vec3 pointB, engine::ParticleCollider* start,
                                                       engine::ParticleCollider* end) {
    BuildSettings how;
    how.give = false;
    how.color = material;
    auto& actor = BuildStraight<engine::RopeActor, particles::RopeBlueprint>(pointA, pointB, how);
    actor.gameObject().AddComponent<engine::RopeCursor>().cursorMu = 0;
    SetRopeFilter(actor, kRopeFilter);
    // The offsets put the pins half a unit up on the start collider and half a unit down on the
    // end one.
    PinRope(actor, start, end, {0, 0.5f, 0}, {0, -0.5f, 0});
    TraceBuilt(actor);
    return &actor;
}

#pragma once
// The solver and rope builder of the hand-dragged ropes: one per level, it
// makes its own solver on creation and builds plain ropes pinned at both ends
// (no strain handling, no tube, no colouring).

#include <cstdint>

#include "engine/core/component.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

class RopeGeneratorDragging : public engine::Behaviour {
public:
    static inline engine::Ref<RopeGeneratorDragging> Instance;

    engine::Color material{1, 1, 1, 1};
    float blueprintResolution = 0;
    float blueprintThickness = 0;
    int32_t blueprintPooledParticles = 0;
    int32_t solverSubsteps = 8;
    engine::Vec3 solverGravity{0, 0, 0};
    engine::Ref<engine::ParticleSolver> solver;

    void Awake() override;

    engine::RopeActor* GenerateRope(engine::Vec3 pointA, engine::Vec3 pointB, engine::ParticleCollider* start,
                                    engine::ParticleCollider* end);
    static void PinRope(engine::RopeActor& rope, engine::ParticleCollider* bodyA, engine::ParticleCollider* bodyB,
                        engine::Vec3 offsetA, engine::Vec3 offsetB);

private:
    void CreateSolver();
};

#pragma once
// Turns the solver's contact report, once per physics step, into the three signals of a clothes
// level: which clothesline particle a dragged positioner touches, when it has left the line, and
// whether any particle lies on the ground.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "particles/types.h"

namespace engine {
class ParticleSolver;
class ParticleActor;
}  // namespace engine
class ClothesHangPositioner;

class SolverCollisionHandler : public engine::Behaviour {
public:
    static inline engine::Ref<SolverCollisionHandler> Instance;

    engine::Ref<engine::ParticleSolver> solver;
    std::vector<engine::Ref<engine::ParticleActor>> actorsTouchingGround;
    int32_t indexParticleTouchingRope = 0;
    engine::Ref<ClothesHangPositioner> clothesHangPositioner;
    bool isReady = false;
    // The last actor seen on a "Ground" collider and that collider's object (a garment is named
    // before the line when both lie there): what the loss card names.
    engine::Ref<engine::ParticleActor> lastActorOnGround;
    engine::Ref<engine::GameObject> lastGroundTouched;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Solver_OnCollision(engine::ParticleSolver* sender, const std::vector<particles::SolverContact>* e);
};

class Ground : public engine::Behaviour {
public:
    static inline engine::Ref<Ground> Instance;

    void Awake() override;
    void OnTouchGround();
    void OnNoTouchGround();
};

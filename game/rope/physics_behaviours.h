#pragma once
// Small behaviours a scene may put on a particle actor: ActorApplyForce
// pushes the actor upwards every frame while enabled, and ClothMove throws a
// cloth's particles downwards when it is loaded and on the space key. And the
// hazard that every kind of rope level shares: ObstacleCollider.

#include <string>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "particles/components/actors.h"

// Gives every active particle of a loaded actor the same velocity (the solver takes world
// velocities): how ClothMove and RopeMove throw their particles down.
void SetActorVelocity(engine::ParticleActor& actor, engine::Vec3 velocity);

class ActorApplyForce : public engine::Behaviour {
public:
    float force = 10;
    engine::Ref<engine::ParticleActor> actor;

    void Awake() override;
    void Update() override;
};

class ClothMove : public engine::Behaviour {
public:
    float speed = 1;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

private:
    void BlueprintLoaded(engine::ParticleActor* actor);
    void Throw();
};

// A hazard trigger (spikes, rocks, a train): the main object entering it while the level
// is played loses the level and tears every rope (OnCutRope).
class ObstacleCollider : public engine::Behaviour {
public:
    static inline engine::StaticEvent<bool> OnCutRope;
    // Raised with whatever a knocking obstacle meets while the level is played, so
    // what stands in its way (a puller on the rails) can fall.
    static inline engine::StaticEvent<engine::Collider&> OnKnock;

    // What the loss card says when the main object enters it.
    std::string lossReason = "The crate hit the rocks.";
    // A moving obstacle (the train) also knocks down the pullers it meets.
    bool knocksPullers = false;

    void OnTriggerEnter(engine::Collider& other) override;
};

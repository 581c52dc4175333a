#pragma once
// The fixed scenery that ends a rope-puller level: goals that clear it once the
// main object has stayed inside long enough, a gate that slides shut behind the
// main object, obstacles that lose it, and small behaviours that keep objects
// on the ground or unturned.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/physics/layers.h"

class GoalTrigger : public engine::Behaviour {
public:
    static inline engine::StaticEvent<> OnCutRope;
    static inline engine::StaticEvent<> OnTouchedGoalTrigger;

    float stayInGoalTime = 2;

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    // The main object stayed in the trigger at the last physics step or the one before.
    bool HoldsMainObject() const;

private:
    double lastStay_ = -1;
};

class Goal : public engine::Behaviour {
public:
    float stayInGoalTime = 2;
    engine::Ref<engine::GameObject> closeGate;

    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    bool HoldsMainObject() const;

private:
    double lastStay_ = -1;
};

enum class GATE_STATE : int32_t { IDLE = 0, OPENING = 1, CLOSING = 2 };

class Gate : public engine::Behaviour {
public:
    GATE_STATE gateState = GATE_STATE::IDLE;
    float speed = 1;
    float finalXClosePos = 2;
    float startXClosePos = 0;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void StartMoving();
    void StopMoving();
};

class Obstacle : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> particleFX;
    // What the loss card says when the main object hits it.
    std::string lossReason = "The crate hit the rocks.";

    void OnCollisionEnter(const engine::Collision& collision) override;
};

class RopePullerMain;

// Ground that gives way under a puller (tag it "NotGround"): its cracks are
// drawn from the start; a puller that steps on it makes it shake for
// `crackSeconds`, then it breaks and falls, and the pullers on it fall with it
// into the pit it leaves. Pullers probe it through their GroundedRaycaster.
class CrumblingGround : public engine::Behaviour {
public:
    float crackSeconds = 0.8f;
    float shakeAmplitude = 0.06f;
    engine::Ref<engine::GameObject> cracks;  // the wide cracks, shown from the first step on
    engine::Ref<engine::GameObject> pit;     // the hole shown once it has broken (not a child)

    void Start() override;
    void Update() override;

    // A puller stands on it: starts the crumbling, or drops the puller once broken.
    void StepOn(RopePullerMain& puller);
    bool Cracking() const { return clock_ >= 0 && !broken_; }
    bool Broken() const { return broken_; }

    // How far it falls before it and its riders are gone.
    static constexpr float kGoneDepth = 2.5f;

private:
    void Break();
    std::vector<engine::Ref<RopePullerMain>> riders_;
    std::vector<engine::Vec3> riderHomes_;  // where each rider stood when it broke
    engine::Vec3 home_{0, 0, 0};
    float clock_ = -1;
    float fallSpeed_ = 0;
    float fallen_ = 0;
    bool broken_ = false;
};

class StayAboveGround : public engine::Behaviour {
public:
    float rayLength = 1;
    engine::LayerMask mask{0};

    void LateUpdate() override;
};

class StopRotate : public engine::Behaviour {
public:
    void Update() override;
};

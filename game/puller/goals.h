#pragma once
// The fixed scenery that ends a rope-puller level: goals that clear it once the
// main object has stayed inside long enough, a gate that slides shut behind the
// main object, obstacles that lose it, and small behaviours that keep objects
// on the ground or unturned.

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

    void OnCollisionEnter(const engine::Collision& collision) override;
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

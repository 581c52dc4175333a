#pragma once
// The object that pullers' ropes are pinned to: a rigid body drawn towards the
// pullers with a steady force; in its flying form it floats on a lift that each
// extra rope reduces, and clears the level on touching the ground. The visible
// main object follows it and ends the level when it flies too high.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"
#include "game/frame/event_manager.h"
#include "game/frame/small_behaviours.h"

class ObjectToPull : public engine::Behaviour {
public:
    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    engine::Vec3 directionOfForce{0, 0, 0};
    float forceValue = 10;
    float upForceFlying = 0;
    float upForceReduction = 0;
    float moveSpeed = 0;
    int32_t numOfRopesAttached = 0;
    bool isFlying = false;
    engine::Ref<engine::GameObject> mainObjectAttach;
    bool canMove = false;
    float currentUpForce = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    void StartedPulling();
    void AddedRope(engine::Vec3 d, engine::GameObject* ropeHolder);
    void AddedRope(engine::Vec3 d);
    void Started();
    void Cleared();
    void GameOver();

private:
    void Unfreeze();
    bool landed_ = false;
};

class ObjectToPullManager : public engine::Behaviour {
public:
    static inline engine::Ref<ObjectToPullManager> Instance;

    engine::Ref<ObjectToPull> currentObjectToPull;

    void Awake() override;
    void ChangeObjectToPull(ObjectToPull* objectToPull);
};

class MainObjectPulled : public engine::Behaviour {
public:
    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    static inline engine::StaticEvent<> OnCutRope;
    static inline engine::StaticEvent<> OnPullerAttached;

    engine::Ref<engine::GameObject> ropePullAttachPoint;
    engine::Vec3 offsetPos{0, 0, 0};
    bool rotate = false;
    bool rotateAll = false;
    engine::Ref<VESK_COMMON::RotatingScript> rotatingScript;
    engine::Ref<ObjectToPull> objectToPull;
    engine::Ref<engine::GameObject> particleFX;
    std::vector<engine::Ref<engine::GameObject>> crashedParticleFXs;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

    void Started();
    void Cleared();
    void GameOver();
    void PullerRopeAdded(engine::Vec3 d);
};

// The warning of a flying object's level: while the object rises it tells how
// many seconds are left before it reaches `escapeHeight` (where the level is
// lost), and says when it is on its way down.
class EscapeCountdown : public engine::Behaviour {
public:
    engine::Ref<ObjectToPull> objectToPull;
    float escapeHeight = 12;
    engine::Ref<engine::ui::Text> label;

    void Update() override;

    // The label for an object at `height` rising at `rise` m/s below `escapeHeight`.
    static std::string LabelFor(float height, float rise, float escapeHeight);
};

class MainObject : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> objectToFollow;

    void Update() override;
};

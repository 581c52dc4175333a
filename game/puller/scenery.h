#pragma once
// Moving scenery of the rope-puller levels: a train engine that sets off along
// its spline a while after the pulled object's attach point has left its
// trigger and stops dead when the level is lost; a spawner that sends randomly
// chosen objects along its spline for the whole level; and a splash that
// follows the object to pull from the first thrown rope on.

#include <vector>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/spline/spline.h"
#include "game/frame/event_manager.h"

class TrainEngineController : public engine::Behaviour {
public:
    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    float speed = 20;
    float timeToWaitBeforeMoving = 3;
    engine::Ref<engine::SplineFollower> follower;
    // The crossing's warning light: it blinks from the moment the wait starts
    // until the level ends, and the horn sounds then and when the train sets off.
    engine::Ref<engine::GameObject> warningLight;
    float blinkSeconds = 0.3f;
    engine::ClipRef horn;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnTriggerExit(engine::Collider& other) override;

    engine::Routine WaitAndMove();
    void Started();
    void Cleared();
    void GameOver();

    bool Warning() const { return warning_; }

private:
    void Horn();
    bool warning_ = false;
    float blinkClock_ = 0;
};

class SplineSpawner : public engine::Behaviour {
public:
    std::vector<engine::TemplateRef> templates;
    float timeToNext = 5;
    engine::Ref<engine::Spline> spline;

    void Start() override;
    engine::Routine Spawn();
};

class WaterSplasher : public engine::Behaviour {
public:
    bool isFollowing = false;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void StartFollowing(engine::Vec3 d, engine::GameObject* ropeHolder);
};

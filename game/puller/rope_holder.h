#pragma once
// The held end of a puller's rope: has the puller's generator build the rope
// to the object to pull, announces it, and reels it in at its current speed.

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "particles/components/actors.h"

class RopePullerMain;
class RopeGenerator;

class RopeHolder : public engine::Behaviour {
public:
    static inline engine::StaticEvent<engine::Vec3, engine::GameObject*> OnAddedRope;

    bool retractRope = false;
    bool isPulling = false;
    float ropeRetractSpeedFinal = 10;
    float ropeRetractSpeedPower = 10;
    float retractedLength = 15;
    engine::Ref<RopePullerMain> ropePullerMain;
    engine::Ref<engine::RopeCursor> ropeCursor;
    float currentRetractSpeed = 0;
    engine::Ref<RopeGenerator> ropeGenerator;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void SetUp();
    void Retract();
    void StopRetract();
    void RetractFaster();
    void SetRetractSpeed(float value);
};

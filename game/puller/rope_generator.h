#pragma once
// Builds, watches and cuts the rope of one rope puller: the rope goes from the
// puller's holder to the object to pull, pinned at both ends; its strain shows
// as colour and thickness and tears it after staying over the level's limit.

#include <vector>

#include "engine/core/routine.h"
#include "game/rope/rope_builder.h"

class RopeGenerator : public TubeRopeBuilder {
public:
    engine::Ref<engine::RopeActor> rope;
    float retractMultiple = 0;
    bool updateThickness = false;
    engine::RoutineHandle cutRopeRoutine;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    engine::RopeActor* GenerateRope(engine::Vec3 pointA, engine::Vec3 pointB, engine::ParticleCollider* start,
                                    engine::ParticleCollider* end);
    void Cut();
    // A strain tear: cuts this rope and every other rope that waits to tear for its strain.
    void CutWithOverStrainedRopes();
    void CheckStrain();
    void RopeColorThicknessAdjuster();
    engine::Routine WaitAndCut();
    engine::Routine WaitAndApplyStrainValue();
    void AddedRope(engine::Vec3 d, engine::GameObject* ropePuller);
    void Started();
    void Cleared();
    void GameOver();

    // The rope's current length over its rest length (1 = unstretched, 0 without a rope).
    float Strain() const;
    // A rope was built and has not been cut since.
    bool HasIntactRope() const;

private:
    bool ropeCut_ = false;
    bool refusalReported_ = false;
    double lastTearStep_ = -1;  // fixed-step time of this rope's last tear
    std::vector<engine::RoutineHandle> pendingCuts_;
};

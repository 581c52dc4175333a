#pragma once
// The rope builders of the wall-rope levels. RopeGeneratorNew builds a rope
// from a tapped wall point to the player's soft body (pinned to the wall's
// collider, stitched to the body particle nearest the tap) or between two
// colliders, and tears ropes in the middle. RodGenerator builds rods the same
// way. Both keep the rope settings of RopeGenerator (blueprint, renderers,
// collision filter) so every rope of the game looks and behaves alike.

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "game/frame/event_manager.h"
#include "game/rope/rope_generator.h"
#include "particles/components/actors.h"
#include "particles/components/renderers.h"
#include "particles/components/solver_components.h"

class RopeGeneratorNew : public engine::Behaviour {
public:
    static inline engine::Ref<RopeGeneratorNew> Instance;

    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    engine::Ref<engine::RopeActor> rope;
    engine::Color material{1, 1, 1, 1};
    float blueprintResolution = 0;
    float blueprintThickness = 0;
    float ropeThicknessMax = 0;
    float ropeThicknessMin = 0;
    int32_t blueprintPooledParticles = 0;
    int32_t solverSubsteps = 8;
    engine::Vec3 solverGravity{0, 0, 0};
    engine::Ref<engine::ParticleSolver> solver;
    float ropeStrainMaxValueBeforeTearing = 1.75f;
    engine::Color normalColor{0, 1, 0, 1};
    engine::Color tensionColor{1, 0, 0, 1};
    particles::RopeSection section = particles::RopeSection::Circle(8);
    float retractMultiple = 0;
    engine::Ref<engine::RopeExtrudedRenderer> ropeExtrudedRenderer;
    bool updateThickness = false;
    engine::RoutineHandle cutRopeRoutine;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Rope from `pointA` on the wall (pinned to `start`) to the particle of the soft body on
    // `cloth` nearest `pointA`; `pointB` and `end` are not used. Null when no rope can be made.
    engine::RopeActor* GenerateRope(engine::Vec3 pointA, engine::Vec3 pointB, engine::ParticleCollider* start,
                                    engine::ParticleCollider* end, engine::GameObject* cloth);
    // Rope from `pointA` to `pointB`, pinned to `start` and `end`.
    engine::RopeActor* GenerateRopeBtwObjects(engine::Vec3 pointA, engine::Vec3 pointB, engine::ParticleCollider* start,
                                              engine::ParticleCollider* end);
    // Lets go of the rope's pins and tears it in the middle.
    void Cut(engine::RopeActor* ropeToCut);

    void PinRopeToWall(engine::RopeActor& rope, engine::ParticleCollider* bodyA, engine::Vec3 offsetA);
    static void PinRope(engine::RopeActor& rope, engine::ParticleCollider* bodyA, engine::ParticleCollider* bodyB,
                        engine::Vec3 offsetA, engine::Vec3 offsetB);
    void StitchRope(engine::GameObject* sofybody, int softbodyIndex);

    void CreateSolver();
    void CheckStrain();
    void RopeColorThicknessAdjuster();
    engine::Routine WaitAndCut();
    void AddedRope(engine::Vec3 d, engine::GameObject* ropePuller);
    void Started();
    void Cleared();
    void GameOver();

    // The actor index of the particle of the body's first group nearest `point` (0 when none is nearer
    // than 100000); -1 when the body has no actor or no group.
    static int NearestBodyParticle(const engine::ParticleActor& body, engine::Vec3 point);
};

class RodGenerator : public engine::Behaviour {
public:
    static inline engine::Ref<RodGenerator> Instance;

    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    engine::Ref<engine::RodActor> rope;
    engine::Color material{1, 1, 1, 1};
    float blueprintResolution = 0;
    float blueprintThickness = 0;
    float ropeThicknessMax = 0;
    float ropeThicknessMin = 0;
    int32_t blueprintPooledParticles = 0;
    int32_t solverSubsteps = 8;
    engine::Vec3 solverGravity{0, 0, 0};
    engine::Ref<engine::ParticleSolver> solver;
    float ropeStrainMaxValueBeforeTearing = 1.75f;
    engine::Color normalColor{0, 1, 0, 1};
    engine::Color tensionColor{1, 0, 0, 1};
    particles::RopeSection section = particles::RopeSection::Circle(8);
    float retractMultiple = 0;
    engine::Ref<engine::RopeExtrudedRenderer> ropeExtrudedRenderer;
    bool updateThickness = false;
    engine::RoutineHandle cutRopeRoutine;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    engine::RodActor* GenerateRope(engine::Vec3 pointA, engine::Vec3 pointB, engine::ParticleCollider* start,
                                   engine::ParticleCollider* end, engine::GameObject* cloth);
    engine::RodActor* GenerateRopeBtwObjects(engine::Vec3 pointA, engine::Vec3 pointB, engine::ParticleCollider* start,
                                             engine::ParticleCollider* end);
    void Cut(engine::RopeActor* ropeToCut);
    void Started();
    void Cleared();
    void GameOver();

private:
    engine::RodActor* Build(engine::Vec3 a, engine::Vec3 b, bool keepShape);
};

#pragma once
// The rope builders of the wall-rope levels. RopeGeneratorNew builds a rope
// from a tapped wall point to the player's soft body (pinned to the wall's
// collider, stitched to the body particle nearest the tap) or between two
// colliders, and tears ropes in the middle. RodGenerator builds rods the same
// way. Both build as every rope of the game is built (rope_builder.h), so every
// rope looks and behaves alike.

#include "game/rope/rope_builder.h"

class RopeGeneratorNew : public TubeRopeBuilder {
public:
    static inline engine::Ref<RopeGeneratorNew> Instance;

    engine::Ref<engine::RopeActor> rope;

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

    void StitchRope(engine::GameObject* sofybody, int softbodyIndex);

    void Started();
    void Cleared();
    void GameOver();

    // The actor index of the particle of the body's first group nearest `point` (0 when none is nearer
    // than 100000); -1 when the body has no actor or no group.
    static int NearestBodyParticle(const engine::ParticleActor& body, engine::Vec3 point);
};

class RodGenerator : public TubeRopeBuilder {
public:
    static inline engine::Ref<RodGenerator> Instance;

    engine::Ref<engine::RodActor> rope;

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

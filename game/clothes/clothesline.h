#pragma once
// The clothesline: the rope handed to the clothes behaviours once the level runs, the registry of
// rope particles that are taken, and the hidden peg markers laid on every rope particle. Every
// clothesline particle number here is an index within the rope actor (0 = its first particle),
// never a solver index.

#include <vector>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine {
class RopeActor;
class RopeCursor;
class ParticleSolver;
class Template;
}  // namespace engine

class RopeClothesline : public engine::Behaviour {
public:
    static inline engine::Ref<RopeClothesline> Instance;

    engine::Ref<engine::RopeActor> clothesLineRope;
    engine::Ref<engine::GameObject> pointA, pointB;
    engine::Color normalRope{1, 1, 1, 1}, stretchedRope{1, 0, 0, 1};
    bool hasBeenMade = false;
    engine::Ref<engine::RopeCursor> cursor;
    engine::Ref<engine::ParticleSolver> solver;

    void Awake() override;
    void Start() override;
    void Update() override;
    void CreateRope();
    // The solver's substeps drop to 3: the line holds its clothes less firmly.
    void WeakenRope();
    // Lets the line go at its ends (its attachments are switched off).
    void DropRope();
};

class ClotheslineParticlesStatus : public engine::Behaviour {
public:
    static inline engine::Ref<ClotheslineParticlesStatus> Instance;

    std::vector<int32_t> clotheslineParticlesNotAvailableForHanging;

    void Awake() override;
    void AddParticleUnavilable(int32_t index);
    bool IsTaken(int32_t index) const;
    // Any index from left to right (both included) is taken; false when left > right.
    bool DoesAnyUnAvialableParticleFallsInBetween(int32_t left, int32_t right) const;
};

class MockPegs : public engine::Behaviour {
public:
    static inline engine::Ref<MockPegs> Instance;

    engine::TemplateRef pegTemplate;

    void Awake() override;
    // One hidden peg on every active particle of the rope, in actor-index order.
    void CreatePegsAtRopeParticles(engine::RopeActor& rope);
};

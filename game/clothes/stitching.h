#pragma once
// Stitching clothes to the line and the end of a clothes level: the stitcher binds one lettered
// point of a clothing to one clothesline particle and announces it; the level-end check counts
// the hung clothes and watches the ground time; the level data holds how many clothes to hang.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "game/clothes/clothes_types.h"
#include "game/frame/event_manager.h"

namespace engine {
class ParticleActor;
}
namespace particles {
struct ParticleGroup;
}
class ClothingActorSetup;

class ClothingStitcher : public engine::Behaviour {
public:
    static inline engine::Ref<ClothingStitcher> Instance;
    static inline engine::StaticEvent<engine::GameObject*> OnStitched;

    const particles::ParticleGroup* particleGroup = nullptr;
    engine::Ref<ClothingActorSetup> clothingActorSetup;

    void Awake() override;
    void Stitch(CLOTHING_ATTACH_CORNER clothingAttachCorner, int32_t ropeParticleIndex,
                ClothingActorSetup* clothingActor);
    void StitchToRope(int32_t ropeParticleIndex);
};

class LevelEndCheck : public engine::Behaviour {
public:
    static inline engine::Ref<LevelEndCheck> Instance;

    bool isTouchingGround = false;
    bool doFinalCheck = false;
    std::vector<engine::Ref<engine::GameObject>> allClothesHung;
    float timeToCheckIfNoClothingTouchingGround = 3;
    float timeToCheckIfClothingTouchingGround = 3;
    float currentTimeFinalCheck = 0;
    float currentTimeTouchingGround = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void HungClothing(engine::GameObject* clothing);
    // What the loss card says when the ground time runs out: what lay there last, and on what.
    std::string GroundLossReason() const;

private:
    bool tracedTouching_ = false;
    bool tracedWeakened_ = false;
};

class ClothesLevelData : public engine::Behaviour {
public:
    static inline engine::Ref<ClothesLevelData> Instance;

    int32_t totalClothesToHang = 1;
    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    // Shown while a garment let go where it cannot hang waits to be dragged on (optional).
    engine::Ref<engine::GameObject> letGoHint;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Started() {}
    void Cleared() {}
    void GameOver() {}
};

// Once every frame of play: a garment still to hang that no pose of it can hang anywhere on the
// line any more (the free stretches are all too short) loses the level, so a line filled in the
// wrong order ends instead of waiting for ever.
class ClothesRoomCheck : public engine::Behaviour {
public:
    void Update() override;
};

class Stitchable : public engine::Behaviour {
public:
    bool hasBeenStitched = false;
    bool canBeStitched = false;

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void Stitch(engine::ParticleActor* actor1, engine::ParticleActor* actor2);

private:
    engine::Routine WaitAndBeStitcable();
};

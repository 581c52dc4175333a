#pragma once
// A piece of clothing: a cloth actor whose blueprint carries named groups at the points by which
// it can be hung. ClothingActorSetup holds the lettered groups "A1" ... "D2" for the hang
// positioner; Clothing and ClothingSetup hold the four corners of the peg-based way of hanging.

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "game/clothes/clothes_types.h"

namespace engine {
class ParticleActor;
class ParticleAttachment;
}  // namespace engine
namespace particles {
struct ParticleGroup;
}
class ClothingSetup;

using GroupRef = const particles::ParticleGroup*;

class ClothingActorSetup : public engine::Behaviour {
public:
    GroupRef A1 = nullptr, A2 = nullptr, B1 = nullptr, B2 = nullptr, C1 = nullptr, C2 = nullptr, D1 = nullptr,
             D2 = nullptr;
    // The cloth's collision filter, set on its particles when it loads: category 2 (cloth), every
    // mask bit. The line keeps category 1, so the posts' colliders, which meet only category 2,
    // hold the cloth off while the line's ends sit inside them, and a hanger (mask 1) meets only
    // the line.
    uint32_t clothFilter = 0xFFFF0002u;

    void OnEnable() override;
    static GroupRef GetGroupByName(const std::string& name, const engine::ParticleActor& actor);
    // The group of a lettered corner, null for any other value.
    GroupRef GroupOf(CLOTHING_ATTACH_CORNER corner) const;
    engine::ParticleActor* actor() const;
};

class Clothing : public engine::Behaviour {
public:
    std::vector<CLOTHING_ATTACH_CORNER> activeAttachCorners;
    GroupRef topRightGroup = nullptr, topLeftGroup = nullptr, bottomRightGroup = nullptr, bottomLeftGroup = nullptr;
    engine::Ref<engine::ParticleAttachment> topRightPA, topLeftPA, bottomRightPA, bottomLeftPA;
    engine::Vec3 positionTopLeftParticle{0}, positionTopRightParticle{0}, positionBottomLeftParticle{0},
        positionBottomRightParticle{0};
    engine::Quat rotTopLeftParticle{1, 0, 0, 0}, rotTopRightParticle{1, 0, 0, 0}, rotBottomLeftParticle{1, 0, 0, 0},
        rotBottomRightParticle{1, 0, 0, 0};
    engine::Ref<ClothingSetup> clothingSetup;
    std::vector<int32_t> ropeParticleIndexesUsed;

    void Start() override;
    void Update() override;

    engine::Vec3 GetParticlePosition(GroupRef group, const engine::ParticleActor& actor) const;
    engine::Quat GetParticleRot(GroupRef group, const engine::ParticleActor& actor) const;
    void EnableParticleAttachment(CLOTHING_ATTACH_CORNER attachCorner);
    void DisableParticleAttachment(CLOTHING_ATTACH_CORNER attachCorner);
    void AddParticleIndexToUsedList(int32_t index);
    bool IsParticleTooNear(int32_t index) const;
    GroupRef GroupOf(CLOTHING_ATTACH_CORNER corner) const;

private:
    engine::Ref<engine::ParticleAttachment>* AttachmentOf(CLOTHING_ATTACH_CORNER corner);
};

class ClothingSetup : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> visualTopRight, visualTopLeft, visualBottomRight, visualBottomLeft;
    engine::Ref<engine::GameObject> attacherTopRight, attacherTopLeft, attacherBottomRight, attacherBottomLeft;
    bool doneInitialSetup = false;

    void OnEnable() override;
    void OnDisable() override;
    void SetParticleAttachmentTarget(engine::ParticleAttachment& attachment, CLOTHING_ATTACH_CORNER attachCorner,
                                     Clothing& clothingSoftbody, engine::Vec3 particlePos);
    void SelectedClothing(engine::GameObject* sender);
};

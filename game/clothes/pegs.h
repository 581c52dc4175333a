#pragma once
// Pegs: the markers that show which clothesline particles a positioner's choice names (one per
// rope particle, hidden until named, final once a clothing hangs there), and the peg on a
// corner of a peg-based clothing that stitches that corner to the rope by itself.

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "game/clothes/clothes_types.h"

namespace engine {
class MeshRenderer;
}
namespace particles {
struct ParticleGroup;
}
class Clothing;
class ClothesDragger;

class MockPeg : public engine::Behaviour {
public:
    static inline engine::StaticEvent<MockPeg*> OnMockPegEnabled;
    static inline engine::StaticEvent<int32_t> OnAttachedFinal;

    bool isAleadyAttachedFinal = false;
    int32_t actorIndexAttachedTo = -1;
    int32_t solverIndexAttachedTo = -1;
    engine::Color pegAttachedMat{0.95f, 0.35f, 0.2f, 1};
    // The look of a peg shown where another garment already hangs (the swipe-driven line).
    engine::Color pegTakenMat{0.55f, 0.55f, 0.58f, 1};
    engine::Ref<engine::MeshRenderer> meshRenderer;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void SetUp(int32_t aIndex, int32_t sIndex);
    void CheckIfParticleInFocus(int32_t index, int32_t leftIndex, int32_t rightIndex);
    void ParticleLostFocus();
    void CheckAndSetAttachFinal(int32_t index);
    void AttachedToClothingFinal(const std::vector<int32_t>& attachedParticleIndexes);
    bool isShown() const;
    // A shown, not final peg takes the taken look (or its own look back).
    void ShowAsTaken(bool taken);

private:
    engine::Color freeColor_{0.98f, 0.85f, 0.2f, 1};
};

class ClothesPeg : public engine::Behaviour {
public:
    static inline engine::StaticEvent<engine::GameObject*> OnStitched;

    CLOTHING_ATTACH_CORNER clothingAttachCorner = CLOTHING_ATTACH_CORNER::TOP_RIGHT;
    engine::Ref<Clothing> attachedClothing;
    const particles::ParticleGroup* particleGroup = nullptr;
    bool hasStitched = false;
    engine::Ref<ClothesDragger> attachedClothesDragger;

    void Attach(int32_t ropeParticleIndex);
    void StitchRope(int32_t ropeParticleIndex);
};

#pragma once
// The hang positioner: the object the player drags onto the clothesline to hang one piece of
// clothing. Its poses (MockClothing children, one shown at a time) say which clothing points hang
// from which rope particles; contacts of its "ClothesHanger" collider with the rope choose the
// particles; holding it still turns it through its poses; the release hangs the clothing.

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "game/clothes/clothes_types.h"

namespace engine {
class MeshRenderer;
class ParticleActor;
class RopeActor;
namespace ui {
class Image;
}
}  // namespace engine
class MockPeg;
class MockClothing;
class ClothingActorSetup;

class ClothesHangPositioner : public engine::Behaviour {
public:
    static inline engine::StaticEvent<int32_t, int32_t, int32_t> OnPositionerParticleUpdated;
    static inline engine::StaticEvent<> OnNoParticlesToShow;

    int32_t centerParticleIndex = 10000;
    bool hasCollidedWithRopeParticle = false;
    std::vector<engine::Ref<MockClothing>> mockClothings;
    engine::Ref<engine::GameObject> attachedClothing;
    engine::Ref<engine::ui::Image> scollImage;
    float turnInterval = 1;
    std::vector<engine::Ref<MockPeg>> mockPegs;
    std::vector<int32_t> activeAttachParticleIndexes;
    engine::Ref<MockClothing> activeMockClothing;
    int32_t currentTurnIndex = 0;
    float currentTurnTime = 0;
    int32_t prevCenterParticleIndex = 10000;
    // A finger holds the positioner (set by the drag behaviours): only then does holding it still
    // on the line turn it. A garment let go where it cannot hang stays put and does not turn.
    bool isHeld = false;
    // Let go without a hang, out of the list: it pulses so the player sees it can be dragged again.
    bool waitsForDrag = false;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    // The drag behaviours' press and release: held while the finger is down; a release that does
    // not hang leaves the garment waiting (pulsing) where it was let go.
    void Grab();
    void Release();

    void UpdateCenterParticleIndex(int32_t index);
    void Hide();
    void FuncIfParticlesExistEitherSide(const std::vector<int32_t>& particles);
    void FuncInNoParticlesExittEitherSide();
    void CurrentActiveMockPeg(MockPeg* peg);
    void Turn();
    void Hang();

private:
    void Refresh();
    // Held within this of where it came to rest (about 10 px on a phone) counts as held still.
    static constexpr float kStillRadius = 0.08f;
    engine::Vec3 restScale_{1, 1, 1};
    engine::Vec3 stillAnchor_{0, 0, 0};
    float pulseTime_ = 0;
};

class MockClothing : public engine::Behaviour {
public:
    // A post's half width and a cloth particle's radius: how far a garment keeps from a post.
    static constexpr float kPostClearance = 0.12f;
    std::vector<CLOTHING_ATTACH_CORNER> clothingAttachCorners{CLOTHING_ATTACH_CORNER::A2, CLOTHING_ATTACH_CORNER::A1};
    int32_t particelIndexOffsetEitherSide = 2;

    // The choice of rope particles for this pose around centre particle c: found([left, right]),
    // found([c]) for a one-point pose, none() when a particle is taken, neither near the ends.
    void CheckParticlesOnEitherSide(int32_t centerParticle,
                                    const std::function<void(const std::vector<int32_t>&)>& callbackFunc,
                                    const std::function<void()>& callbackFunc2) const;
    bool isOnePoint() const;
    // A two-point pose hung from `left` to `right` would reach into a post.
    bool CrossesAPost(const engine::RopeActor& rope, int32_t left, int32_t right) const;
    engine::MeshRenderer* renderer() const;
    bool isShown() const;
    void SetShown(bool shown) const;
};

// What the drag-driven and the swipe-driven positioners share: their poses, the choice of rope
// particles for the shown pose, their pegs and the stitches of a hang.
namespace pose_choice {

// Every MockClothing on `root` and below, depth first with children in order (hierarchy order).
std::vector<engine::Ref<MockClothing>> CollectPoses(engine::Transform& root);
// Runs the choice of each shown pose around `centre`; the last shown pose becomes `active`.
void ChooseForShownPose(const std::vector<engine::Ref<MockClothing>>& poses, int32_t centre,
                        engine::Ref<MockClothing>& active,
                        const std::function<void(const std::vector<int32_t>&)>& found,
                        const std::function<void()>& none);
// Hides the active pose and shows the next one (wrapping round); false when there are no poses.
bool ShowNextPose(const std::vector<engine::Ref<MockClothing>>& poses, int32_t& turnIndex,
                  engine::Ref<MockClothing>& active);
void AddPeg(std::vector<engine::Ref<MockPeg>>& pegs, MockPeg* peg);
void LoseFocus(const std::vector<engine::Ref<MockPeg>>& pegs);
// The clothing shows where its positioner is, so its hung points rarely lie on their rope
// particles: the hanger takes the line within its reach, a pose may hang by points other than
// those at the positioner's origin, and the line sags or slopes. A stitch with compliance 0
// would snap the points across and fling the garment, so the clothing (already shown) is put
// onto them first, at rest. A one-point pose turns the garment as the pose shows it and puts the
// point on its particle. A two-point pose is moved (the middle of its points onto the middle of
// their particles) and then laid on the line (LayOnTheLine); turning a long garment to the
// slope as a whole would swing its hem into a post.
void PlaceOnChosenParticles(engine::GameObject& clothing, const MockClothing& pose, const engine::Transform& positioner,
                            const std::vector<int32_t>& chosen);
// Maps the cloth in the line's plane so its points p0 and p1 lie on the rope particles r0 and
// r1, keeping verticals vertical (a stretch along x and a shear in y): the points need no snap
// and the hem stays under them. The particles start at rest.
void LayOnTheLine(const engine::ParticleActor& actor, engine::Vec3 p0, engine::Vec3 p1, engine::Vec3 r0,
                  engine::Vec3 r1);
// A garment hung by points below its top edge (a towel by its side middles) would stand up over
// the line as a plank, held up only by its own stiffness, and then flop over: the part above the
// line through its two rope particles is folded down behind the line at once, at rest.
void FoldOverTheLine(const engine::ParticleActor& actor, engine::Vec3 r0, engine::Vec3 r1);
// Less than this above the line a particle counts as on the fold; the folded part hangs this far
// behind the line.
inline constexpr float kFoldTolerance = 0.03f;
inline constexpr float kFoldGap = 0.06f;
// Stitches the pose's one or two points to the chosen rope particles and makes the pegs final.
void StitchAndPeg(const MockClothing& pose, const std::vector<int32_t>& chosen, ClothingActorSetup* setup,
                  const std::vector<engine::Ref<MockPeg>>& pegs);

}  // namespace pose_choice

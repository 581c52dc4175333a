/*
 * Lets a dragged garment be previewed on the clothesline, turned through its poses and hung where
 * it is let go. While the positioner touches the rope, UpdateCenterParticleIndex receives a
 * particle each physics step, and Refresh asks the shown pose whether it fits there. The answer is
 * kept in activeAttachParticleIndexes, which is empty when no place is on offer. Release calls
 * Hang, which uses that list to put the real clothing on the line, stitch and peg it, and reserve
 * its particles. The pose_choice functions do the shared work on poses, pegs and cloth particles,
 * and take their state as arguments.
 */
#include "game/clothes/hang_positioner.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/ui/graphic.h"
#include "game/clothes/clothes_list.h"
#include "game/clothes/clothesline.h"
#include "game/clothes/clothing.h"
#include "game/clothes/pegs.h"
#include "game/clothes/stitching.h"
#include "game/frame/game_state.h"
#include "game/frame/sound_manager.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"
#include "particles/solver.h"

using engine::Listener;

void ClothesHangPositioner::OnEnable() {
    MockPeg::OnMockPegEnabled.Subscribe(Listener<MockPeg*>::Bind(this, &ClothesHangPositioner::CurrentActiveMockPeg));
}

void ClothesHangPositioner::OnDisable() {
    MockPeg::OnMockPegEnabled.Unsubscribe(Listener<MockPeg*>::Bind(this, &ClothesHangPositioner::CurrentActiveMockPeg));
}

// The poses are gathered once, so their order, which Turn steps through, is fixed from here on.
// Without a game manager turnInterval keeps the value it already had.
void ClothesHangPositioner::Start() {
    mockClothings = pose_choice::CollectPoses(transform());
    scollImage = engine::Ref<engine::ui::Image>(gameObject().GetComponentInParent<engine::ui::Image>());
    if (auto* gm = VESK_COMMON::GameManager::Instance.Get()) turnInterval = gm->turnInterval;
}

// The peg list is emptied before the choice is made, because the choice raises events and pegs
// that are enabled in answer add themselves again through CurrentActiveMockPeg.
void ClothesHangPositioner::Refresh() {
    mockPegs.clear();
    pose_choice::ChooseForShownPose(
        mockClothings, centerParticleIndex, activeMockClothing,
        [this](const std::vector<int32_t>& p) { FuncIfParticlesExistEitherSide(p); },
        [this] { FuncInNoParticlesExittEitherSide(); });
}

// Runs once per physics step while the hanger touches the rope. It previews the garment at the
// given particle and, when the garment is held still long enough, turns it to the next pose. With
// a turnInterval of 0.5 and a step of 0.02, that takes about 25 still steps.
void ClothesHangPositioner::UpdateCenterParticleIndex(int32_t index) {
    auto loseFocus = [this] { pose_choice::LoseFocus(mockPegs); };
    // Held still: on the same particle as in the last step (the hanger names the one particle
    // nearest it each step), or within one particle of where it was before its last move; and
    // the finger keeps it within a small circle (a garment carried to the line, however slowly,
    // leaves it and starts the wait again; a finger's tremble does not).
    const engine::Vec3 at = transform().position();
    const bool moving = glm::distance(at, stillAnchor_) > kStillRadius;
    if (moving) {
        // The circle is centred anew on each move out of it, so a slow steady drag keeps leaving
        // it and keeps the timer at zero.
        stillAnchor_ = at;
        currentTurnTime = 0;
    }
    // Must be worked out before the block below stores the new index, or it would be true on every
    // call.
    const bool still = index == centerParticleIndex && hasCollidedWithRopeParticle;
    if (index != centerParticleIndex) {
        prevCenterParticleIndex = centerParticleIndex;
        centerParticleIndex = index;
        hasCollidedWithRopeParticle = true;
        // The pegs must lose focus before Refresh, which clears the list that names them.
        loseFocus();
        Refresh();
    }
    // After a move from 5 to 6 the previous index is 5, so 6 counts as near and waiting time still
    // builds up. After a jump from 5 to 9 it does not, and the preview was already renewed above.
    if (still || index == prevCenterParticleIndex - 1 || index == prevCenterParticleIndex ||
        index == prevCenterParticleIndex + 1) {
        const bool turning = isHeld && !moving;
        // The step length is the fixed one because the calls come from the solver's contact
        // report, not from frames.
        if (turning) currentTurnTime += engine::Engine::Current().time().fixedDeltaTime;
        if (turning && currentTurnTime >= turnInterval) {
            Turn();
            currentTurnTime = 0;
        }
        // Renewed after a possible Turn, so that the newly shown pose decides whether and where
        // the garment fits.
        loseFocus();
        Refresh();
    }
}

namespace {
void ShowLetGoHint(bool shown) {
    if (const ClothesLevelData* data = ClothesLevelData::Instance.Get())
        if (engine::GameObject* hint = data->letGoHint.Get()) hint->SetActive(shown);
}
}  // namespace

void ClothesHangPositioner::Grab() {
    isHeld = true;
    currentTurnTime = 0;
    // restScale_ holds a value of use only after a release that left the garment waiting, so the
    // scale is put back in that case alone.
    if (waitsForDrag) {
        transform().SetLocalScale(restScale_);
        ShowLetGoHint(false);
    }
    waitsForDrag = false;
}

void ClothesHangPositioner::Release() {
    isHeld = false;
    currentTurnTime = 0;
    Hang();
    // Hang switches this object off when it succeeds, so still being active means the garment was
    // not hung. Having a parent means it is still in the list and needs no hint.
    if (!gameObject().activeSelf() || transform().parent()) return;
    // Not hung and out of the list (which stays hidden): it waits where it was let go.
    restScale_ = transform().localScale();
    pulseTime_ = 0;
    waitsForDrag = true;
    ShowLetGoHint(true);
}

void ClothesHangPositioner::Update() {
    if (!waitsForDrag) return;
    // A slow swell by a tenth of its size: a garment left floating reads as something to drag.
    pulseTime_ += engine::Engine::Current().time().delta();
    // The factor starts at 1.0, reaches 1.1 when pulseTime_ * 4 is pi, and returns after about
    // 1.57 seconds. It is applied to restScale_ and not to the current scale, or the swelling
    // would build up frame by frame.
    const float swell = 1.0f + 0.1f * (0.5f - 0.5f * std::cos(pulseTime_ * 4.0f));
    transform().SetLocalScale(restScale_ * swell);
}

// Emptying the list is also what stops Hang: a garment released after this has no particles to
// hang on.
void ClothesHangPositioner::Hide() {
    activeAttachParticleIndexes.clear();
    OnNoParticlesToShow.Raise();
}

// Listeners get a fixed set of three numbers, with -1 for a missing particle. A one-point pose at
// 12 raises (12, 12, -1), and a two-point pose with offset 2 raises (12, 10, 14).
void ClothesHangPositioner::FuncIfParticlesExistEitherSide(const std::vector<int32_t>& particles) {
    activeAttachParticleIndexes = particles;
    OnPositionerParticleUpdated.Raise(centerParticleIndex, particles.empty() ? -1 : particles[0],
                                      particles.size() > 1 ? particles[1] : -1);
}

void ClothesHangPositioner::FuncInNoParticlesExittEitherSide() { Hide(); }

void ClothesHangPositioner::CurrentActiveMockPeg(MockPeg* peg) { pose_choice::AddPeg(mockPegs, peg); }

void ClothesHangPositioner::Turn() {
    if (!pose_choice::ShowNextPose(mockClothings, currentTurnIndex, activeMockClothing)) return;
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->turn);
    engine::Engine::Current().trace().Emit(
        "clothes", {{"action", "turned"}, {"garment", gameObject().name()}, {"pose", currentTurnIndex}});
}

// Does nothing unless a place is on offer and both the pose and the real clothing exist; Release
// then leaves the garment waiting. The order matters: the clothing is loaded first, then moved to
// the line, and stitched only once its points lie on their particles.
void ClothesHangPositioner::Hang() {
    if (activeAttachParticleIndexes.empty()) return;
    MockClothing* pose = activeMockClothing.Get();
    engine::GameObject* clothing = attachedClothing.Get();
    if (!pose || !clothing) return;
    // The clothing takes the place of the positioner (it loads into the solver where it is shown).
    clothing->SetActive(false);
    clothing->transform().SetPosition(transform().position());
    clothing->SetActive(true);
    // A copy, since Hide empties the member and the particles are needed down to the end, after
    // calls that reach into other objects.
    const std::vector<int32_t> chosen = activeAttachParticleIndexes;
    pose_choice::PlaceOnChosenParticles(*clothing, *pose, transform(), chosen);
    ClothingActorSetup* setup = clothing->GetComponent<ClothingActorSetup>();
    pose_choice::StitchAndPeg(*pose, chosen, setup, mockPegs);
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->hang);
    engine::Engine::Current().trace().Emit(
        "clothes",
        {{"action", "hung"}, {"garment", gameObject().name()}, {"pose", currentTurnIndex}, {"ropeParticles", chosen}});
    // Release reads this inactive state as the sign that the garment was hung.
    gameObject().SetActive(false);
    if (WorldScroller* scroller = WorldScroller::Instance.Get()) {
        scroller->ShowScroller();
        if (ScrollPanels* panels = scroller->scrollPanels.Get()) panels->DeleteScrollPanel(scollImage.Get());
    }
    if (ClotheslineParticlesStatus* status = ClotheslineParticlesStatus::Instance.Get()) {
        // A two-point pose stores its left particle first, so the loop runs upwards: 8 and 12
        // reserve 8, 9, 10, 11 and 12. A one-point pose reserves its single particle.
        if (chosen.size() >= 2)
            for (int32_t i = chosen[0]; i <= chosen[1]; ++i) status->AddParticleUnavilable(i);
        else
            status->AddParticleUnavilable(chosen[0]);
    }
    activeAttachParticleIndexes.clear();
}

engine::MeshRenderer* MockClothing::renderer() const { return GetComponent<engine::MeshRenderer>(); }
// A pose is shown or hidden through its mesh renderer, not by switching its object off. Without a
// renderer it counts as hidden and is passed over when a place is chosen.
bool MockClothing::isShown() const {
    const engine::MeshRenderer* r = renderer();
    return r && r->enabled();
}
void MockClothing::SetShown(bool shown) const {
    if (engine::MeshRenderer* r = renderer()) r->SetEnabled(shown);
}

// One point is meant either by a list of fewer than two corners or by NO_PAIR in second place.
bool MockClothing::isOnePoint() const {
    return clothingAttachCorners.size() < 2 || clothingAttachCorners[1] == CLOTHING_ATTACH_CORNER::NO_PAIR;
}

bool MockClothing::CrossesAPost(const engine::RopeActor& rope, int32_t left, int32_t right) const {
    // The posts stand at the line's two ends. The pose's quad (its local scale, in metres) is
    // the garment's outline: hung from the middle of its two particles, its widest part must
    // clear both posts, or the garment would appear through one.
    const int32_t n = rope.activeParticleCount();
    if (n < 2) return false;
    // The absolute value allows for a pose mirrored by a negative scale. A scale of 1.0 gives 0.5:
    // with the line's ends at -2 and 2 and a middle of 1.6, the right edge at 2.1 is past the
    // post.
    const float halfWidth = 0.5f * std::abs(transform().localScale().x);  // metres, as dragged (scale 1)
    const float middle = 0.5f * (rope.GetParticlePosition(left).x + rope.GetParticlePosition(right).x);
    // The rope may run either way along x, so the test takes the smaller and larger of its two
    // ends.
    const float a = rope.GetParticlePosition(0).x, b = rope.GetParticlePosition(n - 1).x;
    return middle - halfWidth < std::min(a, b) + kPostClearance || middle + halfWidth > std::max(a, b) - kPostClearance;
}

// Calls found with the particles to hang on, or none when the place is blocked. Too near an end of
// the rope it calls neither, so the caller's earlier choice stands. With 20 particles and an
// offset of 2, c may run from 3 to 16, which keeps the rope's first and last particles free.
void MockClothing::CheckParticlesOnEitherSide(int32_t c, const std::function<void(const std::vector<int32_t>&)>& found,
                                              const std::function<void()>& none) const {
    const RopeClothesline* line = RopeClothesline::Instance.Get();
    const engine::RopeActor* rope = line ? line->clothesLineRope.Get() : nullptr;
    const int32_t n = rope ? rope->activeParticleCount() : 0;
    const int32_t o = particelIndexOffsetEitherSide;
    const int32_t left = c - o;
    if (left < 1) return;
    const int32_t right = c + o;
    // A missing rope gives n = 0 and ends here for an offset of zero or more, so the rope can be
    // dereferenced further down.
    if (right > n - 2) return;
    const ClotheslineParticlesStatus* status = ClotheslineParticlesStatus::Instance.Get();
    auto taken = [status](int32_t i) { return status && status->IsTaken(i); };
    if (!isOnePoint()) {
        // The whole stretch has to be free, not just its ends, or a wide garment could be hung
        // across a narrow one.
        if (taken(left) || taken(right) || (status && status->DoesAnyUnAvialableParticleFallsInBetween(left, right)) ||
            CrossesAPost(*rope, left, right))
            none();
        else
            found({left, right});
        return;
    }
    if (taken(c))
        none();
    else
        found({c});
}

namespace pose_choice {

// Lists the poses with a parent before its children and siblings in order. Children are inserted
// straight after their parent: a root holding A and B, with a1 under A, grows from root, A, B to
// root, A, a1, B. ShowNextPose turns through the garment in this order.
std::vector<engine::Ref<MockClothing>> CollectPoses(engine::Transform& root) {
    std::vector<engine::Transform*> order{&root};
    // Runs by index because the insertion can move the vector's storage and would invalidate
    // iterators.
    for (size_t k = 0; k < order.size(); ++k) {
        std::vector<engine::Transform*> kids = order[k]->children();
        order.insert(order.begin() + static_cast<long>(k) + 1, kids.begin(), kids.end());
    }
    std::vector<engine::Ref<MockClothing>> poses;
    for (engine::Transform* t : order)
        for (MockClothing* m : t->gameObject().GetComponents<MockClothing>()) poses.emplace_back(m);
    return poses;
}

void ChooseForShownPose(const std::vector<engine::Ref<MockClothing>>& poses, int32_t centre,
                        engine::Ref<MockClothing>& active,
                        const std::function<void(const std::vector<int32_t>&)>& found,
                        const std::function<void()>& none) {
    // Normally one pose is shown. If several are, each is asked in turn, and the last one becomes
    // the active pose.
    for (const auto& ref : poses) {
        MockClothing* m = ref.Get();
        if (!m || !m->isShown()) continue;
        active = ref;
        m->CheckParticlesOnEitherSide(centre, found, none);
    }
}

bool ShowNextPose(const std::vector<engine::Ref<MockClothing>>& poses, int32_t& turnIndex,
                  engine::Ref<MockClothing>& active) {
    if (poses.empty()) return false;
    if (MockClothing* m = active.Get()) m->SetShown(false);
    turnIndex += 1;
    // Wraps to the first pose after the last: with three poses, index 2 is followed by 0. A
    // garment with one pose shows that same pose again.
    if (turnIndex > static_cast<int32_t>(poses.size()) - 1) turnIndex = 0;
    active = poses[static_cast<size_t>(turnIndex)];
    if (MockClothing* m = active.Get()) m->SetShown(true);
    return true;
}

void AddPeg(std::vector<engine::Ref<MockPeg>>& pegs, MockPeg* peg) {
    engine::Ref<MockPeg> ref(peg);
    // A peg may announce itself more than once between two refreshes; keeping it once means it is
    // later told once.
    if (std::find(pegs.begin(), pegs.end(), ref) == pegs.end()) pegs.push_back(ref);
}

void LoseFocus(const std::vector<engine::Ref<MockPeg>>& pegs) {
    const auto copy = pegs;  // a peg losing focus may change the list
    for (const auto& p : copy)
        if (MockPeg* peg = p.Get()) peg->ParticleLostFocus();
}

// Moves the loaded clothing so that the pose's attach points lie on the chosen rope particles.
// With two points it centres the garment between them, then stretches and folds the cloth to fit;
// with one it turns the whole garment about its point.
void PlaceOnChosenParticles(engine::GameObject& clothing, const MockClothing& pose, const engine::Transform& positioner,
                            const std::vector<int32_t>& chosen) {
    const RopeClothesline* clothesline = RopeClothesline::Instance.Get();
    const engine::RopeActor* rope = clothesline ? clothesline->clothesLineRope.Get() : nullptr;
    const ClothingActorSetup* setup = clothing.GetComponentInChildren<ClothingActorSetup>();
    const engine::ParticleActor* actor = setup ? setup->actor() : nullptr;
    // Gives the group for the pose's k-th corner, or null when the corner is not listed, is
    // unknown to the setup or has no particles. A result that is not null can therefore be read at
    // index 0.
    auto pointOf = [&](size_t k) -> const particles::ParticleGroup* {
        if (!setup || k >= pose.clothingAttachCorners.size()) return nullptr;
        const auto* group = setup->GroupOf(pose.clothingAttachCorners[k]);
        return group && !group->particleIndices.empty() ? group : nullptr;
    };
    const auto* first = pointOf(0);
    // If something needed is missing, the clothing stays where Hang put it, at the positioner.
    if (!rope || !actor || !actor->isLoaded() || !first || chosen.empty()) return;
    const engine::Vec3 p0 = actor->GetParticlePosition(first->particleIndices[0]);
    const engine::Vec3 r0 = rope->GetParticlePosition(chosen[0]);
    engine::Transform& t = clothing.transform();
    const auto* second = pointOf(1);
    if (second && !pose.isOnePoint() && chosen.size() > 1) {
        const engine::Vec3 p1 = actor->GetParticlePosition(second->particleIndices[0]);
        const engine::Vec3 r1 = rope->GetParticlePosition(chosen[1]);
        // Brings midpoint to midpoint. Cloth points at x 0 and 1 and rope particles at 2 and 3.4
        // give 2.7 - 0.5 = 2.2, which leaves the points at 2.2 and 3.2 for LayOnTheLine to spread
        // to 2 and 3.4.
        const engine::Vec3 shift = 0.5f * (r0 + r1) - 0.5f * (p0 + p1);
        if (glm::length(shift) >= 1e-3f) {
            // Switched off while it moves, so that the cloth is loaded into the solver again at
            // the new position.
            clothing.SetActive(false);
            t.SetPosition(t.position() + shift);
            clothing.SetActive(true);
        }
        // p0 and p1 were read before the move, so the shift is added to give where the points are
        // now. Folding comes second because it mirrors the cloth about the line it has just been
        // laid on.
        LayOnTheLine(*actor, p0 + shift, p1 + shift, r0, r1);
        FoldOverTheLine(*actor, r0, r1);
        return;
    }
    // A pose hung by one point shows the garment turned as it will hang; the garment takes that
    // turn, with the point on its particle.
    const engine::Quat turn = pose.transform().rotation() * glm::inverse(positioner.rotation());
    // The turn swings the attach point around the garment's origin, so the origin is placed to
    // make up for it. If the point sits 0.5 above the origin and the turn is a quarter turn
    // anticlockwise, it ends 0.5 to the left, so the origin goes 0.5 to the right of the rope
    // particle.
    const engine::Vec3 place = r0 - turn * (p0 - t.position());
    // Skips the reload when there is nothing to gain: less than 0.001 of movement and roughly half
    // a degree of turn. The absolute value is needed because a quaternion and its negative are the
    // same rotation.
    if (glm::length(place - t.position()) < 1e-3f && std::abs(turn.w) > 0.99999f) return;
    clothing.SetActive(false);
    t.SetRotation(turn * t.rotation());
    t.SetPosition(place);
    clothing.SetActive(true);
}

namespace {

// Moves every particle of the actor by `moved(p) - p` (world), at rest.
template <class Map>
void MoveParticles(const engine::ParticleActor& actor, Map moved) {
    engine::ParticleSolver* solver = actor.solver();
    if (!solver) return;
    // Positions are stored in the solver's own frame. A displacement needs only the rotation
    // undone, not the solver's offset.
    const engine::Quat toSolver = glm::inverse(solver->transform().rotation());
    particles::ParticleData& data = solver->solver().particles;
    const std::vector<int>& indices = actor.solverIndices();
    for (size_t a = 0; a < indices.size(); ++a) {
        const engine::Vec3 p = actor.GetParticlePosition(static_cast<int>(a));
        const engine::Vec3 q = moved(p);
        if (q == p) continue;
        const size_t s = static_cast<size_t>(indices[a]);
        data.positions[s] += toSolver * (q - p);
        // With the previous position equal to the new one, the solver sees no movement in the
        // jump; otherwise the next step could turn it into a large velocity.
        data.previousPositions[s] = data.positions[s];
        data.velocities[s] = engine::Vec3{0, 0, 0};
    }
}

}  // namespace

// Stretches the cloth sideways and shears it vertically so that its two points meet the rope
// particles. With p0 (0,0), p1 (1,0), r0 (2,1) and r1 (3.4,1.7), k is 1.4 and m is 0.7: the top
// point (0.5,0) goes to (2.7,1.35) and the hem point (0.5,-1) to (2.7,0.35), still 1 below it.
void LayOnTheLine(const engine::ParticleActor& actor, engine::Vec3 p0, engine::Vec3 p1, engine::Vec3 r0,
                  engine::Vec3 r1) {
    const float across = p1.x - p0.x;
    // Points one above the other leave no width to divide by, so the cloth keeps its shape.
    if (std::abs(across) < 1e-3f) return;
    // x' = r0.x + (x - p0.x) k, y' = y + (r0.y - p0.y) + (x - p0.x) m: p0 -> r0, p1 -> r1, and a
    // vertical stays vertical, so the hem hangs under the points whatever the slope.
    const float k = (r1.x - r0.x) / across;
    const float m = ((r1.y - r0.y) - (p1.y - p0.y)) / across;
    MoveParticles(actor, [&](engine::Vec3 p) {
        const float u = p.x - p0.x;
        return engine::Vec3{r0.x + u * k, p.y + (r0.y - p0.y) + u * m, p.z + (r0.z - p0.z)};
    });
}

// Turns down whatever part of the cloth stands above the line through r0 and r1. If the two
// coincide, the line has no direction and nothing is folded.
void FoldOverTheLine(const engine::ParticleActor& actor, engine::Vec3 r0, engine::Vec3 r1) {
    engine::Vec3 along{r1.x - r0.x, r1.y - r0.y, 0};
    if (glm::length(along) < 1e-4f) return;
    along = glm::normalize(along);
    // The side of the line the sky is on, in the line's plane.
    engine::Vec3 up{-along.y, along.x, 0};
    // When r1 lies to the left of r0 the perpendicular points down: a direction of (-1,0) gives
    // (0,-1). Flipping it keeps the fold from mirroring the hanging part upwards.
    if (up.y < 0) up = -up;
    MoveParticles(actor, [&](engine::Vec3 p) {
        // The height is measured at right angles to the line, so a sloping line folds correctly
        // too. A particle 0.3 above moves down by 0.6 and ends 0.3 below, while those within the
        // tolerance, the attach points among them, stay in place.
        const float above = glm::dot(p - r0, up);
        // Mirrored below the line and a little behind it: the cloth hangs folded.
        return above <= kFoldTolerance ? p : p - 2.0f * above * up + engine::Vec3{0, 0, kFoldGap};
    });
}

// Joins the pose's first corner to the first chosen particle and, for a two-point pose, the second
// to the second. The pose must list at least one corner and chosen must not be empty, since both
// are read at index 0; Hang returns early when chosen is empty.
void StitchAndPeg(const MockClothing& pose, const std::vector<int32_t>& chosen, ClothingActorSetup* setup,
                  const std::vector<engine::Ref<MockPeg>>& pegs) {
    if (ClothingStitcher* stitcher = ClothingStitcher::Instance.Get()) {
        stitcher->Stitch(pose.clothingAttachCorners[0], chosen[0], setup);
        if (!pose.isOnePoint() && chosen.size() > 1) stitcher->Stitch(pose.clothingAttachCorners[1], chosen[1], setup);
    }
    // Copied for the same reason as in LoseFocus: a peg that reacts may alter the list being
    // walked.
    const auto copy = pegs;
    for (const auto& p : copy)
        if (MockPeg* peg = p.Get()) peg->AttachedToClothingFinal(chosen);
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->peg);
}

}  // namespace pose_choice

/*
 * Keeps the marker pegs along the clothesline in step with the spot a positioner has chosen, and
 * stitches peg-carrying corners to the rope. A marker hears the drag-driven and the swipe-driven
 * positioner through the same handlers: it shows when its own particle is named and hides when the
 * choice is lost. OnAttachedFinal makes it final, after which neither a new choice nor a lost one
 * changes its look. Actor indices are compared with the events, while solver indices serve to read
 * positions. ClothesPeg works apart from the markers: Attach checks the particle, then StitchRope
 * joins the two actors.
 */
#include "game/clothes/pegs.h"

#include "engine/graphics/mesh_renderer.h"
#include "game/clothes/clothes_list.h"
#include "game/clothes/clothesline.h"
#include "game/clothes/clothing.h"
#include "game/clothes/hang_positioner.h"
#include "game/clothes/mock_positioner.h"
#include "game/frame/screens.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

using engine::Listener;

// The five subscriptions here must stay matched one for one by those OnDisable removes.
void MockPeg::OnEnable() {
    ClothesHangPositioner::OnPositionerParticleUpdated.Subscribe(
        Listener<int32_t, int32_t, int32_t>::Bind(this, &MockPeg::CheckIfParticleInFocus));
    ClothesHangPositioner::OnNoParticlesToShow.Subscribe(Listener<>::Bind(this, &MockPeg::ParticleLostFocus));
    MockClothesPositioner::OnPositionerParticleUpdated.Subscribe(
        Listener<int32_t, int32_t, int32_t>::Bind(this, &MockPeg::CheckIfParticleInFocus));
    MockClothesPositioner::OnNoParticlesToShow.Subscribe(Listener<>::Bind(this, &MockPeg::ParticleLostFocus));
    OnAttachedFinal.Subscribe(Listener<int32_t>::Bind(this, &MockPeg::CheckAndSetAttachFinal));
}

void MockPeg::OnDisable() {
    ClothesHangPositioner::OnPositionerParticleUpdated.Unsubscribe(
        Listener<int32_t, int32_t, int32_t>::Bind(this, &MockPeg::CheckIfParticleInFocus));
    ClothesHangPositioner::OnNoParticlesToShow.Unsubscribe(Listener<>::Bind(this, &MockPeg::ParticleLostFocus));
    MockClothesPositioner::OnPositionerParticleUpdated.Unsubscribe(
        Listener<int32_t, int32_t, int32_t>::Bind(this, &MockPeg::CheckIfParticleInFocus));
    MockClothesPositioner::OnNoParticlesToShow.Unsubscribe(Listener<>::Bind(this, &MockPeg::ParticleLostFocus));
    OnAttachedFinal.Unsubscribe(Listener<int32_t>::Bind(this, &MockPeg::CheckAndSetAttachFinal));
}

bool MockPeg::isShown() const {
    const engine::MeshRenderer* r = meshRenderer.Get();
    return r && r->enabled();
}

// Takes the renderer's present colour as the free look before hiding the peg, so it has to run
// before anything recolours it; a later call would store the taken or final colour as the free
// one.
void MockPeg::SetUp(int32_t aIndex, int32_t sIndex) {
    actorIndexAttachedTo = aIndex;
    solverIndexAttachedTo = sIndex;
    meshRenderer = engine::Ref<engine::MeshRenderer>(GetComponent<engine::MeshRenderer>());
    if (engine::MeshRenderer* r = meshRenderer.Get()) {
        freeColor_ = r->color;
        r->SetEnabled(false);
    }
}

// Changes the colour only: a hidden peg stays hidden. A final peg keeps its attached colour.
void MockPeg::ShowAsTaken(bool taken) {
    if (isAleadyAttachedFinal) return;
    if (engine::MeshRenderer* r = meshRenderer.Get()) r->color = taken ? pegTakenMat : freeColor_;
}

// A right index of -1 means the choice names a single particle, and only the left one is compared.
// Otherwise both ends count: for (12, 10, 14) pegs 10 and 14 show, and peg 12 merely places the
// touch hand.
void MockPeg::CheckIfParticleInFocus(int32_t index, int32_t leftIndex, int32_t rightIndex) {
    const bool named = rightIndex == -1 ? actorIndexAttachedTo == leftIndex
                                        : actorIndexAttachedTo == leftIndex || actorIndexAttachedTo == rightIndex;
    const ClotheslineParticlesStatus* status = ClotheslineParticlesStatus::Instance.Get();
    // The taken test uses the centre of the choice, not this peg's own particle, so both ends get
    // the same answer. With no status object the spot counts as free.
    if (named && !isAleadyAttachedFinal && !(status && status->IsTaken(index))) {
        if (engine::MeshRenderer* r = meshRenderer.Get()) {
            // ShowAsTaken may have left the grey look from an earlier choice, so the colour is put
            // back each time the peg is named.
            r->color = freeColor_;
            r->SetEnabled(true);
        }
        // Raised after the colour is reset, so a listener that calls ShowAsTaken has the last word
        // on the look.
        OnMockPegEnabled.Raise(this);
    }
    if (actorIndexAttachedTo == index)
        if (VESK_COMMON::UIManager* ui = VESK_COMMON::UIManager::Instance.Get())
            ui->ShowTouchHand(transform().position());
}

void MockPeg::ParticleLostFocus() {
    if (isAleadyAttachedFinal) return;
    if (engine::MeshRenderer* r = meshRenderer.Get()) r->SetEnabled(false);
}

// The event has to be raised while the status does not yet count the particle as taken, or the peg
// turns it down and never gets its final look.
void MockPeg::CheckAndSetAttachFinal(int32_t index) {
    const ClotheslineParticlesStatus* status = ClotheslineParticlesStatus::Instance.Get();
    if (isAleadyAttachedFinal || (status && status->IsTaken(index)) || index != actorIndexAttachedTo) return;
    isAleadyAttachedFinal = true;
    if (engine::MeshRenderer* r = meshRenderer.Get()) {
        r->color = pegAttachedMat;
        r->SetEnabled(true);
    }
}

// The event is static, so any peg can make this call for the whole list: with {10, 14} every
// listening peg hears both numbers, and each picks out its own.
void MockPeg::AttachedToClothingFinal(const std::vector<int32_t>& attachedParticleIndexes) {
    for (int32_t i : attachedParticleIndexes) OnAttachedFinal.Raise(i);
}

// The rope moves with the simulation, so a shown peg copies its particle's position every frame.
// Hidden pegs skip the work.
void MockPeg::Update() {
    if (!isShown()) return;
    RopeClothesline* line = RopeClothesline::Instance.Get();
    engine::RopeActor* rope = line ? line->clothesLineRope.Get() : nullptr;
    engine::ParticleSolver* s = rope ? rope->solver() : nullptr;
    if (s && solverIndexAttachedTo >= 0) transform().SetPosition(s->GetPosition(solverIndexAttachedTo));
}

void ClothesPeg::Attach(int32_t ropeParticleIndex) {
    Clothing* clothing = attachedClothing.Get();
    const ClotheslineParticlesStatus* status = ClotheslineParticlesStatus::Instance.Get();
    if (!clothing || hasStitched || (status && status->IsTaken(ropeParticleIndex)) ||
        clothing->IsParticleTooNear(ropeParticleIndex))
        return;
    particleGroup = clothing->GroupOf(clothingAttachCorner);
    hasStitched = true;
    attachedClothesDragger = engine::Ref<ClothesDragger>(gameObject().GetComponentInParent<ClothesDragger>());
    if (ClothesDragger* d = attachedClothesDragger.Get()) d->Attached();
    StitchRope(ropeParticleIndex);
    clothing->AddParticleIndexToUsedList(ropeParticleIndex);
}

// Each call adds a new stitcher component to the line's object, holding one pair: the rope
// particle and the first particle of the corner's group. Both actors and the pair must be in place
// before the data is pushed to the solver.
void ClothesPeg::StitchRope(int32_t ropeParticleIndex) {
    RopeClothesline* line = RopeClothesline::Instance.Get();
    Clothing* clothing = attachedClothing.Get();
    if (!line || !clothing || !particleGroup || particleGroup->particleIndices.empty()) return;
    auto& stitcher = line->gameObject().AddComponent<engine::ParticleStitcher>();
    stitcher.actor1 = engine::Ref<engine::ParticleActor>(line->clothesLineRope.Get());
    stitcher.actor2 = engine::Ref<engine::ParticleActor>(clothing->GetComponent<engine::ParticleActor>());
    stitcher.AddStitch(ropeParticleIndex, particleGroup->particleIndices[0]);
    stitcher.PushDataToSolver();
    engine::Transform* t = &transform();
    // Climbs at most three parents and stops early at the root, so a peg with only two ancestors
    // reports the topmost one.
    for (int up = 0; up < 3 && t->parent(); ++up) t = t->parent();
    OnStitched.Raise(&t->gameObject());
}

/*
 * Builds one rope between two colliders, compares its strain with a limit on each update and cuts
 * it when a wait after overstrain runs out. GenerateRope starts a rope's life; Update then runs
 * CheckStrain, which starts WaitAndCut, and that ends in CutWithOverStrainedRopes and Cut. Events
 * for the goal, the interface and game over lead to Cut directly. Generators are linked through
 * pendingCuts_: one that tears from strain also cuts the others with running waits, while a newly
 * added rope cancels the waits.
 */
#include "game/puller/rope_generator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "game/frame/effects.h"
#include "game/frame/sound_manager.h"
#include "game/puller/goals.h"
#include "game/puller/level_data.h"
#include "game/puller/object_to_pull.h"
#include "game/puller/rope_holder.h"
#include "game/puller/rope_puller.h"

using engine::Vec3;

void RopeGenerator::Awake() {
    solver = engine::Ref<engine::ParticleSolver>(scene().FindObjectOfType<engine::ParticleSolver>());
    onStarted = VESK_COMMON::Action::Bind(this, &RopeGenerator::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &RopeGenerator::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &RopeGenerator::GameOver);
}

void RopeGenerator::OnEnable() {
    VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver);
    GoalTrigger::OnCutRope.Subscribe(engine::Listener<>::Bind(this, &RopeGenerator::Cut));
    InGameUI::OnCutActiveRopes.Subscribe(engine::Listener<>::Bind(this, &RopeGenerator::Cut));
    RopeHolder::OnAddedRope.Subscribe(
        engine::Listener<Vec3, engine::GameObject*>::Bind(this, &RopeGenerator::AddedRope));
}

void RopeGenerator::OnDisable() {
    VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver);
    GoalTrigger::OnCutRope.Unsubscribe(engine::Listener<>::Bind(this, &RopeGenerator::Cut));
    InGameUI::OnCutActiveRopes.Unsubscribe(engine::Listener<>::Bind(this, &RopeGenerator::Cut));
    RopeHolder::OnAddedRope.Unsubscribe(
        engine::Listener<Vec3, engine::GameObject*>::Bind(this, &RopeGenerator::AddedRope));
}

void RopeGenerator::Start() {
    // Holds for the first second, until WaitAndApplyStrainValue sets the level's value; Update may
    // replace it sooner when more than one rope is attached.
    ropeStrainMaxValueBeforeTearing = 50;
    StartCoroutine(WaitAndApplyStrainValue());
}

void RopeGenerator::Update() {
    ObjectToPullManager* registry = ObjectToPullManager::Instance.Get();
    ObjectToPull* object = registry ? registry->currentObjectToPull.Get() : nullptr;
    LevelData* data = LevelData::Instance.Get();
    if (object && data && object->numOfRopesAttached > 1)
        ropeStrainMaxValueBeforeTearing = data->ropeTearValueIfMoreThanOneAttached;
    CheckStrain();
    if (updateThickness && rope) RopeColorThicknessAdjuster();
}

float RopeGenerator::Strain() const {
    engine::RopeActor* r = rope.Get();
    if (!r || !r->isLoaded()) return 0;
    // A rest length of 0 gives strain 0 instead of a division by zero. A rope of rest length 10
    // stretched to 12 gives 1.2.
    const float rest = r->restLength();
    return rest > 0 ? r->CalculateLength() / rest : 0;
}

bool RopeGenerator::HasIntactRope() const {
    const engine::RopeActor* r = rope.Get();
    return r && r->isLoaded() && !ropeCut_;
}

engine::RopeActor* RopeGenerator::GenerateRope(Vec3 pointA, Vec3 pointB, engine::ParticleCollider* start,
                                               engine::ParticleCollider* end) {
    auto& actor = BuildStraight<engine::RopeActor, particles::RopeBlueprint>(pointA, pointB, TubeBuild("rope"));
    rope = engine::Ref<engine::RopeActor>(&actor);
    // Both flags belong to one rope, so the new rope starts uncut and may report a refused tear
    // again.
    ropeCut_ = false;
    refusalReported_ = false;
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->throwRope);
    // RopeHolder::SetUp fetches this cursor from the actor right after the call, and reeling needs
    // it.
    actor.gameObject().AddComponent<engine::RopeCursor>().cursorMu = 0;
    SetRopeFilter(actor, kRopeFilter);
    PinRope(actor, start, end, {0, 0.5f, 0}, {0, -0.5f, 0});
    // Scales the holder's reel speed by distance: points 30 apart give 0.3, which turns a speed of
    // 10 into 3.
    const float d = glm::distance(pointA, pointB) / 100.0f;
    retractMultiple = d > 100 ? 1 : d;
    TraceBuilt(actor);
    return &actor;
}

void RopeGenerator::Cut() {
    engine::RopeActor* r = rope.Get();
    if (!r) return;
    // Set even if the tear below is refused, so HasIntactRope stays false until the next
    // GenerateRope.
    ropeCut_ = true;
    r->ClearPinBatches();
    r->DeactivateAllPins();
    // One tear per physics step: cuts that come between two steps (several waits
    // firing, the goal and game over at once) would otherwise shred the same rope
    // before the solver has even moved it.
    const double step = engine::Engine::Current().time().fixedTime;
    if (r->isLoaded() && !r->elements().empty() && step != lastTearStep_) {
        const bool torn = r->Tear(static_cast<int>(r->elements().size() / 2));
        r->RebuildConstraintsFromElements();
        if (torn) lastTearStep_ = step;
        // The goal cuts on every step once it has counted down; a refusal repeats
        // then on every step, so it is reported once per rope.
        if (torn || !refusalReported_)
            engine::Engine::Current().trace().Emit(
                "rope", {{"action", torn ? "torn" : "tear refused"}, {"owner", gameObject().name()}});
        refusalReported_ = refusalReported_ || !torn;
    }
    // Outside the tear block, so the puller is told even when the rope did not tear in this call.
    if (auto* puller = GetComponent<RopePullerMain>()) puller->Cut();
}

void RopeGenerator::CutWithOverStrainedRopes() {
    engine::RopeActor* r = rope.Get();
    // Read before Cut, which makes HasIntactRope false. When several waits fire for one rope, only
    // the first finds it intact and gives feedback.
    const bool intact = HasIntactRope() && r->activeParticleCount() > 0;
    const Vec3 middle = intact ? r->GetParticlePosition(r->activeParticleCount() / 2) : Vec3(0);
    Cut();
    if (VESK_COMMON::Feedback* feedback = VESK_COMMON::Feedback::Instance.Get(); feedback && intact)
        feedback->Tear(middle);
    // Ropes pulling against each other go over their limits together; the first
    // to tear takes the others that wait to tear with it, so that the one left
    // does not sling the object across the field in the steps between.
    for (RopeGenerator* other : scene().FindObjectsOfType<RopeGenerator>()) {
        if (other == this || !other->HasIntactRope()) continue;
        // Finished waits go first, so what remains shows that this rope is still waiting to tear.
        std::erase_if(other->pendingCuts_, [](const engine::RoutineHandle& h) { return h.Done(); });
        if (other->pendingCuts_.empty()) continue;
        for (const auto& cut : other->pendingCuts_) other->StopCoroutine(cut);
        other->pendingCuts_.clear();
        other->Cut();
    }
}

void RopeGenerator::CheckStrain() {
    std::erase_if(pendingCuts_, [](const engine::RoutineHandle& h) { return h.Done(); });
    if (!rope) return;
    if (Strain() > ropeStrainMaxValueBeforeTearing) {
        // Each update over the limit starts one more wait, so several can run at once; all handles
        // are kept because AddedRope and a tear elsewhere must stop every one.
        cutRopeRoutine = StartCoroutine(WaitAndCut());
        pendingCuts_.push_back(cutRopeRoutine);
    }
}

void RopeGenerator::RopeColorThicknessAdjuster() {
    // t runs from 1 for a rope at its rest length (strain 1) to 0 at the limit,
    // so a slack rope shows the normal colour and full thickness.
    const float limit = ropeStrainMaxValueBeforeTearing;
    const float s = Strain();
    // With limit 3 and strain 2 the span is 2 and t is 0.5. A limit of 1 or less would leave no
    // positive span, so the limit itself serves.
    const float span = limit > 1 ? limit - 1 : limit;
    const float t = std::max(0.0f, (limit - s) / span);
    if (auto* tube = ropeExtrudedRenderer.Get())
        tube->thicknessScale = std::max(ropeThicknessMax * t, ropeThicknessMin);
    const float k = std::clamp(t, 0.0f, 1.0f);
    const engine::Color c{
        tensionColor.r + (normalColor.r - tensionColor.r) * k, tensionColor.g + (normalColor.g - tensionColor.g) * k,
        tensionColor.b + (normalColor.b - tensionColor.b) * k, tensionColor.a + (normalColor.a - tensionColor.a) * k};
    if (engine::RopeActor* r = rope.Get()) engine::ActorMaterial(r->gameObject()).color = c;
}

engine::Routine RopeGenerator::WaitAndCut() {
    LevelData* data = LevelData::Instance.Get();
    // The delay is read once, when the wait starts; without level data it is 1 second.
    co_await engine::WaitForSeconds(data ? data->ropeCutWaitTimeOnStretchedToLimit : 1.0f);
    CutWithOverStrainedRopes();
}

engine::Routine RopeGenerator::WaitAndApplyStrainValue() {
    co_await engine::WaitForSeconds(1);
    updateThickness = true;
    if (LevelData* data = LevelData::Instance.Get()) ropeStrainMaxValueBeforeTearing = data->ropeTearValue;
}

void RopeGenerator::AddedRope(Vec3, engine::GameObject*) {
    // Runs for any holder's new rope. If the strain is still over the limit, CheckStrain starts
    // the wait afresh on the next update.
    for (const auto& cut : pendingCuts_) StopCoroutine(cut);
    pendingCuts_.clear();
}

// Empty, but the level listeners are subscribed as a set of three.
void RopeGenerator::Started() {}
void RopeGenerator::Cleared() {}
void RopeGenerator::GameOver() { Cut(); }

#include "game/rope/rope_generator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/log.h"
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

namespace engine {

// Returns an empty string for valid input and the error text otherwise. Read takes the points
// apart without tests of its own, so whatever passes here must have a form that Read can handle.
std::string Codec<particles::RopeSection>::Check(const nlohmann::json& v, CheckContext&) {
    // Every ring of the rope's tube has a vertex per side: the count sets the cost of drawing it.
    constexpr int64_t kMaxSides = 64;
    // Only JSON integers count as a number of sides: 8 passes, while 8.0 falls through to the list
    // test and is refused.
    if (v.is_number_integer())
        return v.get<int64_t>() >= 3 && v.get<int64_t>() <= kMaxSides ? "" : "a section needs 3 to 64 sides";
    if (!v.is_array() || v.size() < 3 || v.size() > kMaxSides)
        return "expected a number of sides or a list of 3 to 64 [x, y] points";
    for (size_t i = 0; i < v.size(); ++i)
        if (const std::string e = codec::Floats(v[i], 2, 2); !e.empty()) return "section point " + std::to_string(i) + ": " + e;
    return "";
}

void Codec<particles::RopeSection>::Read(const nlohmann::json& v, ResolveContext&, particles::RopeSection& out) {
    if (v.is_number_integer()) {
        out = particles::RopeSection::Circle(v.get<int>());
        return;
    }
    // The target may hold points already, and the loop only appends.
    out.vertices.clear();
    for (const auto& p : v) out.vertices.emplace_back(p[0].get<float>(), p[1].get<float>());
}

}  // namespace engine

namespace {
constexpr uint32_t kRopeFilter = 0xFFFF0001u;  // collides with every category, belongs to category 0
constexpr float kRopeStretchCompliance = 2e-4f;  // metres per newton per link
}  // namespace

// Returns the number of particles to expect and lowers the blueprint's resolution if length times
// resolution exceeds the room left beside the pool. If the room were 400, a 50 m rope at
// resolution 10 would want 500 and get 399 / 50 = 7.98 instead. A short rope still counts as 2,
// one particle for each end.
int RopeGenerator::LimitResolution(particles::RopeBlueprint& blueprint, float length) {
    const int room = kMaxRopeParticles - std::max(blueprint.pooledParticles, 0);
    const double wanted = std::ceil(static_cast<double>(length) * std::max(blueprint.resolution, 0.0f));
    if (!(wanted > room)) return static_cast<int>(std::max(wanted, 2.0));
    // A far tap or a huge resolution would cost every frame; a level never needs more.
    // One particle to spare: the blueprint rounds its count up.
    blueprint.resolution = static_cast<float>(room - 1) / std::max(length, 1e-3f);
    // The cap at 1e15 keeps the cast to an integer defined for a huge or infinite count.
    engine::Log::Info("rope of " + std::to_string(static_cast<long long>(std::min(wanted, 1e15))) + " particles (" +
                      std::to_string(length) + " m) limited to " + std::to_string(room));
    return room;
}

void RopeGenerator::Awake() {
    solver = engine::Ref<engine::ParticleSolver>(scene().FindObjectOfType<engine::ParticleSolver>());
    // The three actions are kept as members so that OnDisable can hand back the same ones that
    // OnEnable registered.
    onStarted = VESK_COMMON::Action::Bind(this, &RopeGenerator::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &RopeGenerator::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &RopeGenerator::GameOver);
}

// The cut and added-rope events are static, so raising one reaches every enabled generator, not
// just the one whose rope is concerned.
void RopeGenerator::OnEnable() {
    VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver);
    GoalTrigger::OnCutRope.Subscribe(engine::Listener<>::Bind(this, &RopeGenerator::Cut));
    InGameUI::OnCutActiveRopes.Subscribe(engine::Listener<>::Bind(this, &RopeGenerator::Cut));
    RopeHolder::OnAddedRope.Subscribe(engine::Listener<Vec3, engine::GameObject*>::Bind(this, &RopeGenerator::AddedRope));
}

// Has to mirror OnEnable; a subscription left behind would still call into a disabled or destroyed
// generator.
void RopeGenerator::OnDisable() {
    VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver);
    GoalTrigger::OnCutRope.Unsubscribe(engine::Listener<>::Bind(this, &RopeGenerator::Cut));
    InGameUI::OnCutActiveRopes.Unsubscribe(engine::Listener<>::Bind(this, &RopeGenerator::Cut));
    RopeHolder::OnAddedRope.Unsubscribe(engine::Listener<Vec3, engine::GameObject*>::Bind(this, &RopeGenerator::AddedRope));
}

void RopeGenerator::Start() {
    // For the first second the rope would have to reach 50 times its rest length to be cut, which
    // gives it time to settle. WaitAndApplyStrainValue then brings in the level's limit.
    ropeStrainMaxValueBeforeTearing = 50;
    StartCoroutine(WaitAndApplyStrainValue());
}

void RopeGenerator::Update() {
    ObjectToPullManager* registry = ObjectToPullManager::Instance.Get();
    ObjectToPull* object = registry ? registry->currentObjectToPull.Get() : nullptr;
    LevelData* data = LevelData::Instance.Get();
    // Written on every frame with two or more ropes attached, so it also wins over the single-rope
    // limit that WaitAndApplyStrainValue sets. It comes before CheckStrain so that the check uses
    // this frame's limit.
    if (object && data && object->numOfRopesAttached > 1)
        ropeStrainMaxValueBeforeTearing = data->ropeTearValueIfMoreThanOneAttached;
    CheckStrain();
    if (updateThickness && rope) RopeColorThicknessAdjuster();
}

// Current length over rest length: 6 m on a rest length of 5 m gives 1.2. A missing or unloaded
// rope gives 0, which stays below any positive limit and so starts no cut.
float RopeGenerator::Strain() const {
    engine::RopeActor* r = rope.Get();
    if (!r || !r->isLoaded()) return 0;
    const float rest = r->restLength();
    return rest > 0 ? r->CalculateLength() / rest : 0;
}

bool RopeGenerator::HasIntactRope() const {
    const engine::RopeActor* r = rope.Get();
    // A cut rope can stay loaded, so the actor alone does not tell; `ropeCut_` does, until
    // GenerateRope clears it.
    return r && r->isLoaded() && !ropeCut_;
}

engine::RopeActor* RopeGenerator::GenerateRope(Vec3 pointA, Vec3 pointB, engine::ParticleCollider* start,
                                               engine::ParticleCollider* end) {
    engine::GameObject& object = scene().CreateObject("rope");
    auto& actor = object.AddComponent<engine::RopeActor>();
    rope = engine::Ref<engine::RopeActor>(&actor);
    ropeCut_ = false;
    refusalReported_ = false;
    auto& line = object.AddComponent<engine::RopeLineRenderer>();
    engine::ActorMaterial(object).color = material;
    if (auto* smoother = object.GetComponent<engine::RopePathSmoother>()) smoother->decimation = 0.1f;
    line.uvScale = {1, 5};
    auto& tube = object.AddComponent<engine::RopeExtrudedRenderer>();
    ropeExtrudedRenderer = engine::Ref<engine::RopeExtrudedRenderer>(&tube);
    tube.section = section;
    tube.thicknessScale = ropeThicknessMax;
    // Drawn only: the thrown rope flies out from the hand, a torn one snaps back into its ends.
    tube.look.revealSeconds = 0.2f;
    tube.look.snapBackSeconds = 0.25f;

    auto blueprint = std::make_shared<particles::RopeBlueprint>();
    blueprint->resolution = blueprintResolution;
    blueprint->thickness = blueprintThickness;
    blueprint->pooledParticles = blueprintPooledParticles;
    // The new rope object stands at the world origin with no parent, so local is world.
    const Vec3 a = object.transform().InverseTransformPoint(pointA);
    const Vec3 b = object.transform().InverseTransformPoint(pointB);
    SetStraightPath(*blueprint, a, b);
    LimitResolution(*blueprint, blueprint->path.Length());
    // A little give lets the pins' offsets, which stretch a freshly thrown rope
    // by a few per cent, settle over a few steps instead of yanking the object.
    actor.rope().stretchCompliance = kRopeStretchCompliance;
    actor.SetBlueprint(blueprint);
    if (engine::ParticleSolver* s = solver.Get()) object.transform().SetParent(&s->transform(), true);

    engine::ActorMaterial(object).color = normalColor;
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->throwRope);
    object.AddComponent<engine::RopeCursor>().cursorMu = 0;
    if (engine::ParticleSolver* s = actor.solver())
        for (int index : actor.solverIndices()) s->SetCollisionFilter(index, kRopeFilter);
    PinRope(actor, start, end, {0, 0.5f, 0}, {0, -0.5f, 0});
    const float d = glm::distance(a, b) / 100.0f;
    retractMultiple = d > 100 ? 1 : d;
    engine::Engine::Current().trace().Emit("rope", {{"action", "built"},
                                                    {"owner", gameObject().name()},
                                                    {"particles", actor.activeParticleCount()},
                                                    {"restLength", actor.isLoaded() ? actor.restLength() : 0.0f}});
    return &actor;
}

// Ties the first active particle to bodyA and the last to bodyB. Old batches are cleared first, so
// a second call replaces the pins instead of adding to them. Does nothing on a rope without active
// particles.
void RopeGenerator::PinRope(engine::RopeActor& rope, engine::ParticleCollider* bodyA, engine::ParticleCollider* bodyB,
                            Vec3 offsetA, Vec3 offsetB) {
    if (!rope.isLoaded() || rope.activeParticleCount() < 1) return;
    rope.ClearPinBatches();
    engine::PinConstraintBatch batch;
    // With an infinite threshold the pins do not give way under load; letting go is left to Cut.
    const float never = std::numeric_limits<float>::infinity();
    const engine::Quat identity(1, 0, 0, 0);
    batch.AddConstraint(rope.solverIndices()[0], bodyA, offsetA, identity, 0, 999, never);
    batch.AddConstraint(rope.solverIndices()[static_cast<size_t>(rope.activeParticleCount() - 1)], bodyB, offsetB,
                        identity, 0, 999, never);
    batch.activeConstraintCount = 2;
    rope.AddPinBatch(batch);
}

void SetStraightPath(particles::RopeBlueprint& blueprint, Vec3 a, Vec3 b) {
    blueprint.path.Clear();
    // Tangents are a quarter of the way and point along the line, so the curve stays straight.
    // From (0,0,0) to (8,0,0) t is (2,0,0), which puts the handles at x = 2 and x = 6.
    const Vec3 t = (b - a) * 0.25f;
    auto point = [&](const char* name, Vec3 position) {
        particles::ControlPoint p;
        p.name = name;
        p.position = position;
        p.inTangent = -t;
        p.outTangent = t;
        p.normal = {0, 1, 0};
        p.mass = 0.1f;
        p.rotationalMass = 0.1f;
        p.thickness = 1;
        p.filter = 1;
        p.color = {1, 1, 1, 1};
        return p;
    };
    blueprint.path.AddControlPoint(point("A", a));
    blueprint.path.AddControlPoint(point("B", b));
    // GenerateRope reads the path's length right after this call, so the new points are flushed
    // here.
    blueprint.path.Flush();
}

engine::ParticleSolver& CreateRopeSolver(engine::Scene& scene, int32_t substeps, engine::Vec3 gravity, float damping) {
    engine::GameObject& object = scene.CreateObject("solver");
    auto& s = object.AddComponent<engine::ParticleSolver>();
    auto& updater = object.AddComponent<engine::SolverUpdater>();
    updater.substeps = substeps;
    s.gravity = gravity;
    s.particleCollisions = false;
    s.distanceIterations = 8;
    s.pinIterations = 4;
    s.sleepThreshold = 0.001f;
    s.damping = damping;
    // Comes after the settings above because it passes them on to the solver.
    s.PushSolverParameters();
    updater.AddSolver(s);
    return s;
}

// Replaces the solver that Awake may have found in the scene; ropes built afterwards go under the
// new one.
void RopeGenerator::CreateSolver() {
    solver = engine::Ref<engine::ParticleSolver>(&CreateRopeSolver(scene(), solverSubsteps, solverGravity, 0.1f));
}

void RopeGenerator::Cut() {
    engine::RopeActor* r = rope.Get();
    if (!r) return;
    // Set before the tear is tried, so HasIntactRope turns false even if the tear is skipped or
    // refused.
    ropeCut_ = true;
    r->ClearPinBatches();
    r->DeactivateAllPins();
    // One tear per physics step: cuts that come between two steps (several waits
    // firing, the goal and game over at once) would otherwise shred the same rope
    // before the solver has even moved it.
    const double step = engine::Engine::Current().time().fixedTime;
    if (r->isLoaded() && !r->elements().empty() && step != lastTearStep_) {
        // Tears at the middle element, such as index 4 of 9. The rebuild then brings the
        // constraints in line with the elements.
        const bool torn = r->Tear(static_cast<int>(r->elements().size() / 2));
        r->RebuildConstraintsFromElements();
        // Only a tear that worked uses up the step; after a refusal another call in the same step
        // may try again.
        if (torn) lastTearStep_ = step;
        // The goal cuts on every step once it has counted down; a refusal repeats
        // then on every step, so it is reported once per rope.
        if (torn || !refusalReported_)
            engine::Engine::Current().trace().Emit("rope", {{"action", torn ? "torn" : "tear refused"},
                                                            {"owner", gameObject().name()}});
        refusalReported_ = refusalReported_ || !torn;
    }
    // The puller is told on every call that finds a rope, whether or not it tore this time.
    if (auto* puller = GetComponent<RopePullerMain>()) puller->Cut();
}

void RopeGenerator::CutWithOverStrainedRopes() {
    engine::RopeActor* r = rope.Get();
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
        std::erase_if(other->pendingCuts_, [](const engine::RoutineHandle& h) { return h.Done(); });
        if (other->pendingCuts_.empty()) continue;
        for (const auto& cut : other->pendingCuts_) other->StopCoroutine(cut);
        other->pendingCuts_.clear();
        other->Cut();
    }
}

// Each frame over the limit starts a wait of its own, and the strain is not looked at again when a
// wait ends. A single frame over the limit is therefore enough to cut a rope that has slackened
// since, unless AddedRope or another rope's cut stops the wait.
void RopeGenerator::CheckStrain() {
    std::erase_if(pendingCuts_, [](const engine::RoutineHandle& h) { return h.Done(); });
    if (!rope) return;
    if (Strain() > ropeStrainMaxValueBeforeTearing) {
        cutRopeRoutine = StartCoroutine(WaitAndCut());
        pendingCuts_.push_back(cutRopeRoutine);
    }
}

void RopeGenerator::RopeColorThicknessAdjuster() {
    // t runs from 1 for a rope at its rest length (strain 1) to 0 at the limit,
    // so a slack rope shows the normal colour and full thickness.
    const float limit = ropeStrainMaxValueBeforeTearing;
    const float s = Strain();
    // A limit of 1 or less would make the span zero or negative, so the limit itself is the
    // divisor then. With limit 1.5 and strain 1.2 the span is 0.5 and t is 0.6: thickness is 60
    // per cent of the maximum, if that is above the minimum, and the colour is 60 per cent normal.
    const float span = limit > 1 ? limit - 1 : limit;
    const float t = std::max(0.0f, (limit - s) / span);
    if (auto* tube = ropeExtrudedRenderer.Get()) tube->thicknessScale = std::max(ropeThicknessMax * t, ropeThicknessMin);
    // Below rest length t goes above 1, for example 1.2 at strain 0.9 and limit 1.5. The colour
    // mix needs the clamp to stay between its two ends.
    const float k = std::clamp(t, 0.0f, 1.0f);
    const engine::Color c{tensionColor.r + (normalColor.r - tensionColor.r) * k,
                          tensionColor.g + (normalColor.g - tensionColor.g) * k,
                          tensionColor.b + (normalColor.b - tensionColor.b) * k,
                          tensionColor.a + (normalColor.a - tensionColor.a) * k};
    if (engine::RopeActor* r = rope.Get()) engine::ActorMaterial(r->gameObject()).color = c;
}

engine::Routine RopeGenerator::WaitAndCut() {
    LevelData* data = LevelData::Instance.Get();
    // The delay is read when the wait starts; without level data it is one second.
    co_await engine::WaitForSeconds(data ? data->ropeCutWaitTimeOnStretchedToLimit : 1.0f);
    CutWithOverStrainedRopes();
}

engine::Routine RopeGenerator::WaitAndApplyStrainValue() {
    co_await engine::WaitForSeconds(1);
    // Colour and thickness stay untouched until now, since measured against the starting limit of
    // 50 they would hardly change. Without level data that limit remains.
    updateThickness = true;
    if (LevelData* data = LevelData::Instance.Get()) ropeStrainMaxValueBeforeTearing = data->ropeTearValue;
}

// A further rope can take over part of the load, so all waiting cuts are dropped. A rope still
// over its limit gets a new wait on its next Update, with the full delay.
void RopeGenerator::AddedRope(Vec3, engine::GameObject*) {
    for (const auto& cut : pendingCuts_) StopCoroutine(cut);
    pendingCuts_.clear();
}

void RopeGenerator::Started() {}
void RopeGenerator::Cleared() {}
void RopeGenerator::GameOver() { Cut(); }

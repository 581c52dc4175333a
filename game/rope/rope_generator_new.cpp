/*
 * Builds ropes and rods for the wall-rope levels and tears them on request. A build makes the
 * object with its renderers, loads a straight blueprint, parents it to the solver, then sets the
 * filter and the pins. Ropes to a soft body are pinned at the wall end only and stitched to a body
 * particle at the other; those between two objects are pinned at both ends. The `rope` and
 * `ropeExtrudedRenderer` fields refer to the newest build, and the stitching, strain and colour
 * code reads them, so they must be set first. Tearing works on the actor passed in instead.
 */
#include "game/rope/rope_generator_new.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "game/puller/level_data.h"
#include "game/rope/tap_ropes.h"

using engine::Vec3;

namespace {

constexpr uint32_t kWallRopeFilter = 0xFFFF0001u;     // every category in the mask, category 0
// The upper 16 bits are the mask and the lower 16 the category: 0x0400 is 1 << 10, hence category
// 10, while 0x0001 above is category 0.
constexpr uint32_t kBetweenObjectsFilter = 0xFFFF0400u;  // every category in the mask, category 10
constexpr float kRopeStretchCompliance = 2e-4f;          // the small give of every rope of the game
// Starting distance of the nearest-particle search; a particle this far away or farther is not
// picked.
constexpr float kFarAway = 100000;

// The rope object as every wall rope has it: a RopeActor with a line and a tube renderer, the
// material, the path smoother's decimation and the line's UV scale.
engine::RopeActor& MakeRopeObject(engine::Scene& scene, engine::Color material, const particles::RopeSection& section,
                                  float thicknessMax, engine::Ref<engine::RopeExtrudedRenderer>& tubeOut) {
    engine::GameObject& object = scene.CreateObject("rope");
    auto& actor = object.AddComponent<engine::RopeActor>();
    auto& line = object.AddComponent<engine::RopeLineRenderer>();
    engine::ActorMaterial(object).color = material;
    // The smoother is looked up, not added, so this setting is skipped when the object has none.
    if (auto* smoother = object.GetComponent<engine::RopePathSmoother>()) smoother->decimation = 0.1f;
    line.uvScale = {1, 5};
    auto& tube = object.AddComponent<engine::RopeExtrudedRenderer>();
    // Overwrites the generator's reference, so later thickness changes reach the newest rope's
    // tube and leave earlier ones as they are.
    tubeOut = engine::Ref<engine::RopeExtrudedRenderer>(&tube);
    tube.section = section;
    tube.thicknessScale = thicknessMax;
    return actor;
}

// Takes the base actor type so that ropes and rods can share it; does nothing while the actor has
// no solver.
void SetFilter(engine::ParticleActor& actor, uint32_t filter) {
    if (engine::ParticleSolver* s = actor.solver())
        for (int index : actor.solverIndices()) s->SetCollisionFilter(index, filter);
}

void Trace(const char* action, nlohmann::json fields) {
    fields["action"] = action;
    engine::Engine::Current().trace().Emit("wallRope", std::move(fields));
}

// Lets go of the pins and tears at the middle element of the list as it stands.
void TearInTheMiddle(engine::RopeActor& rope) {
    // The pins go first, before the loaded check, so the ends are let go even when there is no
    // element to tear or the tear is refused.
    rope.ClearPinBatches();
    rope.DeactivateAllPins();
    if (!rope.isLoaded() || rope.elements().empty()) return;
    // Integer division picks the upper middle: 9 elements give index 4, 8 also give 4, and a
    // single element gives 0. The index counts list entries, so on a rope torn before it need not
    // be the middle of its length.
    const int element = static_cast<int>(rope.elements().size() / 2);
    const bool torn = rope.Tear(element);
    // Runs whether or not the tear succeeded, so the constraints match the element list in both
    // cases.
    rope.RebuildConstraintsFromElements();
    Trace(torn ? "torn" : "tear refused", {{"rope", rope.gameObject().name()}, {"element", element}});
}

}  // namespace

// ---- RopeGeneratorNew ----

void RopeGeneratorNew::Awake() {
    Instance = engine::Ref<RopeGeneratorNew>(this);
    // The actions are bound once and kept in fields, so OnEnable and OnDisable hand over the same
    // ones.
    onStarted = VESK_COMMON::Action::Bind(this, &RopeGeneratorNew::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &RopeGeneratorNew::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &RopeGeneratorNew::GameOver);
}

void RopeGeneratorNew::OnEnable() { VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver); }

void RopeGeneratorNew::OnDisable() { VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver); }

// Linear search over the body's first group only. The comparison is strict, so of two equally near
// particles the first listed wins. Callers test for a negative result, so the fallback 0 counts as
// a valid particle, while -1 stops the build.
int RopeGeneratorNew::NearestBodyParticle(const engine::ParticleActor& body, Vec3 point) {
    if (!body.isLoaded() || body.groups().empty()) return -1;
    int best = 0;
    float bestDistance = kFarAway;
    for (int index : body.groups().front().particleIndices) {
        const float d = glm::distance(point, body.GetParticlePosition(index));
        if (d < bestDistance) {
            bestDistance = d;
            best = index;
        }
    }
    return best;
}

engine::RopeActor* RopeGeneratorNew::GenerateRope(Vec3 pointA, Vec3, engine::ParticleCollider* start,
                                                  engine::ParticleCollider*, engine::GameObject* cloth) {
    engine::ParticleActor* body = cloth ? cloth->GetComponent<engine::ParticleActor>() : nullptr;
    // The particle is chosen before any object is created, so a refused build leaves nothing in
    // the scene and does not touch `rope`.
    const int chosen = body ? NearestBodyParticle(*body, pointA) : -1;
    if (chosen < 0) return nullptr;  // no body particles to stitch to: no rope, and no message
    engine::RopeActor& actor = MakeRopeObject(scene(), material, section, ropeThicknessMax, ropeExtrudedRenderer);
    rope = engine::Ref<engine::RopeActor>(&actor);
    engine::GameObject& object = actor.gameObject();
    auto blueprint = std::make_shared<particles::RopeBlueprint>();
    blueprint->resolution = blueprintResolution;
    blueprint->thickness = blueprintThickness;
    blueprint->pooledParticles = blueprintPooledParticles;
    // The new rope object stands at the world origin with no parent, so local is world.
    const Vec3 a = object.transform().InverseTransformPoint(pointA);
    // The path ends exactly at the chosen particle, so the rope's last particle starts where
    // StitchRope will join it.
    const Vec3 b = object.transform().InverseTransformPoint(body->GetParticlePosition(chosen));
    SetStraightPath(*blueprint, a, b);
    RopeGenerator::LimitResolution(*blueprint, blueprint->path.Length());
    // Set before SetBlueprint so that the value is in place when the rope loads; rods from
    // RodGenerator are not given it.
    actor.rope().stretchCompliance = kRopeStretchCompliance;
    actor.SetBlueprint(blueprint);
    // Awake makes no solver in this class, so `solver` has to be filled by CreateSolver or from
    // outside before a build; otherwise the rope stays unparented.
    if (engine::ParticleSolver* s = solver.Get()) object.transform().SetParent(&s->transform(), true);
    // Replaces the `material` colour given in MakeRopeObject, so the rope starts in its relaxed
    // colour.
    engine::ActorMaterial(object).color = normalColor;
    object.AddComponent<engine::RopeCursor>().cursorMu = 0;
    SetFilter(actor, kWallRopeFilter);
    PinRopeToWall(actor, start, {0, 0.5f, 0});
    // Relies on `rope` having been set above and on the loaded blueprint, since it reads the actor
    // from that field and needs its particle count.
    StitchRope(cloth, chosen);
    // Rope shortens the actor through the RopeCursor added above. Ropes between two objects get
    // neither component, so this class leaves their length alone.
    object.AddComponent<Rope>();
    Trace("built", {{"rope", object.name()},
                    {"wall", start ? start->gameObject().name() : ""},
                    {"bodyParticle", chosen},
                    {"particles", actor.activeParticleCount()},
                    {"restLength", actor.isLoaded() ? actor.restLength() : 0.0f}});
    return &actor;
}

// Unlike GenerateRope, this needs no soft body and has no refusal path: it returns an actor even
// when a collider is null, and the trace then shows an empty name.
engine::RopeActor* RopeGeneratorNew::GenerateRopeBtwObjects(Vec3 pointA, Vec3 pointB, engine::ParticleCollider* start,
                                                            engine::ParticleCollider* end) {
    engine::RopeActor& actor = MakeRopeObject(scene(), material, section, ropeThicknessMax, ropeExtrudedRenderer);
    rope = engine::Ref<engine::RopeActor>(&actor);
    engine::GameObject& object = actor.gameObject();
    auto blueprint = std::make_shared<particles::RopeBlueprint>();
    blueprint->resolution = blueprintResolution;
    blueprint->thickness = blueprintThickness;
    blueprint->pooledParticles = blueprintPooledParticles;
    SetStraightPath(*blueprint, object.transform().InverseTransformPoint(pointA),
                    object.transform().InverseTransformPoint(pointB));
    RopeGenerator::LimitResolution(*blueprint, blueprint->path.Length());
    actor.rope().stretchCompliance = kRopeStretchCompliance;
    actor.SetBlueprint(blueprint);
    if (engine::ParticleSolver* s = solver.Get()) object.transform().SetParent(&s->transform(), true);
    engine::ActorMaterial(object).color = normalColor;
    SetFilter(actor, kBetweenObjectsFilter);
    // Overrides the 0.1 decimation from MakeRopeObject with the settings used for ropes between
    // objects.
    if (auto* smoother = object.GetComponent<engine::RopePathSmoother>()) {
        smoother->decimation = 1;
        smoother->smoothing = 3;
        smoother->twist = 0;
    }
    PinRope(actor, start, end, {0, 0.5f, 0}, {0, -0.5f, 0});
    Trace("built", {{"rope", object.name()},
                    {"wall", start ? start->gameObject().name() : ""},
                    {"to", end ? end->gameObject().name() : ""},
                    {"particles", actor.activeParticleCount()},
                    {"restLength", actor.isLoaded() ? actor.restLength() : 0.0f}});
    return &actor;
}

// A null rope is ignored. The generator's own `rope` field is not cleared, and the caller looks
// after its own list.
void RopeGeneratorNew::Cut(engine::RopeActor* ropeToCut) {
    if (ropeToCut) TearInTheMiddle(*ropeToCut);
}

// Pins only the first particle, leaving the far end free for the stitch. Older batches are cleared
// first, so calling it again replaces the pin instead of adding a second one.
void RopeGeneratorNew::PinRopeToWall(engine::RopeActor& r, engine::ParticleCollider* bodyA, Vec3 offsetA) {
    if (!r.isLoaded() || r.activeParticleCount() < 1) return;
    r.ClearPinBatches();
    engine::PinConstraintBatch batch;
    batch.AddConstraint(r.solverIndices()[0], bodyA, offsetA, engine::Quat(1, 0, 0, 0), 0, 999,
                        std::numeric_limits<float>::infinity());
    // Has to equal the number of constraints added to the batch, here one.
    batch.activeConstraintCount = 1;
    r.AddPinBatch(batch);
}

void RopeGeneratorNew::PinRope(engine::RopeActor& r, engine::ParticleCollider* bodyA, engine::ParticleCollider* bodyB,
                               Vec3 offsetA, Vec3 offsetB) {
    RopeGenerator::PinRope(r, bodyA, bodyB, offsetA, offsetB);
}

// Joins the last particle of the newest rope to one particle of the body. The stitcher component
// is added to the generator's object, not to the rope's.
void RopeGeneratorNew::StitchRope(engine::GameObject* sofybody, int softbodyIndex) {
    engine::RopeActor* r = rope.Get();
    engine::ParticleActor* body = sofybody ? sofybody->GetComponent<engine::ParticleActor>() : nullptr;
    if (!r || !body || !r->isLoaded()) return;
    auto& stitcher = gameObject().AddComponent<engine::ParticleStitcher>();
    stitcher.actor1 = engine::Ref<engine::ParticleActor>(r);
    stitcher.actor2 = engine::Ref<engine::ParticleActor>(body);
    // Particle indices start at 0, so a rope with 12 active particles is stitched at index 11, the
    // end opposite the wall pin.
    stitcher.AddStitch(r->activeParticleCount() - 1, softbodyIndex);
    // Comes last, because the stitch pair must be in the stitcher before its data goes to the
    // solver.
    stitcher.PushDataToSolver();
}

void RopeGeneratorNew::CreateSolver() {
    solver = engine::Ref<engine::ParticleSolver>(&CreateRopeSolver(scene(), solverSubsteps, solverGravity, 0.1f));
}

// Strain is the current length over the rest length. With the default limit of 1.75, a rope with
// rest length 4 passes the limit once it is longer than 7. The check for a positive rest length
// keeps the division valid.
void RopeGeneratorNew::CheckStrain() {
    engine::RopeActor* r = rope.Get();
    if (!r || !r->isLoaded() || r->restLength() <= 0) return;
    if (r->CalculateLength() / r->restLength() > ropeStrainMaxValueBeforeTearing)
        cutRopeRoutine = StartCoroutine(WaitAndCut());
}

// Turns strain into a factor t that falls as the rope stretches and is 0 at the limit or beyond.
// With a limit of 1.75, an unstretched rope at strain 1 gives 0.75 / 1.75, about 0.43, so it shows
// 43% of the way from tensionColor to normalColor; full normalColor would need a length of 0.
void RopeGeneratorNew::RopeColorThicknessAdjuster() {
    engine::RopeActor* r = rope.Get();
    if (!r || !r->isLoaded() || r->restLength() <= 0) return;
    const float limit = ropeStrainMaxValueBeforeTearing;
    const float t = std::max(0.0f, (limit - r->CalculateLength() / r->restLength()) / limit);
    // The lower bound keeps the tube at ropeThicknessMin near the limit, where t would shrink it
    // to nothing.
    if (auto* tube = ropeExtrudedRenderer.Get()) tube->thicknessScale = std::max(ropeThicknessMax * t, ropeThicknessMin);
    const float k = std::clamp(t, 0.0f, 1.0f);
    engine::ActorMaterial(r->gameObject()).color = {tensionColor.r + (normalColor.r - tensionColor.r) * k,
                                                    tensionColor.g + (normalColor.g - tensionColor.g) * k,
                                                    tensionColor.b + (normalColor.b - tensionColor.b) * k,
                                                    tensionColor.a + (normalColor.a - tensionColor.a) * k};
}

engine::Routine RopeGeneratorNew::WaitAndCut() {
    // Wall ropes are never cut by strain: the wait ends without a cut.
    LevelData* data = LevelData::Instance.Get();
    // Waits one second when the level has no LevelData.
    co_await engine::WaitForSeconds(data ? data->ropeCutWaitTimeOnStretchedToLimit : 1.0f);
}

// Ends the wait that CheckStrain stored last; both parameters are ignored.
void RopeGeneratorNew::AddedRope(Vec3, engine::GameObject*) {
    StopCoroutine(cutRopeRoutine);
}

// Level events need no work here; the three handlers exist so that the bound actions have a
// target.
void RopeGeneratorNew::Started() {}
void RopeGeneratorNew::Cleared() {}
void RopeGeneratorNew::GameOver() {}

// ---- RodGenerator ----

void RodGenerator::Awake() {
    Instance = engine::Ref<RodGenerator>(this);
    onStarted = VESK_COMMON::Action::Bind(this, &RodGenerator::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &RodGenerator::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &RodGenerator::GameOver);
}

void RodGenerator::OnEnable() { VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver); }

void RodGenerator::OnDisable() { VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver); }

// Common part of both rod builders: everything up to the filter, pins and stitch, which the
// callers add. Unlike the ropes, rods get no pooled particles and no stretch compliance.
// `keepShape` selects the smoother settings of rods between two objects.
engine::RodActor* RodGenerator::Build(Vec3 a, Vec3 b, bool keepShape) {
    engine::GameObject& object = scene().CreateObject("rod");
    auto& actor = object.AddComponent<engine::RodActor>();
    rope = engine::Ref<engine::RodActor>(&actor);
    auto& line = object.AddComponent<engine::RopeLineRenderer>();
    engine::ActorMaterial(object).color = material;
    auto* smoother = object.GetComponent<engine::RopePathSmoother>();
    if (smoother) smoother->decimation = 0.1f;
    line.uvScale = {1, 5};
    auto& tube = object.AddComponent<engine::RopeExtrudedRenderer>();
    ropeExtrudedRenderer = engine::Ref<engine::RopeExtrudedRenderer>(&tube);
    tube.section = section;
    tube.thicknessScale = ropeThicknessMax;
    auto blueprint = std::make_shared<particles::RodBlueprint>();
    blueprint->resolution = blueprintResolution;
    blueprint->thickness = blueprintThickness;
    SetStraightPath(*blueprint, object.transform().InverseTransformPoint(a), object.transform().InverseTransformPoint(b));
    RopeGenerator::LimitResolution(*blueprint, blueprint->path.Length());
    actor.SetBlueprint(blueprint);
    if (engine::ParticleSolver* s = solver.Get()) object.transform().SetParent(&s->transform(), true);
    engine::ActorMaterial(object).color = normalColor;
    // Drops the 0.1 decimation set above to 0 for these rods; a rod to a soft body keeps 0.1.
    if (keepShape && smoother) {
        smoother->decimation = 0;
        smoother->smoothing = 2;
        smoother->twist = 0;
    }
    return &actor;
}

namespace {
// Pins the first particle to `a` and, when `both` is set, the last to `b`; otherwise `b` is not
// read, so GenerateRope can pass null. The early return guards the index lookups against an
// unloaded or empty rod.
void PinRodEnds(engine::RodActor& rod, engine::ParticleCollider* a, engine::ParticleCollider* b, bool both) {
    if (!rod.isLoaded() || rod.activeParticleCount() < 1) return;
    rod.ClearPinBatches();
    engine::PinConstraintBatch batch;
    const float never = std::numeric_limits<float>::infinity();
    batch.AddConstraint(rod.solverIndices()[0], a, {0, 0.5f, 0}, engine::Quat(1, 0, 0, 0), 0, 999, never);
    if (both)
        batch.AddConstraint(rod.solverIndices()[static_cast<size_t>(rod.activeParticleCount() - 1)], b, {0, -0.5f, 0},
                            engine::Quat(1, 0, 0, 0), 0, 999, never);
    // Must follow the same condition as the second AddConstraint, so that the count matches the
    // batch.
    batch.activeConstraintCount = both ? 2 : 1;
    rod.AddPinBatch(batch);
}
}  // namespace

// Follows the steps of RopeGeneratorNew::GenerateRope: refuse before creating anything, build,
// filter, pin the wall end, stitch the other.
engine::RodActor* RodGenerator::GenerateRope(Vec3 pointA, Vec3, engine::ParticleCollider* start,
                                             engine::ParticleCollider*, engine::GameObject* cloth) {
    engine::ParticleActor* body = cloth ? cloth->GetComponent<engine::ParticleActor>() : nullptr;
    const int chosen = body ? RopeGeneratorNew::NearestBodyParticle(*body, pointA) : -1;
    if (chosen < 0) return nullptr;
    engine::RodActor* rod = Build(pointA, body->GetParticlePosition(chosen), false);
    rod->gameObject().AddComponent<engine::RopeCursor>().cursorMu = 0;
    SetFilter(*rod, kWallRopeFilter);
    PinRodEnds(*rod, start, nullptr, false);
    // The stitch needs the index of the last particle, so an unloaded rod gets no stitcher, yet it
    // is still returned.
    if (rod->isLoaded()) {
        auto& stitcher = gameObject().AddComponent<engine::ParticleStitcher>();
        stitcher.actor1 = engine::Ref<engine::ParticleActor>(rod);
        stitcher.actor2 = engine::Ref<engine::ParticleActor>(body);
        stitcher.AddStitch(rod->activeParticleCount() - 1, chosen);
        stitcher.PushDataToSolver();
    }
    rod->gameObject().AddComponent<Rope>();
    return rod;
}

engine::RodActor* RodGenerator::GenerateRopeBtwObjects(Vec3 pointA, Vec3 pointB, engine::ParticleCollider* start,
                                                       engine::ParticleCollider* end) {
    engine::RodActor* rod = Build(pointA, pointB, true);
    SetFilter(*rod, kBetweenObjectsFilter);
    PinRodEnds(*rod, start, end, true);
    return rod;
}

void RodGenerator::Cut(engine::RopeActor* ropeToCut) {
    if (ropeToCut) TearInTheMiddle(*ropeToCut);
}

void RodGenerator::Started() {}
void RodGenerator::Cleared() {}
void RodGenerator::GameOver() {}

/*
 * Builds ropes and rods for wall taps and for pairs of colliders, and tears ropes at their middle.
 * A build towards a soft body first picks the nearest body particle, lays a straight rope to it,
 * pins the wall end and stitches the other end to that particle. A build between two colliders
 * pins both ends and needs no particle. Both generators share the tearing and stitching helpers,
 * and each keeps only its latest build in its rope field, so callers hold on to the returned
 * pointer for later cuts.
 */
#include "game/rope/rope_generator_new.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "game/frame/sound_manager.h"
#include "game/rope/tap_ropes.h"

using engine::Vec3;

namespace {

constexpr float kFarAway = 100000;

void Trace(const char* action, nlohmann::json fields) {
    // The fields come in by value, so adding the action leaves the caller's object alone; an
    // "action" key already among them would be overwritten.
    fields["action"] = action;
    engine::Engine::Current().trace().Emit("wallRope", std::move(fields));
}

// Lets go of the pins and tears at the middle element of the list as it stands.
void TearInTheMiddle(engine::RopeActor& rope) {
    // The pins go first, so a rope that is not loaded or has no elements is still released before
    // the early return, though it is neither torn nor traced.
    rope.ClearPinBatches();
    rope.DeactivateAllPins();
    if (!rope.isLoaded() || rope.elements().empty()) return;
    // Integer division picks the upper middle of an even count: 10 elements give index 5, 9 give
    // 4, and a single one gives 0, so the index is always in range.
    const int element = static_cast<int>(rope.elements().size() / 2);
    const bool torn = rope.Tear(element);
    rope.RebuildConstraintsFromElements();
    Trace(torn ? "torn" : "tear refused", {{"rope", rope.gameObject().name()}, {"element", element}});
}

// Stitches the last active particle of a loaded `rope` to particle `bodyIndex` of `body`,
// through a stitcher on `holder`.
void StitchToBody(engine::GameObject& holder, engine::ParticleActor& rope, engine::ParticleActor& body, int bodyIndex) {
    if (!rope.isLoaded()) return;
    auto& stitcher = holder.AddComponent<engine::ParticleStitcher>();
    stitcher.actor1 = engine::Ref<engine::ParticleActor>(&rope);
    stitcher.actor2 = engine::Ref<engine::ParticleActor>(&body);
    // Actor indices start at 0, so a rope of 20 active particles is stitched by particle 19. The
    // stitch is added before the push so that the pushed data includes it.
    stitcher.AddStitch(rope.activeParticleCount() - 1, bodyIndex);
    stitcher.PushDataToSolver();
}

}  // namespace

// ---- RopeGeneratorNew ----

void RopeGeneratorNew::Awake() {
    Instance = engine::Ref<RopeGeneratorNew>(this);
    // OnEnable and OnDisable hand over these same three actions, so they have to be bound before
    // the first of those calls.
    onStarted = VESK_COMMON::Action::Bind(this, &RopeGeneratorNew::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &RopeGeneratorNew::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &RopeGeneratorNew::GameOver);
}

void RopeGeneratorNew::OnEnable() { VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver); }

void RopeGeneratorNew::OnDisable() { VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver); }

int RopeGeneratorNew::NearestBodyParticle(const engine::ParticleActor& body, Vec3 point) {
    if (!body.isLoaded() || body.groups().empty()) return -1;
    int best = 0;
    float bestDistance = kFarAway;
    // Only the first group is searched. The strict comparison keeps the earlier particle on a tie:
    // distances 3, 1.5 and 1.5 choose the second one.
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
    const int chosen = body ? NearestBodyParticle(*body, pointA) : -1;
    if (chosen < 0) return nullptr;  // no body particles to stitch to: no rope, and no message
    // The rope ends at the chosen particle's present position, so its last particle starts out
    // where the stitch will hold it.
    auto& actor = BuildStraight<engine::RopeActor, particles::RopeBlueprint>(pointA, body->GetParticlePosition(chosen),
                                                                             TubeBuild("rope"));
    // Must be set before StitchRope, which takes the rope from this field and not from a
    // parameter.
    rope = engine::Ref<engine::RopeActor>(&actor);
    engine::GameObject& object = actor.gameObject();
    object.AddComponent<engine::RopeCursor>().cursorMu = 0;
    SetRopeFilter(actor, kRopeFilter);
    PinRopeToWall(actor, start, {0, 0.5f, 0});
    StitchRope(cloth, chosen);
    // Rope looks up the RopeCursor in its Start and shortens nothing without one, which is why the
    // cursor is added above.
    object.AddComponent<Rope>();
    Trace("built", {{"rope", object.name()},
                    {"wall", start ? start->gameObject().name() : ""},
                    {"bodyParticle", chosen},
                    {"particles", actor.activeParticleCount()},
                    {"restLength", actor.isLoaded() ? actor.restLength() : 0.0f}});
    // A thrown rope sounds where it is built, as the pullers' ropes do.
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->throwRope);
    return &actor;
}

// Gives the rope neither a RopeCursor nor a Rope component, so it is not reeled in and keeps its
// built length. There is no search that can fail here, so the result is never null.
engine::RopeActor* RopeGeneratorNew::GenerateRopeBtwObjects(Vec3 pointA, Vec3 pointB, engine::ParticleCollider* start,
                                                            engine::ParticleCollider* end) {
    auto& actor = BuildStraight<engine::RopeActor, particles::RopeBlueprint>(pointA, pointB, TubeBuild("rope"));
    rope = engine::Ref<engine::RopeActor>(&actor);
    engine::GameObject& object = actor.gameObject();
    SetRopeFilter(actor, kBetweenObjectsFilter);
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
    // A thrown rope sounds where it is built, as the pullers' ropes do.
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->throwRope);
    return &actor;
}

// Accepts null, so a caller may pass on a reference whose rope is already gone. The rope field is
// not cleared.
void RopeGeneratorNew::Cut(engine::RopeActor* ropeToCut) {
    if (ropeToCut) TearInTheMiddle(*ropeToCut);
}

void RopeGeneratorNew::StitchRope(engine::GameObject* sofybody, int softbodyIndex) {
    engine::RopeActor* r = rope.Get();
    engine::ParticleActor* body = sofybody ? sofybody->GetComponent<engine::ParticleActor>() : nullptr;
    // The stitcher sits on the generator's object, not on the rope's, and every successful call
    // adds another one. A missing rope or body makes the call do nothing.
    if (r && body) StitchToBody(gameObject(), *r, *body, softbodyIndex);
}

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

// Shared by both public builders: lays the rod and records it in the rope field, leaving filter,
// pins and stitches to the caller. With keepShape the smoother, if there is one, gets its own
// settings; otherwise it stays as TubeBuild set it up.
engine::RodActor* RodGenerator::Build(Vec3 a, Vec3 b, bool keepShape) {
    BuildSettings how = TubeBuild("rod");
    // A rod keeps its blueprint's own pool and has no give.
    how.pooled = false;
    how.give = false;
    auto& actor = BuildStraight<engine::RodActor, particles::RodBlueprint>(a, b, how);
    rope = engine::Ref<engine::RodActor>(&actor);
    auto* smoother = actor.gameObject().GetComponent<engine::RopePathSmoother>();
    if (keepShape && smoother) {
        smoother->decimation = 0;
        smoother->smoothing = 2;
        smoother->twist = 0;
    }
    return &actor;
}

engine::RodActor* RodGenerator::GenerateRope(Vec3 pointA, Vec3, engine::ParticleCollider* start,
                                             engine::ParticleCollider*, engine::GameObject* cloth) {
    engine::ParticleActor* body = cloth ? cloth->GetComponent<engine::ParticleActor>() : nullptr;
    // The search is static, so rods can be built without a RopeGeneratorNew in the scene.
    const int chosen = body ? RopeGeneratorNew::NearestBodyParticle(*body, pointA) : -1;
    if (chosen < 0) return nullptr;
    engine::RodActor* rod = Build(pointA, body->GetParticlePosition(chosen), false);
    rod->gameObject().AddComponent<engine::RopeCursor>().cursorMu = 0;
    SetRopeFilter(*rod, kRopeFilter);
    PinRopeToWall(*rod, start, {0, 0.5f, 0});
    // Calls the helper directly with the new rod, since StitchRope works on the other generator's
    // rope field.
    StitchToBody(gameObject(), *rod, *body, chosen);
    rod->gameObject().AddComponent<Rope>();
    return rod;
}

engine::RodActor* RodGenerator::GenerateRopeBtwObjects(Vec3 pointA, Vec3 pointB, engine::ParticleCollider* start,
                                                       engine::ParticleCollider* end) {
    // Passing true selects the smoother settings for a rod held at both ends; the rod to a soft
    // body passes false.
    engine::RodActor* rod = Build(pointA, pointB, true);
    SetRopeFilter(*rod, kBetweenObjectsFilter);
    PinRope(*rod, start, end, {0, 0.5f, 0}, {0, -0.5f, 0});
    return rod;
}

void RodGenerator::Cut(engine::RopeActor* ropeToCut) {
    if (ropeToCut) TearInTheMiddle(*ropeToCut);
}

void RodGenerator::Started() {}
void RodGenerator::Cleared() {}
void RodGenerator::GameOver() {}

#include "game/rope/tap_ropes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/frame/effects.h"
#include "game/frame/field_check.h"
#include "game/frame/game_state.h"
#include "game/frame/sound_manager.h"
#include "game/rope/physics_behaviours.h"
#include "game/rope/rope_cutter.h"
#include "game/rope/rope_generator_new.h"
#include "particles/components/skinned_renderer.h"

using engine::Vec3;

namespace {

// Also false when there is no state manager, so taps are ignored then.
bool GameActive() {
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    return state && state->gameState == VESK_COMMON::GAME_STATE::GAME_ACTIVE;
}

// The main camera's ray through screen point `p` against `mask`, without a length limit.
bool ScreenHit(engine::Camera& camera, engine::Vec2 p, engine::LayerMask mask, engine::RaycastHit& hit) {
    return engine::Physics::Raycast(camera.ScreenPointToRay(p), hit, engine::kInfinity, mask) && hit.gameObject &&
           hit.gameObject->CompareTag("Wall");
}

// A peg is drawn about 85 px wide on a 1080-wide screen, narrower than a fingertip. A tap that misses
// every wall still takes the nearest wall within this share of the screen's width (60 px of 1080), so
// each peg takes taps over more than 200 px: two rings of rays around the tap, the inner one first.
constexpr float kTapSlop = 60.f / 1080.f;
constexpr int kSlopRays = 8;

// The wall under the pointer, or the nearest one within the tap slop.
bool WallUnderPointer(engine::LayerMask mask, engine::RaycastHit& hit) {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return false;
    engine::Engine& engine = engine::Engine::Current();
    const engine::Vec2 p = engine.input().mousePosition();
    if (ScreenHit(*camera, p, mask, hit)) return true;
    const float slop = kTapSlop * engine.screenSize().x;
    for (const float radius : {0.5f * slop, slop}) {
        bool found = false;
        float bestDistance = 0;
        for (int k = 0; k < kSlopRays; ++k) {
            const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / kSlopRays;
            const engine::Vec2 q{p.x + radius * std::cos(angle), p.y + radius * std::sin(angle)};
            engine::RaycastHit near;
            if (!ScreenHit(*camera, q, mask, near)) continue;
            const engine::Vec3 shown = camera->WorldToScreenPoint(near.point);
            const float distance = std::hypot(shown.x - p.x, shown.y - p.y);
            if (!found || distance < bestDistance) {
                hit = near;
                bestDistance = distance;
                found = true;
            }
        }
        if (found) return true;
    }
    return false;
}

}  // namespace

// ---- Controls ----

void Controls::Awake() {
    Instance = engine::Ref<Controls>(this);
    onStarted = VESK_COMMON::Action::Bind(this, &Controls::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &Controls::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &Controls::GameOver);
}

void Controls::OnEnable() { VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver); }

void Controls::OnDisable() { VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver); }

void Controls::Update() {
    if (!GameActive()) return;
    const engine::Input& input = engine::Engine::Current().input();
    if (input.GetMouseButtonDown(0)) {
        engine::RaycastHit hit;
        if (WallUnderPointer(mask, hit)) tappedOnwall = true;
    }
    if (input.GetMouseButtonUp(0)) {
        engine::RaycastHit hit;
        if (tappedOnwall && WallUnderPointer(mask, hit)) {
            if (RopeManager* manager = RopeManager::Instance.Get()) manager->CreateRope(hit.point, hit.gameObject);
            const VESK_COMMON::GameManager* game = VESK_COMMON::GameManager::Instance.Get();
            if (game && game->levelNum == 0) OnMadeRope.Raise();
        }
        tappedOnwall = false;
    }
}

void Controls::Started() {}
void Controls::Cleared() {}
void Controls::GameOver() {}

// ---- RopeManager ----

void RopeManager::Awake() { Instance = engine::Ref<RopeManager>(this); }

void RopeManager::OnEnable() {
    ObstacleCollider::OnCutRope.Subscribe(engine::Listener<bool>::Bind(this, &RopeManager::CutAllRopes));
}

void RopeManager::OnDisable() {
    ObstacleCollider::OnCutRope.Unsubscribe(engine::Listener<bool>::Bind(this, &RopeManager::CutAllRopes));
}

void RopeManager::CreateRope(Vec3 startPos, engine::GameObject* wall) {
    CutAllRopes(false);
    RopeGeneratorNew* generator = RopeGeneratorNew::Instance.Get();
    if (!generator || !wall) return;
    engine::ParticleCollider* wallCollider = wall->GetComponent<engine::ParticleCollider>();
    engine::ParticleCollider* own = GetComponent<engine::ParticleCollider>();
    engine::RopeActor* rope =
        isRopeBtwObjects ? generator->GenerateRopeBtwObjects(startPos, transform().position(), wallCollider, own)
                         : generator->GenerateRope(startPos, transform().position(), wallCollider, own, &gameObject());
    if (!rope) return;
    ropes.emplace_back(rope);
}

// With `isGameOver` true the object also switches to deadMat; CreateRope passes false to replace a
// rope without that change.
void RopeManager::CutAllRopes(bool isGameOver) {
    if (isGameOver) {
        meshRenderer = engine::Ref<engine::SkinnedParticleRenderer>(GetComponent<engine::SkinnedParticleRenderer>());
        if (auto* renderer = meshRenderer.Get()) renderer->SetMaterial(deadMat);
    }
    RopeGeneratorNew* generator = RopeGeneratorNew::Instance.Get();
    for (const auto& r : ropes)
        if (generator) generator->Cut(r.Get());
    // The list is cleared even without a generator, in which case the ropes are forgotten but not
    // torn.
    ropes.clear();
}

// Only takes the rope off the list, without tearing it, so a later CutAllRopes does not tear it
// again.
void RopeManager::RopeCut(engine::RopeActor* r) {
    std::erase_if(ropes, [r](const engine::Ref<engine::RopeActor>& listed) { return listed.Get() == r; });
}

// ---- Rope ----

void Rope::Start() {
    // The speeds and lengths are copied once, so later changes on the manager do not reach a rope
    // that has already started.
    if (RopeManager* manager = RopeManager::Instance.Get()) {
        retractSpeed = manager->retractSpeed;
        retractedLength = manager->retractedLength;
    }
    retractRope = true;
    rope = engine::Ref<engine::RopeActor>(GetComponent<engine::RopeActor>());
    cursor = engine::Ref<engine::RopeCursor>(GetComponent<engine::RopeCursor>());
    StartCoroutine(WaitAndAddCutter());
}

// The rope's own bending motion is damped: before each physics step, kBendDampingPasses
// times, every inner particle's velocity moves kBendDamping of the way towards the mean of its
// two neighbours'. The rope's particles weigh more than the body (28 x 0.1 against 1), so the
// reel's jerks ran along it as waves and the rope flailed into an S while the ball flew; this
// takes the differences between neighbours out (and with them the waves) but keeps the rope's
// momentum, so the rope still moves the body as it did. The ends are left alone (the pin and
// the stitch hold them). The particles are taken in the rope's order, so across a tear the two
// torn ends still count as neighbours: the halves fall a little more together than apart.
void Rope::FixedUpdate() {
    // The waves come from the reel: a rope that keeps its length is left to swing as it hangs.
    if (keepsLength) return;
    engine::RopeActor* r = rope.Get();
    engine::ParticleSolver* solver = r && r->isLoaded() ? r->solver() : nullptr;
    const int n = solver ? r->activeParticleCount() : 0;
    if (n < 3) return;
    const std::vector<int>& indices = r->solverIndices();
    velocities_.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < velocities_.size(); ++i) velocities_[i] = solver->GetVelocity(indices[i]);
    for (int pass = 0; pass < kBendDampingPasses; ++pass) {
        Vec3 before = velocities_[0];
        for (size_t i = 1; i + 1 < velocities_.size(); ++i) {
            const Vec3 here = velocities_[i];
            velocities_[i] = here + kBendDamping * ((before + velocities_[i + 1]) * 0.5f - here);
            before = here;
        }
    }
    for (size_t i = 1; i + 1 < velocities_.size(); ++i) solver->SetVelocity(indices[i], velocities_[i]);
}

void Rope::Update() {
    engine::RopeActor* r = rope.Get();
    engine::RopeCursor* c = cursor.Get();
    if (!retractRope || keepsLength || hasBeenCut || !r || !c || !r->isLoaded()) return;
    const float length = r->restLength();
    if (length > retractedLength) c->ChangeLength(length - retractSpeed * engine::Engine::Current().time().delta());
}

void Rope::Cut() {
    // Stops the shortening in Update. This method does not tear the actor; it records the cut,
    // plays the sound and takes the rope off the manager's list.
    hasBeenCut = true;
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->cutRope);
    if (RopeManager* manager = RopeManager::Instance.Get()) manager->RopeCut(rope.Get());
}

engine::Routine Rope::WaitAndAddCutter() {
    // Puts off adding the cutter until the frame in which the rope started has ended.
    co_await engine::EndOfFrame();
    gameObject().AddComponent<RopeCutter>();
}

// ---- HangingRope ----

void HangingRope::Start() {
    // Content faults are named once and the anchor stays bare, instead of trying every frame.
    if (!VESK_COMMON::CheckSet(*this, body, "HangingRope.body")) {
        built = true;
        return;
    }
    if (!body->GetComponent<RopeManager>() || !body->GetComponent<engine::ParticleActor>()) {
        engine::Log::Error(VESK_COMMON::WhereIs(*this, "HangingRope.body") +
                           ": not the player's body (it needs a RopeManager and a particle actor)");
        built = true;
    }
    if (!GetComponent<engine::ParticleCollider>()) {
        engine::Log::Error(VESK_COMMON::WhereIs(*this, "HangingRope") + ": its wall has no ParticleCollider to pin to");
        built = true;
    }
}

void HangingRope::Update() {
    if (built) return;  // once: the cut rope's object is destroyed later, and that is no cue to build again
    engine::GameObject* target = body.Get();
    RopeGeneratorNew* generator = RopeGeneratorNew::Instance.Get();
    RopeManager* manager = target ? target->GetComponent<RopeManager>() : nullptr;
    engine::ParticleActor* actor = target ? target->GetComponent<engine::ParticleActor>() : nullptr;
    if (!generator || !manager || !actor || !actor->isLoaded()) return;  // tried again next frame
    engine::ParticleCollider* wall = GetComponent<engine::ParticleCollider>();
    // The wall pin sits half a unit along the wall's up axis: the underside of a turned peg.
    const Vec3 pin = transform().TransformPoint({0, 0.5f, 0});
    engine::RopeActor* made = generator->GenerateRope(pin, target->transform().position(), wall, nullptr, target);
    if (!made) return;
    if (Rope* behaviour = made->GetComponent<Rope>()) behaviour->keepsLength = true;
    rope = engine::Ref<engine::RopeActor>(made);
    manager->ropes.emplace_back(made);
    built = true;
}

// ---- Collectible ----

void Collectible::OnTriggerEnter(engine::Collider& other) {
    if (collected || !other.CompareTag("MainObject")) return;
    collected = true;
    const Vec3 at = transform().position();
    if (auto* effects = VESK_COMMON::VFXManager::Instance.Get())
        effects->PlayParticle(VESK_COMMON::VFXName::COLLECT, at, false);
    else
        engine::Log::Error(VESK_COMMON::WhereIs(*this, "Collectible") + ": no VFXManager in the scene");
    engine::Engine::Current().trace().Emit("wallRope", {{"action", "collected"}, {"object", gameObject().name()}});
    gameObject().SetActive(false);
}

// ---- RopeShape ----

RopeShape MeasureRopeShape(const engine::RopeActor& rope) {
    RopeShape shape;
    const int n = rope.isLoaded() ? rope.activeParticleCount() : 0;
    if (n < 2) return shape;
    shape.restLength = rope.restLength();
    auto at = [&](int i) {
        const engine::Vec3 p = rope.GetParticlePosition(i);
        return engine::Vec2(p.x, p.y);
    };
    const engine::Vec2 a = at(0), b = at(n - 1);
    shape.chord = glm::distance(rope.GetParticlePosition(0), rope.GetParticlePosition(n - 1));
    const float length = glm::distance(a, b);
    if (length > 1e-4f) {
        const engine::Vec2 across = engine::Vec2(a.y - b.y, b.x - a.x) / length;
        for (int i = 1; i + 1 < n; ++i)
            shape.sideways = std::max(shape.sideways, std::abs(glm::dot(at(i) - a, across)));
    }
    // The turn at each point of the coarse polyline; a flip of its sign is an inflection.
    std::vector<engine::Vec2> points;
    for (int i = 0; i < n; i += kRopeShapeStride) points.push_back(at(i));
    if ((n - 1) % kRopeShapeStride != 0) points.push_back(b);
    int side = 0;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const engine::Vec2 u = points[i] - points[i - 1], v = points[i + 1] - points[i];
        const float lu = glm::length(u), lv = glm::length(v);
        if (!(lu > 1e-5f) || !(lv > 1e-5f)) continue;
        const float turn = std::atan2(u.x * v.y - u.y * v.x, glm::dot(u, v));
        const int now = turn > kRopeShapeTurn ? 1 : turn < -kRopeShapeTurn ? -1 : 0;
        if (now != 0 && side != 0 && now != side) ++shape.inflections;
        if (now != 0) side = now;
    }
    return shape;
}

// ---- RopeMove ----

void RopeMove::Awake() {
    engine::RopeActor* rope = GetComponent<engine::RopeActor>();
    if (!rope) return;
    rope->OnBlueprintLoaded.Subscribe(engine::Listener<engine::ParticleActor*>::Bind(this, &RopeMove::BlueprintLoaded));
    // A blueprint loaded before the subscription would raise no event here, so that case is thrown
    // at once.
    if (rope->isLoaded()) Throw();
}

void RopeMove::OnDestroy() {
    if (engine::RopeActor* rope = GetComponent<engine::RopeActor>())
        rope->OnBlueprintLoaded.Unsubscribe(
            engine::Listener<engine::ParticleActor*>::Bind(this, &RopeMove::BlueprintLoaded));
}

void RopeMove::BlueprintLoaded(engine::ParticleActor*) { Throw(); }

void RopeMove::Update() {
    if (engine::Engine::Current().input().GetKeyDown("space")) Throw();
}

void RopeMove::Throw() {
    engine::RopeActor* rope = GetComponent<engine::RopeActor>();
    if (!rope || !rope->isLoaded()) return;
    SetActorVelocity(*rope, Vec3(0, -1, 0) * speed);
}

// ---- FollowParticles ----

void FollowParticles::FixedUpdate() { Follow(); }
void FollowParticles::Update() { Follow(); }

// Places the object at the mean position of the active particles. The count check prevents a
// division by zero, and an unloaded actor leaves the transform where it was.
void FollowParticles::Follow() {
    engine::ParticleActor* actor = GetComponent<engine::ParticleActor>();
    if (!actor || !actor->isLoaded() || actor->activeParticleCount() < 1) return;
    Vec3 sum(0);
    const int n = actor->activeParticleCount();
    for (int i = 0; i < n; ++i) sum += actor->GetParticlePosition(i);
    transform().SetPosition(sum / static_cast<float>(n));
}

#include "game/rope/tap_ropes.h"

#include <cmath>
#include <numbers>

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
        isRopeBtwObjects
            ? generator->GenerateRopeBtwObjects(startPos, transform().position(), wallCollider, own)
            : generator->GenerateRope(startPos, transform().position(), wallCollider, own, &gameObject());
    if (!rope) return;
    ropes.emplace_back(rope);
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->throwRope);
}

void RopeManager::CutAllRopes(bool isGameOver) {
    if (isGameOver) {
        meshRenderer = engine::Ref<engine::SkinnedParticleRenderer>(GetComponent<engine::SkinnedParticleRenderer>());
        if (auto* renderer = meshRenderer.Get()) renderer->SetMaterial(deadMat);
    }
    RopeGeneratorNew* generator = RopeGeneratorNew::Instance.Get();
    for (const auto& r : ropes)
        if (generator) generator->Cut(r.Get());
    ropes.clear();
}

void RopeManager::RopeCut(engine::RopeActor* r) {
    std::erase_if(ropes, [r](const engine::Ref<engine::RopeActor>& listed) { return listed.Get() == r; });
}

// ---- Rope ----

void Rope::Start() {
    if (RopeManager* manager = RopeManager::Instance.Get()) {
        retractSpeed = manager->retractSpeed;
        retractedLength = manager->retractedLength;
    }
    retractRope = true;
    rope = engine::Ref<engine::RopeActor>(GetComponent<engine::RopeActor>());
    cursor = engine::Ref<engine::RopeCursor>(GetComponent<engine::RopeCursor>());
    StartCoroutine(WaitAndAddCutter());
}

void Rope::Update() {
    engine::RopeActor* r = rope.Get();
    engine::RopeCursor* c = cursor.Get();
    if (!retractRope || keepsLength || hasBeenCut || !r || !c || !r->isLoaded()) return;
    const float length = r->restLength();
    if (length > retractedLength)
        c->ChangeLength(length - retractSpeed * engine::Engine::Current().time().delta());
}

void Rope::Cut() {
    hasBeenCut = true;
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->cutRope);
    if (RopeManager* manager = RopeManager::Instance.Get()) manager->RopeCut(rope.Get());
}

engine::Routine Rope::WaitAndAddCutter() {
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

// ---- RopeMove ----

void RopeMove::Awake() {
    engine::RopeActor* rope = GetComponent<engine::RopeActor>();
    if (!rope) return;
    rope->OnBlueprintLoaded.Subscribe(engine::Listener<engine::ParticleActor*>::Bind(this, &RopeMove::BlueprintLoaded));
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

void FollowParticles::Follow() {
    engine::ParticleActor* actor = GetComponent<engine::ParticleActor>();
    if (!actor || !actor->isLoaded() || actor->activeParticleCount() < 1) return;
    Vec3 sum(0);
    const int n = actor->activeParticleCount();
    for (int i = 0; i < n; ++i) sum += actor->GetParticlePosition(i);
    transform().SetPosition(sum / static_cast<float>(n));
}

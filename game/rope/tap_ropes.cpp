#include "game/rope/tap_ropes.h"

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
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

// The main camera's ray through the pointer against `mask`, without a length limit.
bool PointerHit(engine::LayerMask mask, engine::RaycastHit& hit) {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return false;
    const engine::Vec2 p = engine::Engine::Current().input().mousePosition();
    return engine::Physics::Raycast(camera->ScreenPointToRay(p), hit, engine::kInfinity, mask) && hit.gameObject;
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
        if (PointerHit(mask, hit) && hit.gameObject->CompareTag("Wall")) tappedOnwall = true;
    }
    if (input.GetMouseButtonUp(0)) {
        engine::RaycastHit hit;
        if (PointerHit(mask, hit) && hit.gameObject->CompareTag("Wall") && tappedOnwall) {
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
    if (!retractRope || hasBeenCut || !r || !c || !r->isLoaded()) return;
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

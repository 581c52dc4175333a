/*
 * Pushes or throws the particles of an actor, and turns the main object's contact with a hazard
 * into a lost level. The push and the throw do nothing until their actor is loaded, so ClothMove
 * ties its first throw to the load event. The hazard acts only during active play and reports
 * through static events, so it needs no link to the ropes or pullers that react.
 */
#include "game/rope/physics_behaviours.h"

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "particles/components/solver_components.h"

void ActorApplyForce::Awake() {
    // An actor set beforehand is kept; the one on the same object is only the fallback.
    if (!actor) actor = engine::Ref<engine::ParticleActor>(GetComponent<engine::ParticleActor>());
}

void ActorApplyForce::Update() {
    engine::ParticleActor* a = actor.Get();
    if (!a || !a->isLoaded()) return;
    // One application to the whole actor per active particle, as the game has always pushed.
    for (int i = 0; i < a->activeParticleCount(); ++i) a->AddForce({0, force, 0}, particles::ActorForceMode::Force);
}

void SetActorVelocity(engine::ParticleActor& actor, engine::Vec3 velocity) {
    engine::ParticleSolver* solver = actor.solver();
    if (!solver) return;
    // The solver numbers particles in its own way, so each of the actor's active particles has to
    // be translated through this table before its velocity is set.
    const auto& indices = actor.solverIndices();
    for (int i = 0; i < actor.activeParticleCount(); ++i)
        solver->SetVelocity(indices[static_cast<size_t>(i)], velocity);
}

void ClothMove::Awake() {
    engine::ClothActor* cloth = GetComponent<engine::ClothActor>();
    if (!cloth) return;
    cloth->OnBlueprintLoaded.Subscribe(
        engine::Listener<engine::ParticleActor*>::Bind(this, &ClothMove::BlueprintLoaded));
    // The cloth may have loaded before this subscription, in which case the event has already
    // passed and the first throw must be made here.
    if (cloth->isLoaded()) Throw();
}

void ClothMove::OnDestroy() {
    if (engine::ClothActor* cloth = GetComponent<engine::ClothActor>())
        cloth->OnBlueprintLoaded.Unsubscribe(
            engine::Listener<engine::ParticleActor*>::Bind(this, &ClothMove::BlueprintLoaded));
}

void ClothMove::BlueprintLoaded(engine::ParticleActor*) { Throw(); }

void ClothMove::Update() {
    if (engine::Engine::Current().input().GetKeyDown("space")) Throw();
}

void ClothMove::Throw() {
    engine::ClothActor* cloth = GetComponent<engine::ClothActor>();
    if (!cloth || !cloth->isLoaded()) return;
    // The sign is turned here, so a positive speed throws downwards: 2 gives (0, -2, 0).
    SetActorVelocity(*cloth, engine::Vec3(0, -speed, 0));
}

void ObstacleCollider::OnTriggerEnter(engine::Collider& other) {
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    if (!state || state->gameState != VESK_COMMON::GAME_STATE::GAME_ACTIVE) return;
    // Raised before the tag test, because that test returns for everything but the main object and
    // a puller would never be reported.
    if (knocksPullers) OnKnock.Raise(other);
    if (!other.CompareTag("MainObject")) return;
    VESK_COMMON::EventManager::LoseLevel(lossReason);
    OnCutRope.Raise(true);
}

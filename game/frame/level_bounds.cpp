/*
 * Checks the level's objects against a box on each update: main objects first, then particle
 * actors, then rigid bodies. A main object outside loses the level during play, while actors and
 * bodies outside are gathered and deactivated at the end. Awake and Start only log mistakes in the
 * scene's setup.
 */
#include "game/frame/level_bounds.h"

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/rigidbody.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

namespace VESK_COMMON {

namespace {
constexpr const char* kMainObject = "MainObject";

// False without a state manager. Once GAME_OVER has changed the state it is false too, which stops
// the loss from being raised again on each update.
bool Playing() {
    const GameStateManager* state = GameStateManager::Instance.Get();
    return state && state->gameState == GAME_STATE::GAME_ACTIVE;
}
}  // namespace

void LevelBounds::Awake() {
    Instance = engine::Ref<LevelBounds>(this);
    // Only reported: with min above max on an axis, Contains is false for every point.
    if (min.x >= max.x || min.y >= max.y || min.z >= max.z)
        engine::Log::Error("scene \"" + scene().name() + "\", object \"" + gameObject().name() +
                           "\", LevelBounds.min: must lie below LevelBounds.max on every axis");
}

// A main object placed outside the bounds would lose at the first tap: that is a fault of the scene.
void LevelBounds::Start() {
    for (engine::GameObject* o : scene().FindObjectsWithTag(kMainObject))
        if (o->activeInHierarchy() && !Contains(o->transform().position()))
            engine::Log::Error("scene \"" + scene().name() + "\", object \"" + o->name() +
                               "\": the main object starts outside the level's bounds (LevelBounds)");
}

bool LevelBounds::Contains(engine::Vec3 p) const {
    // The faces count as inside, and a NaN coordinate fails every comparison and so counts as
    // outside.
    return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y && p.z <= max.z;
}

void LevelBounds::Update() {
    std::vector<engine::GameObject*> drop;
    // The main object loses as soon as its centre is out, while the level is being played.
    for (engine::GameObject* o : scene().FindObjectsWithTag(kMainObject))
        if (o->activeInHierarchy() && !Contains(o->transform().position()) && Playing())
            EventManager::LoseLevel(lossReason);
    for (engine::ParticleActor* actor : scene().FindObjectsOfType<engine::ParticleActor>()) {
        if (!actor->isLoaded()) continue;
        const int n = actor->activeParticleCount();
        // An actor without active particles counts as inside and is kept. Otherwise one particle
        // inside is enough, and the loop stops there.
        bool inside = n == 0;
        for (int i = 0; i < n && !inside; ++i) inside = Contains(actor->GetParticlePosition(i));
        if (!inside) drop.push_back(&actor->gameObject());
    }
    // A body is judged by its position alone, not its extent; kinematic bodies are left alone.
    for (engine::Rigidbody* body : scene().FindObjectsOfType<engine::Rigidbody>())
        if (!body->isKinematic && !Contains(body->position())) drop.push_back(&body->gameObject());
    for (engine::GameObject* o : drop) {
        // An object can be listed twice, for its actor and its body, or be inactive already; this
        // keeps it to one drop and one trace entry.
        if (!o->activeSelf()) continue;
        engine::Engine::Current().trace().Emit("bounds", {{"dropped", o->name()}});
        o->SetActive(false);
    }
}

}  // namespace VESK_COMMON

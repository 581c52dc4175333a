/*
 * Loses a level in which the player can no longer do anything. In each frame of active play Update
 * asks AnyMoveLeft and the goals; a yes from either clears the timer, and otherwise stuckSince_
 * keeps the moment the level got stuck until graceSeconds have passed.
 */
#include "game/puller/soft_lock_guard.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "game/puller/goals.h"
#include "game/puller/level_data.h"
#include "game/puller/puller_placement.h"
#include "game/puller/rope_generator.h"
#include "game/puller/rope_holder.h"
#include "game/puller/rope_puller.h"
#include "game/puller/rope_puller_variants.h"

namespace {

bool InAGoal(engine::Scene& scene) {
    for (GoalTrigger* goal : scene.FindObjectsOfType<GoalTrigger>())
        if (goal->HoldsMainObject()) return true;
    for (Goal* goal : scene.FindObjectsOfType<Goal>())
        if (goal->HoldsMainObject()) return true;
    return false;
}

}  // namespace

bool SoftLockGuard::AnyMoveLeft(engine::Scene& scene) {
    for (RopePullerMain* puller : scene.FindObjectsOfType<RopePullerMain>())
        if (puller->CanStillAct()) return true;
    if (VariantMoveLeft(scene)) return true;
    // A puller left in the count is a move only if it can be placed, which takes a template and a
    // ControlsScript in the scene.
    LevelData* data = LevelData::Instance.Get();
    return data && data->numOfPuller > 0 && data->pullerTemplate &&
           scene.FindObjectOfType<VESK_CONTROLS::ControlsScript>();
}

void SoftLockGuard::Update() {
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    if (!state || state->gameState != VESK_COMMON::GAME_STATE::GAME_ACTIVE) return;
    engine::Engine& host = engine::Engine::Current();
    if (AnyMoveLeft(scene()) || InAGoal(scene())) {
        stuckSince_ = -1;
        return;
    }
    const double now = host.time().time;
    // Only the first stuck frame sets the time. Stuck at 12.0 with a grace of 3, the level is lost
    // on the first frame at 15.0 or later; a move appearing at 14.0 resets this, and the full
    // three seconds start over.
    if (stuckSince_ < 0) {
        stuckSince_ = now;
        host.trace().Emit("level", {{"action", "no move left"}, {"graceSeconds", graceSeconds}});
    }
    if (now - stuckSince_ < graceSeconds) return;
    host.trace().Emit("level", {{"action", "lost: no move left"}});
    VESK_COMMON::EventManager::LoseLevel("No move left.");
}

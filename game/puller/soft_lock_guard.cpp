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

// A rope that its puller can still reel in: intact, and longer than the holder's stop.
bool CanStillReel(RopePullerMain& puller) {
    RopeHolder* holder = puller.ropeHolder.Get();
    RopeGenerator* generator = holder ? holder->ropeGenerator.Get() : nullptr;
    if (!generator || !generator->HasIntactRope()) return false;
    const engine::RopeActor* rope = generator->rope.Get();
    return holder->retractRope && rope->restLength() > holder->retractedLength + 0.05f;
}

bool InAGoal(engine::Scene& scene) {
    for (GoalTrigger* goal : scene.FindObjectsOfType<GoalTrigger>())
        if (goal->HoldsMainObject()) return true;
    for (Goal* goal : scene.FindObjectsOfType<Goal>())
        if (goal->HoldsMainObject()) return true;
    return false;
}

}  // namespace

bool SoftLockGuard::AnyMoveLeft(engine::Scene& scene) {
    for (RopePullerMain* puller : scene.FindObjectsOfType<RopePullerMain>()) {
        if (!puller->isActiveAndEnabled()) continue;
        switch (puller->pullerState) {
            case PULLER_STATE::CAN_MAKE_ROPE: return true;
            case PULLER_STATE::CAN_RETRACT:
            case PULLER_STATE::IS_RETRACTING:
            case PULLER_STATE::PULLED_TO_MAX:
                if (CanStillReel(*puller)) return true;
                break;
            default: break;
        }
    }
    if (VariantMoveLeft(scene)) return true;
    LevelData* data = LevelData::Instance.Get();
    return data && data->numOfPuller > 0 && data->pullerTemplate && scene.FindObjectOfType<VESK_CONTROLS::ControlsScript>();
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
    if (stuckSince_ < 0) {
        stuckSince_ = now;
        host.trace().Emit("level", {{"action", "no move left"}, {"graceSeconds", graceSeconds}});
    }
    if (now - stuckSince_ < graceSeconds) return;
    host.trace().Emit("level", {{"action", "lost: no move left"}});
    VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
}

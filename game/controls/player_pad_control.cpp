/*
 * Turns the input direction into a step of speed times frame time, so the pace does not depend on
 * the frame rate, and then corrects the resulting world z.
 */
#include "game/controls/player_pad_control.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "game/frame/game_state.h"

namespace VESK_CONTROLS {

void PlayerPadControl::Update() {
    // Input acts only while the level is being played.
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    if (!state || state->gameState != VESK_COMMON::GAME_STATE::GAME_ACTIVE) return;
    engine::Engine& host = engine::Engine::Current();
    const engine::Vec2 d = host.input().direction();
    const float t = host.time().delta();
    transform().Translate(engine::kRight * (speed * t * d.x));
    transform().Translate(engine::kForward * (speed * t * d.y));
    engine::Vec3 p = transform().position();
    // std::clamp needs the lower bound first; sorting the limits here lets minZ and maxZ be set
    // either way round.
    p.z = std::clamp(p.z, std::min(minZ, maxZ), std::max(minZ, maxZ));
    transform().SetPosition(p);
}

}  // namespace VESK_CONTROLS

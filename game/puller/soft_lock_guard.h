#pragma once
// Ends a rope-puller level that can no longer end by itself: once the player
// has no move left (no puller can throw, no intact rope can still be reeled
// in, no puller is left to place) for `graceSeconds` in a row, and the main
// object is not being counted in a goal, the level is lost with the usual
// game-over screen.

#include "engine/core/component.h"

class SoftLockGuard : public engine::Behaviour {
public:
    float graceSeconds = 3;

    void Update() override;

    // Whether the player can still change anything in the scene's level.
    static bool AnyMoveLeft(engine::Scene& scene);

private:
    double stuckSince_ = -1;  // game time from which no move was left; -1 while one is
};

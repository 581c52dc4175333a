#pragma once
// The pulsing hand that shows where to tap at the start of a wall-rope level:
// it pulses from the start tap and fades out after the first rope of level
// number 0, or by itself once its pulse ends.

#include "engine/core/component.h"
#include "game/frame/event_manager.h"

class TouchHand : public engine::Behaviour {
public:
    VESK_COMMON::Action onStarted, onCleared, onGameOver;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void Started();
    void Cleared();
    void GameOver();
    void Hide();
    void Complete();
};

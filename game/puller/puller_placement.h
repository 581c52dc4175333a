#pragma once
// Touch control of the levels in which the player places pullers: a preview
// follows the finger over the ground, and a finger lifted over the ground
// places a puller there from the level's stock.

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/physics/layers.h"
#include "game/controls/controls_script.h"
#include "game/frame/event_manager.h"

namespace VESK_CONTROLS {

class ControlsScript : public engine::Behaviour {
public:
    static inline engine::Ref<ControlsScript> Instance;
    static inline engine::StaticEvent<SwipeData> OnSwipe;

    VESK_COMMON::Action onStarted, onCleared, onGameOver;
    engine::Vec2 fingerDownPosition{0, 0};
    engine::Vec2 fingerUpPosition{0, 0};
    float minDistanceForSwipe = 20;
    float timeTapThreshold = 0.2f;
    engine::Ref<engine::GameObject> mockPullerGreen;
    engine::Ref<engine::GameObject> mockPullerRed;
    engine::LayerMask mask{0xFFFFFFFFu};
    float timeHold = 0;
    bool hasStarted = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void Started();
    void Cleared();
    void GameOver();
    void PullersFinished();

private:
    void TapPath();
};

}  // namespace VESK_CONTROLS

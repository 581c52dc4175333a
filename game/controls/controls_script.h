#pragma once
// Touch control of the levels in which the player places pullers: a preview
// follows the finger over the ground, and a finger lifted over the ground
// places a puller there from the level's stock. Also the shared swipe rule.

#include <functional>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "engine/physics/layers.h"
#include "game/frame/event_manager.h"

enum class SwipeDirection : int32_t { Up = 0, Down = 1, Left = 2, Right = 3 };

struct SwipeData {
    engine::Vec2 StartPosition{0, 0};
    engine::Vec2 EndPosition{0, 0};
    SwipeDirection Direction = SwipeDirection::Up;
};

namespace VESK_CONTROLS {

// The swipe recognition rule over a reference point and the latest pointer position.
struct SwipeRecognizer {
    engine::Vec2 fingerDownPosition{0, 0};
    engine::Vec2 fingerUpPosition{0, 0};
    float minDistanceForSwipe = 20;

    float VerticalMovementDistance() const;
    float HorizontalMovementDistance() const;
    bool IsVerticalSwipe() const;
    bool SwipeDistanceCheckMet() const;
    // Sends a swipe through `send` and moves the reference point when the distance is met.
    void DetectSwipe(const std::function<void(const SwipeData&)>& send);
};

// Whether a screen point lies on a shown element of the user interface that
// takes taps: such a tap is the element's alone, never the level's.
bool IsOverUi(engine::Vec2 screen);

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

#pragma once
// The shared swipe rule and the test for a tap that belongs to the user interface.

#include <functional>

#include "engine/core/math.h"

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

}  // namespace VESK_CONTROLS

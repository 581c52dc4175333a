/*
 * Turns the offset between two pointer positions into one of four swipe directions, and tells
 * whether a screen point hits the user interface. Until one axis passes the threshold, DetectSwipe
 * leaves the reference point alone, so a slow movement still counts as its offset grows.
 */
#include "game/controls/controls_script.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/event_system.h"

namespace VESK_CONTROLS {

float SwipeRecognizer::VerticalMovementDistance() const { return std::abs(fingerDownPosition.y - fingerUpPosition.y); }
float SwipeRecognizer::HorizontalMovementDistance() const {
    return std::abs(fingerDownPosition.x - fingerUpPosition.x);
}
bool SwipeRecognizer::IsVerticalSwipe() const { return VerticalMovementDistance() > HorizontalMovementDistance(); }

bool SwipeRecognizer::SwipeDistanceCheckMet() const {
    return VerticalMovementDistance() > minDistanceForSwipe || HorizontalMovementDistance() > minDistanceForSwipe;
}

void SwipeRecognizer::DetectSwipe(const std::function<void(const SwipeData&)>& send) {
    if (!SwipeDistanceCheckMet()) return;
    const float dx = fingerDownPosition.x - fingerUpPosition.x;
    const float dy = fingerDownPosition.y - fingerUpPosition.y;
    SwipeDirection direction;
    // Equal distances count as horizontal: an offset of (30, -30) gives Right, not Down.
    if (IsVerticalSwipe())
        direction = dy > 0 ? SwipeDirection::Up : SwipeDirection::Down;
    else
        direction = dx > 0 ? SwipeDirection::Right : SwipeDirection::Left;
    if (send) send({fingerDownPosition, fingerUpPosition, direction});
    // The next swipe is measured from here; otherwise the same offset would be sent again.
    fingerUpPosition = fingerDownPosition;
}

bool IsOverUi(engine::Vec2 screen) {
    engine::ui::EventSystem* events = engine::ui::EventSystem::current();
    return events && events->Raycast(screen) != nullptr;
}

}  // namespace VESK_CONTROLS

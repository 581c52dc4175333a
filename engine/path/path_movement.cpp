/*
 * Moves an object along its path by spending a distance budget each frame. SetPath restarts from
 * the first element, and Update walks index_ forward until the budget runs out, a wait holds it,
 * or the path ends. The new position is written to the transform once, after the walk.
 */
#include "engine/path/path_movement.h"

#include <algorithm>

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/transform.h"

namespace engine {

void PathMovement::SetPath(std::vector<PathElement> elements) {
    path_ = std::move(elements);
    index_ = 0;
    waited_ = 0;
    // With acceleration a new path starts from rest; without it, Update sets the full speed
    // itself.
    if (acceleration > 0) currentSpeed_ = 0;
}

void PathMovement::ClearPath() {
    // An empty path makes moving() false, so Update stops at once and onPathEnd is not called.
    path_.clear();
    index_ = 0;
}

void PathMovement::Update() {
    if (!moving()) return;
    const float dt = Engine::Current().time().delta();
    currentSpeed_ = acceleration > 0 ? std::min(speed, currentSpeed_ + acceleration * dt) : speed;
    float budget = currentSpeed_ * dt;
    Vec3 position = transform().position();
    // Several elements may be passed in one frame; the leftover distance carries on.
    while (moving()) {
        PathElement& target = path_[index_];
        Vec3 goal = target.position;
        if (keepHeight) goal.y = position.y;
        const Vec3 towards = goal - position;
        const float gap = glm::length(towards);
        if (faceForward && gap > 1e-4f) {
            const Vec3 flat{towards.x, 0, towards.z};
            if (glm::length(flat) > 1e-4f) transform().SetRotation(LookRotation(flat, kUp));
        }
        if (gap > budget) {
            position += towards / gap * budget;
            break;
        }
        position = goal;
        budget -= gap;
        // While waiting, the object already stands on the goal, so each frame comes back here with
        // gap 0. With waitTime 0.5 and dt 0.25, two frames add up the time and the third moves on.
        if (waited_ < target.waitTime) {
            waited_ += dt;
            break;
        }
        waited_ = 0;
        ++index_;
        if (index_ >= path_.size()) {
            if (cyclic && !path_.empty()) {
                index_ = 0;
                // With a single element the next gap would be 0 again and the loop would not end.
                if (path_.size() == 1) break;
            } else {
                // The position is written before the callback and nothing is touched after it, so
                // the callback may call SetPath.
                transform().SetPosition(position);
                if (onPathEnd) onPathEnd();
                return;
            }
        }
    }
    transform().SetPosition(position);
}

void RegisterPathTypes(TypeRegistry& registry) {
    registry.Type<PathMovement>("PathMovement")
        .Field("speed", &PathMovement::speed)
        .Field("acceleration", &PathMovement::acceleration)
        .Field("cyclic", &PathMovement::cyclic)
        .Field("faceForward", &PathMovement::faceForward)
        .Field("keepHeight", &PathMovement::keepHeight)
        .Method("ClearPath", &PathMovement::ClearPath);
}

}  // namespace engine

#pragma once
// Moves its object along a list of path elements at a speed: from where the
// object stands to the first element, then from element to element. A new
// path replaces the old one at once; the object goes on from where it is.
//
//   {"type": "PathMovement", "speed": 6, "acceleration": 0, "cyclic": false, "faceForward": true}

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class TypeRegistry;

// One point of a path, with the element's own settings.
struct PathElement {
    Vec3 position{0, 0, 0};
    float waitTime = 0;  // seconds to stay once the element is reached
};

class PathMovement : public Behaviour {
public:
    float speed = 5;          // world units per second
    float acceleration = 0;   // units per second squared towards `speed`; 0 starts at full speed
    bool cyclic = false;      // after the last element, go round again from the first
    bool faceForward = true;  // turn the object (about world up) towards where it goes
    bool keepHeight = true;   // move in the horizontal plane, at the object's own height

    // Called once when the object arrives at the last element of a non-cyclic path.
    std::function<void()> onPathEnd;

    void Update() override;

    void SetPath(std::vector<PathElement> elements);
    void ClearPath();
    const std::vector<PathElement>& path() const { return path_; }
    // Index of the element being moved to (path size when finished).
    size_t currentIndex() const { return index_; }
    bool moving() const { return index_ < path_.size(); }
    float currentSpeed() const { return currentSpeed_; }

private:
    std::vector<PathElement> path_;
    size_t index_ = 0;
    float currentSpeed_ = 0;
    float waited_ = 0;
};

void RegisterPathTypes(TypeRegistry& registry);

}  // namespace engine

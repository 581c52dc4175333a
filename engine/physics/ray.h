#pragma once
// A ray (origin and unit direction) and what a ray cast reports.

#include <limits>

#include "engine/core/math.h"

namespace engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};

    Ray() = default;
    // The direction is normalised; a zero direction stays zero and hits nothing.
    Ray(Vec3 origin, Vec3 direction);
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Whether ray casts hit trigger colliders.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The nearest surface a ray reached. The pointers stay valid until the end of
// the frame (destruction waits for it).
struct RaycastHit {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;    // the collider's attached rigid body, if any
    GameObject* gameObject = nullptr;  // the collider's own object
    Transform* transform = nullptr;    // the rigid body's transform, else the collider's
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    float distance = 0;
};

}  // namespace engine

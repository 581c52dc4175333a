#pragma once
// What a collision callback receives: the other collider, its object and rigid
// body, the contact points and the impulse that resolved the contact.

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

struct ContactPoint {
    Vec3 point{0, 0, 0};
    // Unit normal pointing from the other collider towards this one.
    Vec3 normal{0, 0, 0};
    // Signed distance between the surfaces (negative while they overlap).
    float separation = 0;
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

struct Collision {
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // its attached rigid body (null when static)
    GameObject* gameObject = nullptr;  // the rigid body's object, else the collider's
    Transform* transform = nullptr;    // transform of `gameObject`
    std::vector<ContactPoint> contacts;
    // Velocity of the other body relative to this one before the step resolved the contact.
    Vec3 relativeVelocity{0, 0, 0};
    // Total impulse the step applied to this side to resolve the contact.
    Vec3 impulse{0, 0, 0};

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts[static_cast<size_t>(i)]; }
    // Tag of `gameObject`.
    const std::string& tag() const;
};

}  // namespace engine

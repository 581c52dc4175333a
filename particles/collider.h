#pragma once
// Colliders that particles collide with and pin to, and the rigid bodies they may be bound to.
//
// A collider is a primitive shape with a world pose that the owner (the engine's ParticleCollider
// component wrapping a Bullet collider) writes before every step. The solver keeps the pose of the
// previous step and sweeps the shape from one to the other across the substeps, so a moving
// kinematic collider pushes particles smoothly.
//
// Two-way coupling works on plain data, not virtual calls: a collider may name a CouplingBody slot.
// The wrapper fills the body's mass properties and velocities before the step; during the step the
// solver moves a private copy of the body (a proxy) with those velocities, lets pins and contacts act
// on it through its generalised inverse mass w = 1/m + (r x n) . I^-1 (r x n), and afterwards leaves in
// the slot the velocity change that the particles caused (see deltaLinearVelocity). The wrapper adds
// that change to the real body (Bullet), which then integrates as usual.

#include <cstdint>

#include "particles/types.h"

namespace particles {

enum class ShapeType : uint8_t {
    Sphere,   ///< radius around center
    Box,      ///< halfExtents around center
    Capsule,  ///< radius around the segment of length `height` along local `axis`, through center
    Plane,    ///< the plane through center with local normal +y; everything below is inside
};

struct ColliderShape {
    ShapeType type = ShapeType::Sphere;
    glm::vec3 center{0.0f};       ///< in the collider's local space
    glm::vec3 halfExtents{0.5f};  ///< box
    float radius = 0.5f;          ///< sphere, capsule
    float height = 1.0f;          ///< capsule: distance between the two sphere centres
    int axis = 1;                 ///< capsule: 0 = x, 1 = y, 2 = z

    static ColliderShape Sphere(float radius, glm::vec3 center = glm::vec3(0.0f));
    static ColliderShape Box(glm::vec3 halfExtents, glm::vec3 center = glm::vec3(0.0f));
    static ColliderShape Capsule(float radius, float height, int axis = 1, glm::vec3 center = glm::vec3(0.0f));
    static ColliderShape Plane(glm::vec3 center = glm::vec3(0.0f));
};

/// Result of a closest-point query: signed distance from the query point to the surface (negative
/// inside), the surface point and the outward normal there.
struct SurfacePoint {
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
};

/// Closest point on `shape` placed at `pose` to the point `p` (all in the same space).
SurfacePoint ClosestPoint(const ColliderShape& shape, const Pose& pose, const glm::vec3& p);

/// Where the segment from `a` to `b` first enters the solid `shape` at `pose`: the fraction `t` of
/// the way and the surface point and outward normal there (entry.distance is 0). False when `a`
/// is inside or on the surface, or the segment misses the shape.
bool SegmentEntry(const ColliderShape& shape, const Pose& pose, const glm::vec3& a, const glm::vec3& b, float& t,
                  SurfacePoint& entry);

/// Bounding box of `shape` at `pose`; planes report an infinite box.
void ShapeBounds(const ColliderShape& shape, const Pose& pose, glm::vec3& outMin, glm::vec3& outMax);

struct SimCollider {
    ColliderShape shape;
    Pose pose;                         ///< world pose, written by the owner before each step
    uint32_t filter = kFilterDefault;  ///< see FiltersCollide
    float friction = 0.3f;             ///< dynamic friction coefficient
    float staticFriction = 0.5f;       ///< tangential slip below staticFriction x penetration is removed
    float thickness = 0.0f;            ///< extra skin added to the shape for particle contacts
    int body = -1;                     ///< CouplingBody slot, or -1 for a static or kinematic collider
    uint64_t owner = 0;                ///< opaque id of the owning component (or a pointer cast to it)
    bool enabled = true;
    bool sensor = false;  ///< contacts are found and reported but never pushed apart
};

/// Data the coupling wrapper exchanges with the solver around each step, in world space.
struct CouplingBody {
    // Filled before the step.
    float inverseMass = 1.0f;
    glm::mat3 inverseInertiaWorld{1.0f};
    glm::vec3 centerOfMass{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 linearVelocity{0.0f};
    glm::vec3 angularVelocity{0.0f};
    glm::vec3 acceleration{0.0f};        ///< what the host will add this step (gravity, forces / mass)
    bool kinematicForParticles = false;  ///< nothing the particles do moves this body

    // Read after the step. The velocity change is the one that brings a host integrating
    // v = v0 + a dt + dv, x += v dt (semi-implicit Euler, as Bullet does) to the pose where the
    // particles left the body; matching positions, not only end velocities, keeps the coupling of
    // stiff ropes stable.
    glm::vec3 deltaLinearVelocity{0.0f};
    glm::vec3 deltaAngularVelocity{0.0f};
    glm::vec3 solvedCenterOfMass{0.0f};  ///< where the particles left the body
    glm::quat solvedRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace particles

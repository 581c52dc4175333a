#pragma once
// Colliders: the shapes that take part in physics, placed by their object's
// transform (lossy scale included) and offset by `center` in local axes. A
// collider with a Rigidbody on its object or a parent moves with that body;
// otherwise it is static. A trigger reports overlaps and does not collide.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/ray.h"

class btCollisionShape;

namespace engine {

class Rigidbody;
struct ColliderProxy;

// An axis-aligned box in world space.
struct Bounds {
    Vec3 center{0, 0, 0};
    Vec3 extents{0, 0, 0};  // half the size

    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.0f; }
    bool Contains(Vec3 p) const;
    bool Intersects(const Bounds& o) const;
    static Bounds FromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
};

enum class ShapeKind { Box, Sphere, Capsule, Plane };

class Collider : public Behaviour {
public:
    ~Collider() override;

    bool isTrigger = false;
    Vec3 center{0, 0, 0};

    // The enabled Rigidbody on this object or the nearest parent that has one.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the shape as the transform places it now.
    Bounds bounds() const;
    // Casts against this collider alone; a ray that starts inside misses.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity) const;
    // True while the collider takes part in the physics world.
    bool inWorld() const { return proxy_ != nullptr; }

    void OnEnable() override;
    void OnDisable() override;

    virtual ShapeKind shapeKind() const = 0;
    // World pose of the shape's own frame: object position plus the scaled
    // centre, and the object's rotation.
    Vec3 shapePosition() const;
    Quat shapeRotation() const;
    // Bullet shape for the current fields and the given lossy scale.
    virtual std::unique_ptr<btCollisionShape> MakeShape(Vec3 lossyScale) const = 0;
    // Volume of the shape at that scale (mass distribution among a body's colliders).
    virtual float Volume(Vec3 lossyScale) const = 0;
    // The shape's fields, compared each step to notice script changes.
    virtual std::vector<float> ShapeKey() const = 0;
    // Distance along `ray` to the surface and the outward normal there, in world space.
    virtual bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const = 0;
    virtual Bounds ComputeBounds() const = 0;

protected:
    // Logs a bad field value with the scene, object and field names.
    void ReportField(const std::string& field, const std::string& problem) const;

private:
    friend class PhysicsWorld;
    ColliderProxy* proxy_ = nullptr;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};

    void Awake() override;
    ShapeKind shapeKind() const override { return ShapeKind::Box; }
    std::unique_ptr<btCollisionShape> MakeShape(Vec3 lossyScale) const override;
    float Volume(Vec3 lossyScale) const override;
    std::vector<float> ShapeKey() const override;
    bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const override;
    Bounds ComputeBounds() const override;
    // Half extents in world units.
    Vec3 worldHalfExtents() const;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    void Awake() override;
    ShapeKind shapeKind() const override { return ShapeKind::Sphere; }
    std::unique_ptr<btCollisionShape> MakeShape(Vec3 lossyScale) const override;
    float Volume(Vec3 lossyScale) const override;
    std::vector<float> ShapeKey() const override;
    bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const override;
    Bounds ComputeBounds() const override;
    // Radius in world units (the largest scale axis).
    float worldRadius() const;
};

// A capsule along local axis `direction` (0 = x, 1 = y, 2 = z); `height` is
// its whole length, caps included.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;
    int direction = 1;

    void Awake() override;
    ShapeKind shapeKind() const override { return ShapeKind::Capsule; }
    std::unique_ptr<btCollisionShape> MakeShape(Vec3 lossyScale) const override;
    float Volume(Vec3 lossyScale) const override;
    std::vector<float> ShapeKey() const override;
    bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const override;
    Bounds ComputeBounds() const override;
    // World radius, and the world ends of the segment between the cap centres.
    float worldRadius() const;
    void WorldSegment(Vec3& a, Vec3& b) const;
};

// An infinite ground plane through `center`, facing the object's up axis;
// everything below it is solid. Always static, even under a Rigidbody.
class PlaneCollider : public Collider {
public:
    ShapeKind shapeKind() const override { return ShapeKind::Plane; }
    std::unique_ptr<btCollisionShape> MakeShape(Vec3 lossyScale) const override;
    float Volume(Vec3) const override { return 0; }
    std::vector<float> ShapeKey() const override;
    bool IntersectRay(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const override;
    Bounds ComputeBounds() const override;
    Vec3 worldNormal() const;
};

}  // namespace engine

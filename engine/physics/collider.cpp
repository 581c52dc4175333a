/*
 * Places collider shapes in the world, builds their Bullet counterparts and answers ray and bounds
 * queries with its own geometry instead of Bullet's. Enabling a collider adds it to the scene's
 * PhysicsWorld, and disabling or destroying it takes it out. Queries read the transform at the
 * time of the call, through shapePosition, shapeRotation and the lossy scale. MakeShape and the
 * world-size helpers must apply the same scaling and minimum size, or rays would meet a different
 * surface from the one that collides. The ray tests measure distance in units of the direction's
 * length, so directions should have length 1.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/bullet_bridge.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
// Smallest half side or radius of a scaled shape; a scale of 0 would otherwise leave it with no
// thickness.
constexpr float kMinDimension = 1e-4f;

float MaxAbs(float a, float b) { return std::max(std::abs(a), std::abs(b)); }
float MaxAbs(Vec3 v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

// Nearest entry of a ray into a sphere; the ray starts outside it.
bool RaySphere(const Ray& ray, Vec3 c, float r, float& t) {
    // Solves t*t + 2*b*t + cc = 0, which assumes a unit direction. From (0, 0, -5) along +z to a
    // unit sphere at the origin, b is -5, cc is 24 and disc is 1, so t is 4. With cc above 0 and b
    // not positive, the smaller root cannot be negative.
    const Vec3 m = ray.origin - c;
    const float b = glm::dot(m, ray.direction);
    const float cc = glm::dot(m, m) - r * r;
    if (cc <= 0) return false;
    const float disc = b * b - cc;
    if (disc < 0 || b > 0) return false;
    t = -b - std::sqrt(disc);
    return true;
}
}  // namespace

bool Bounds::Contains(Vec3 p) const {
    const Vec3 d = glm::abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

// Boxes overlap when their centres are no further apart on each axis than the summed half sizes.
// Touching counts: extents of 1 and 1 with centres 2 apart intersect.
bool Bounds::Intersects(const Bounds& o) const {
    const Vec3 d = glm::abs(o.center - center);
    const Vec3 e = extents + o.extents;
    return d.x <= e.x && d.y <= e.y && d.z <= e.z;
}

Collider::~Collider() {
    // A set proxy_ means the collider is still registered. FindService allows for a scene that has
    // no physics world at this point.
    if (proxy_)
        if (auto* world = scene().FindService<PhysicsWorld>()) world->RemoveCollider(*this, true);
}

Rigidbody* Collider::attachedRigidbody() const {
    // A Rigidbody that is not in the world is passed over and the search goes on upwards.
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* rb = t->gameObject().GetComponent<Rigidbody>(); rb && rb->inWorld()) return rb;
    return nullptr;
}

Bounds Collider::bounds() const { return ComputeBounds(); }

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
    // Compares the squared length, so a zero direction, which has no meaning for the tests, is
    // turned away here.
    if (glm::dot(ray.direction, ray.direction) < 0.5f) return false;
    float t;
    Vec3 n;
    if (!IntersectRay(ray, maxDistance, t, n)) return false;
    hit.collider = const_cast<Collider*>(this);
    hit.rigidbody = attachedRigidbody();
    hit.gameObject = &gameObject();
    // With a body, the transform is the body's, while gameObject remains the one that carries this
    // collider.
    hit.transform = hit.rigidbody ? &hit.rigidbody->transform() : &transform();
    hit.point = ray.GetPoint(t);
    hit.normal = n;
    hit.distance = t;
    return true;
}

void Collider::OnEnable() { scene().Service<PhysicsWorld>().AddCollider(*this); }

void Collider::OnDisable() {
    if (auto* world = scene().FindService<PhysicsWorld>()) world->RemoveCollider(*this);
}

Vec3 Collider::shapePosition() const {
    const Transform& t = transform();
    // The centre is scaled in local axes first and rotated after. For an unrotated object at (3,
    // 0, 0) with scale 2, centre (0, 1, 0) gives (3, 2, 0).
    return t.position() + t.rotation() * (center * t.lossyScale());
}

Quat Collider::shapeRotation() const { return transform().rotation(); }

void Collider::ReportField(const std::string& field, const std::string& problem) const {
    Log::Error(where() + ", " + field + ": " + problem);
}

// Box.

void BoxCollider::Awake() {
    for (int i = 0; i < 3; ++i) {
        // Each side is repaired on its own, so (2, 0, 3) becomes (2, 1, 3). A NaN also fails this
        // test and is replaced.
        if (size[i] > 0) continue;
        ReportField("BoxCollider.size", "every side must be positive, found " + std::to_string(size[i]) + "; using 1");
        size[i] = 1;
    }
}

Vec3 BoxCollider::worldHalfExtents() const {
    // The absolute value keeps the extents positive under a mirroring, negative scale.
    return glm::max(glm::abs(size * transform().lossyScale()) * 0.5f, Vec3(kMinDimension));
}

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(Vec3 lossyScale) const {
    const Vec3 h = glm::max(glm::abs(size * lossyScale) * 0.5f, Vec3(kMinDimension));
    return std::make_unique<btBoxShape>(ToBt(h));
}

float BoxCollider::Volume(Vec3 s) const {
    const Vec3 d = glm::abs(size * s);
    return d.x * d.y * d.z;
}

// A new field that affects the shape must be added here too, or changes made by scripts go
// unnoticed. The centre is included because it moves the shape.
std::vector<float> BoxCollider::ShapeKey() const { return {center.x, center.y, center.z, size.x, size.y, size.z}; }

bool BoxCollider::IntersectRay(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const {
    const Quat q = shapeRotation();
    const Quat qi = glm::inverse(q);
    const Vec3 h = worldHalfExtents();
    // Moves the ray into the box's frame, where the faces are axis-aligned. Rotation keeps
    // lengths, so the distance found there also holds in the world.
    const Vec3 o = qi * (ray.origin - shapePosition());
    const Vec3 d = qi * ray.direction;
    if (std::abs(o.x) <= h.x && std::abs(o.y) <= h.y && std::abs(o.z) <= h.z) return false;
    // Slab test: the entry is the latest of the three slab entries.
    float tEnter = -kInfinity, tExit = kInfinity;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them, and dividing would blow up. It
        // either misses outright or leaves the other axes to decide.
        if (std::abs(d[i]) < 1e-12f) {
            if (std::abs(o[i]) > h[i]) return false;
            continue;
        }
        float t0 = (-h[i] - o[i]) / d[i], t1 = (h[i] - o[i]) / d[i];
        // After the swap t0 is the entry, whichever way the ray points. With h 1, o -5 and d 1 the
        // slab spans 4 to 6.
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > tEnter) tEnter = t0, axis = i;
        tExit = std::min(tExit, t1);
    }
    // Entering one slab after leaving another is a miss, and a negative entry means the box lies
    // behind the origin.
    if (axis < 0 || tEnter > tExit || tEnter < 0 || tEnter > maxDistance) return false;
    Vec3 n(0);
    n[axis] = d[axis] > 0 ? -1.0f : 1.0f;
    distance = tEnter;
    normal = q * n;
    return true;
}

Bounds BoxCollider::ComputeBounds() const {
    const glm::mat3 r = glm::mat3_cast(shapeRotation());
    const Vec3 h = worldHalfExtents();
    Vec3 e(0);
    // Each rotated box axis adds its absolute reach to the world extents. A cube with half side 1
    // turned 45 degrees about y reaches 0.707 + 0.707 = 1.414 along x.
    for (int col = 0; col < 3; ++col) e += glm::abs(r[col]) * h[col];
    return {shapePosition(), e};
}

// Sphere.

void SphereCollider::Awake() {
    if (radius > 0) return;
    ReportField("SphereCollider.radius", "must be positive, found " + std::to_string(radius) + "; using 0.5");
    radius = 0.5f;
}

float SphereCollider::worldRadius() const {
    // A sphere stays round, so the largest scale axis counts: radius 0.5 at scale (1, 3, 2) gives
    // 1.5.
    return std::max(std::abs(radius) * MaxAbs(transform().lossyScale()), kMinDimension);
}

std::unique_ptr<btCollisionShape> SphereCollider::MakeShape(Vec3 s) const {
    return std::make_unique<btSphereShape>(std::max(std::abs(radius) * MaxAbs(s), kMinDimension));
}

float SphereCollider::Volume(Vec3 s) const {
    const float r = std::abs(radius) * MaxAbs(s);
    return 4.0f / 3.0f * kPi * r * r * r;
}

std::vector<float> SphereCollider::ShapeKey() const { return {center.x, center.y, center.z, radius}; }

bool SphereCollider::IntersectRay(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const {
    const Vec3 c = shapePosition();
    float t;
    if (!RaySphere(ray, c, worldRadius(), t) || t > maxDistance) return false;
    distance = t;
    normal = glm::normalize(ray.GetPoint(t) - c);
    return true;
}

Bounds SphereCollider::ComputeBounds() const { return {shapePosition(), Vec3(worldRadius())}; }

// Capsule.

void CapsuleCollider::Awake() {
    if (direction < 0 || direction > 2) {
        ReportField("CapsuleCollider.direction",
                    "must be 0 (x), 1 (y) or 2 (z), found " + std::to_string(direction) + "; using 1");
        direction = 1;
    }
    if (radius <= 0) {
        ReportField("CapsuleCollider.radius", "must be positive, found " + std::to_string(radius) + "; using 0.5");
        radius = 0.5f;
    }
    // Zero is allowed: CapsuleDims raises the height to twice the radius, which makes a sphere.
    if (height < 0) {
        ReportField("CapsuleCollider.height", "must not be negative, found " + std::to_string(height) + "; using 2");
        height = 2;
    }
}

namespace {
// Radius and full height of a capsule at a scale: the radius follows the two
// axes across the capsule, the height the axis along it.
void CapsuleDims(const CapsuleCollider& c, Vec3 s, float& r, float& h) {
    // Clamped again because the field is public and can change after Awake, and it is used as an
    // index.
    const int a = std::clamp(c.direction, 0, 2);
    r = std::max(std::abs(c.radius) * MaxAbs(s[(a + 1) % 3], s[(a + 2) % 3]), kMinDimension);
    // The height never drops below both caps, so h - 2 * r cannot be negative. Radius 0.5 and
    // height 2 along y at scale (2, 1, 1) give r 1 and h 2, a sphere.
    h = std::max(std::abs(c.height * s[a]), 2 * r);
}
}  // namespace

float CapsuleCollider::worldRadius() const {
    float r, h;
    CapsuleDims(*this, transform().lossyScale(), r, h);
    return r;
}

void CapsuleCollider::WorldSegment(Vec3& a, Vec3& b) const {
    float r, h;
    CapsuleDims(*this, transform().lossyScale(), r, h);
    Vec3 axis(0);
    axis[std::clamp(direction, 0, 2)] = 1;
    // Runs from the middle to a cap centre, not to the tip: h 2 and r 0.5 give 0.5. For a sphere
    // both ends coincide.
    const Vec3 half = shapeRotation() * axis * (h * 0.5f - r);
    const Vec3 c = shapePosition();
    a = c - half;
    b = c + half;
}

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(Vec3 s) const {
    float r, h;
    CapsuleDims(*this, s, r, h);
    // Bullet's capsule height is the distance between the cap centres, so h 2 with r 0.5 is passed
    // as 1.
    const float cylinder = h - 2 * r;
    switch (std::clamp(direction, 0, 2)) {
    case 0:
        return std::make_unique<btCapsuleShapeX>(r, cylinder);
    case 2:
        return std::make_unique<btCapsuleShapeZ>(r, cylinder);
    default:
        return std::make_unique<btCapsuleShape>(r, cylinder);
    }
}

float CapsuleCollider::Volume(Vec3 s) const {
    float r, h;
    CapsuleDims(*this, s, r, h);
    return kPi * r * r * (h - 2 * r) + 4.0f / 3.0f * kPi * r * r * r;
}

std::vector<float> CapsuleCollider::ShapeKey() const {
    return {center.x, center.y, center.z, radius, height, static_cast<float>(direction)};
}

bool CapsuleCollider::IntersectRay(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const {
    Vec3 a, b;
    WorldSegment(a, b);
    const float r = worldRadius();
    // Inside when the origin is within r of the segment.
    const Vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    auto closestOnSegment = [&](Vec3 p) {
        // The guard avoids dividing by zero when the capsule has shrunk to a sphere.
        const float s = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        return a + ab * s;
    };
    if (glm::length(ray.origin - closestOnSegment(ray.origin)) <= r) return false;
    float best = kInfinity;
    // The side: the ray against the infinite cylinder, kept where it lands between the caps.
    if (len2 > 0) {
        const Vec3 axis = ab / std::sqrt(len2);
        const Vec3 m = ray.origin - a;
        // Removing the parts along the axis reduces the cylinder to a circle, solved as a
        // quadratic with a halved middle term.
        const Vec3 dPerp = ray.direction - axis * glm::dot(ray.direction, axis);
        const Vec3 mPerp = m - axis * glm::dot(m, axis);
        const float qa = glm::dot(dPerp, dPerp), qb = glm::dot(mPerp, dPerp), qc = glm::dot(mPerp, mPerp) - r * r;
        // A ray parallel to the axis cannot enter through the side, so it is left to the caps.
        if (qa > 1e-12f) {
            const float disc = qb * qb - qa * qc;
            if (disc >= 0) {
                const float t = (-qb - std::sqrt(disc)) / qa;
                const float along = glm::dot(m + ray.direction * t, axis);
                if (t >= 0 && along >= 0 && along * along <= len2) best = t;
            }
        }
    }
    // Testing whole spheres is enough: each lies inside the capsule, so its hidden half cannot
    // give an entry earlier than the true surface.
    for (Vec3 c : {a, b}) {
        float t;
        if (RaySphere(ray, c, r, t) && t < best) best = t;
    }
    if (best > maxDistance) return false;
    distance = best;
    const Vec3 p = ray.GetPoint(best);
    // Pointing away from the nearest point of the segment gives the right normal on both the side
    // and the caps.
    normal = glm::normalize(p - closestOnSegment(p));
    return true;
}

Bounds CapsuleCollider::ComputeBounds() const {
    Vec3 a, b;
    WorldSegment(a, b);
    const float r = worldRadius();
    return Bounds::FromMinMax(glm::min(a, b) - Vec3(r), glm::max(a, b) + Vec3(r));
}

// Plane.

Vec3 PlaneCollider::worldNormal() const { return glm::normalize(shapeRotation() * kUp); }

std::unique_ptr<btCollisionShape> PlaneCollider::MakeShape(Vec3) const {
    // The shape is the plane y = 0 in its own frame; centre and rotation are not part of it.
    return std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
}

std::vector<float> PlaneCollider::ShapeKey() const { return {center.x, center.y, center.z}; }

bool PlaneCollider::IntersectRay(const Ray& ray, float maxDistance, float& distance, Vec3& normal) const {
    const Vec3 n = worldNormal();
    const float height = glm::dot(ray.origin - shapePosition(), n);
    const float rate = glm::dot(ray.direction, n);
    // Only a ray from above the plane that heads down can hit. With height 3 and rate -0.5 the
    // distance is 6.
    if (height <= 0 || rate >= 0) return false;
    const float t = -height / rate;
    if (t > maxDistance) return false;
    distance = t;
    normal = n;
    return true;
}

Bounds PlaneCollider::ComputeBounds() const {
    constexpr float kFar = 1e9f;
    const Vec3 n = worldNormal();
    Vec3 e;
    // The plane spreads along an axis by the sine of the angle between that axis and the normal. A
    // level plane gets (1e9, 0, 1e9). The max stops rounding from putting a negative number under
    // the root.
    for (int i = 0; i < 3; ++i) e[i] = kFar * std::sqrt(std::max(0.0f, 1 - n[i] * n[i]));
    return {shapePosition(), e};
}

}  // namespace engine

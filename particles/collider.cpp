/*
 * Answers the solver's geometric questions about collider shapes: the closest surface point, where
 * a segment first enters a shape, and a bounding box. The two queries share one path: carry the
 * input into the frame of the pose, subtract the shape's center, solve about the origin, then add
 * the center back and return to the caller's space. Poses hold only a position and a rotation, so
 * distances and segment fractions found locally hold outside too. The pose functions rely on unit
 * quaternions.
 */
#include "particles/collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace particles {

// The conjugate equals the inverse only for a unit quaternion, so the rotation must be normalized
// beforehand.
Pose Pose::Inverse() const {
    glm::quat inv = glm::conjugate(rotation);
    return Pose{inv * -position, inv};
}

// Applies the child first, then this pose. Normalizing the product keeps rounding errors from
// building up over long chains.
Pose Pose::operator*(const Pose& child) const {
    return Pose{TransformPoint(child.position), glm::normalize(rotation * child.rotation)};
}

// Blends the quaternions linearly and normalizes the result. q and -q are the same rotation, so
// flipping b on a negative dot product makes the blend take the shorter way round. t is not
// clamped.
Pose Interpolate(const Pose& a, const Pose& b, float t) {
    glm::quat qb = glm::dot(a.rotation, b.rotation) < 0.0f ? -b.rotation : b.rotation;
    glm::quat q = a.rotation * (1.0f - t) + qb * t;
    float len = glm::length(q);
    return Pose{a.position + (b.position - a.position) * t, len > 1e-12f ? q / len : b.rotation};
}

ColliderShape ColliderShape::Sphere(float radius, glm::vec3 center) {
    ColliderShape s;
    s.type = ShapeType::Sphere;
    s.radius = radius;
    s.center = center;
    return s;
}

ColliderShape ColliderShape::Box(glm::vec3 halfExtents, glm::vec3 center) {
    ColliderShape s;
    s.type = ShapeType::Box;
    s.halfExtents = halfExtents;
    s.center = center;
    return s;
}

ColliderShape ColliderShape::Capsule(float radius, float height, int axis, glm::vec3 center) {
    ColliderShape s;
    s.type = ShapeType::Capsule;
    s.radius = radius;
    s.height = height;
    // The axis later indexes a vector component, so a value outside 0 to 2 falls back to y.
    s.axis = axis < 0 || axis > 2 ? 1 : axis;
    s.center = center;
    return s;
}

ColliderShape ColliderShape::Plane(glm::vec3 center) {
    ColliderShape s;
    s.type = ShapeType::Plane;
    s.center = center;
    return s;
}

// Closest point on a box centred at the origin; inside, the nearest face wins.
static SurfacePoint ClosestOnBox(const glm::vec3& e, const glm::vec3& p) {
    // Clamping leaves p unchanged exactly when it is inside or on the box. With e = (1, 1, 1) and
    // p = (3, 0, 0), q is (1, 0, 0) and the distance 2.
    glm::vec3 q = glm::clamp(p, -e, e);
    SurfacePoint r;
    if (q != p) {
        glm::vec3 d = p - q;
        float len = glm::length(d);
        r.distance = len;
        r.point = q;
        r.normal = len > 1e-12f ? d / len : glm::vec3(0.0f, 1.0f, 0.0f);
        return r;
    }
    // For e = (1, 1, 1) and p = (0.2, -0.9, 0) the gaps are 0.8, 0.1 and 1, so y wins: distance
    // -0.1, normal -y, point (0.2, -1, 0). Equal gaps keep the earlier axis.
    int axis = 0;
    float best = e.x - std::fabs(p.x);
    for (int i = 1; i < 3; ++i) {
        float gap = e[i] - std::fabs(p[i]);
        if (gap < best) {
            best = gap;
            axis = i;
        }
    }
    r.distance = -best;
    r.normal = glm::vec3(0.0f);
    r.normal[axis] = p[axis] >= 0.0f ? 1.0f : -1.0f;
    r.point = p;
    r.point[axis] = e[axis] * r.normal[axis];
    return r;
}

// At the very centre no direction is defined, so +y stands in and the distance is -radius.
static SurfacePoint ClosestOnSphere(const glm::vec3& c, float radius, const glm::vec3& p) {
    glm::vec3 d = p - c;
    float len = glm::length(d);
    glm::vec3 n = len > 1e-12f ? d / len : glm::vec3(0.0f, 1.0f, 0.0f);
    return SurfacePoint{len - radius, c + n * radius, n};
}

SurfacePoint ClosestPoint(const ColliderShape& shape, const Pose& pose, const glm::vec3& p) {
    glm::vec3 local = pose.InverseTransformPoint(p) - shape.center;
    SurfacePoint r;
    switch (shape.type) {
    case ShapeType::Sphere:
        r = ClosestOnSphere(glm::vec3(0.0f), shape.radius, local);
        break;
    case ShapeType::Box:
        r = ClosestOnBox(shape.halfExtents, local);
        break;
    case ShapeType::Capsule: {
        float h = 0.5f * shape.height;
        // The nearest point of the capsule's segment turns the query into one on a sphere: with
        // height 2 and a local coordinate of 5 along the axis, the ball sits at 1.
        glm::vec3 c(0.0f);
        c[shape.axis] = glm::clamp(local[shape.axis], -h, h);
        r = ClosestOnSphere(c, shape.radius, local);
        break;
    }
    case ShapeType::Plane:
        r = SurfacePoint{local.y, glm::vec3(local.x, 0.0f, local.z), glm::vec3(0.0f, 1.0f, 0.0f)};
        break;
    }
    r.point = pose.TransformPoint(r.point + shape.center);
    r.normal = pose.TransformVector(r.normal);
    return r;
}

namespace {

// The first root in (0, 1] of |p + t d|^2 = r^2 for p outside the ball, or -1.
float EnterBall(const glm::vec3& p, const glm::vec3& d, float r) {
    // Quadratic with a halved b. For p = (3, 0, 0), d = (-4, 0, 0), r = 1: a = 16, b = -12, c = 8,
    // disc = 16, so t = (12 - 4) / 16 = 0.5, which is x = 1.
    float a = glm::dot(d, d), b = glm::dot(p, d), c = glm::dot(p, p) - r * r;
    if (c <= 0.0f || a <= 0.0f || b >= 0.0f) return -1.0f;  // inside, not moving, or moving away
    float disc = b * b - a * c;
    if (disc < 0.0f) return -1.0f;
    float t = (-b - std::sqrt(disc)) / a;
    return t <= 1.0f ? t : -1.0f;
}

}  // namespace

// Writes t and entry only when it returns true. A negative best means that no entry was found.
bool SegmentEntry(const ColliderShape& shape, const Pose& pose, const glm::vec3& a, const glm::vec3& b, float& t,
                  SurfacePoint& entry) {
    const glm::vec3 la = pose.InverseTransformPoint(a) - shape.center;
    const glm::vec3 d = pose.InverseTransformPoint(b) - shape.center - la;
    float best = -1.0f;
    glm::vec3 normal(0.0f, 1.0f, 0.0f);
    switch (shape.type) {
    case ShapeType::Sphere:
        best = EnterBall(la, d, shape.radius);
        if (best >= 0.0f) normal = glm::normalize(la + d * best);
        break;
    case ShapeType::Box: {
        // Slabs: the segment enters where it has crossed the near plane of every axis.
        float enter = 0.0f, exit = 1.0f;
        int axis = -1;
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const float e = shape.halfExtents[k];
            inside = inside && std::fabs(la[k]) < e;
            // A segment parallel to this pair of faces would divide by zero: it either stays
            // outside the slab for good or is not limited by it.
            if (d[k] == 0.0f) {
                if (std::fabs(la[k]) >= e) return false;
                continue;
            }
            // With e = 1, la = 3 and d = -4 the crossings are 1 and 0.5; swapped, the segment
            // enters at 0.5 and leaves at 1.
            float t0 = (-e - la[k]) / d[k], t1 = (e - la[k]) / d[k];
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > enter) {
                enter = t0;
                axis = k;
            }
            exit = std::min(exit, t1);
        }
        // axis stays -1 when no near plane is crossed after the start, as when a lies on a face
        // and moves inward. enter > exit means one slab is left before another is reached.
        if (inside || axis < 0 || enter > exit) return false;
        best = enter;
        normal = glm::vec3(0.0f);
        normal[axis] = d[axis] > 0.0f ? -1.0f : 1.0f;
        break;
    }
    case ShapeType::Capsule: {
        // The side (a cylinder about the axis) and the two end balls; the first entry wins.
        const float h = 0.5f * shape.height, r = shape.radius;
        const int k = shape.axis;
        glm::vec3 pa = la, pd = d;
        // Without the axis component, the endless cylinder becomes a circle that EnterBall can
        // solve.
        pa[k] = 0.0f;
        pd[k] = 0.0f;
        {
            glm::vec3 c(0.0f);
            c[k] = glm::clamp(la[k], -h, h);
            // Needed because a point between the ends can be inside the capsule yet outside both
            // end balls, which would then report a false entry.
            if (glm::dot(la - c, la - c) <= r * r) return false;  // a is inside
        }
        float side = EnterBall(pa, pd, r);
        if (side >= 0.0f) {
            float along = la[k] + d[k] * side;
            // Beyond the ends the hit is on the endless cylinder, not on the capsule; the end
            // balls decide there.
            if (along >= -h && along <= h) {
                best = side;
                normal = glm::normalize(pa + pd * side);
            }
        }
        for (float end : {-h, h}) {
            glm::vec3 c(0.0f);
            c[k] = end;
            float te = EnterBall(la - c, d, r);
            if (te >= 0.0f && (best < 0.0f || te < best)) {
                best = te;
                normal = glm::normalize(la + d * te - c);
            }
        }
        break;
    }
    case ShapeType::Plane:
        // Only a crossing from above counts. From height 3 to height -1 the fraction is 3 / 4 =
        // 0.75.
        if (la.y > 0.0f && la.y + d.y < 0.0f) {
            best = la.y / (la.y - (la.y + d.y));
            normal = glm::vec3(0.0f, 1.0f, 0.0f);
        }
        break;
    }
    // Written as a negation so that a NaN is refused as well.
    if (!(best >= 0.0f && best <= 1.0f)) return false;
    t = best;
    entry.distance = 0.0f;
    entry.point = pose.TransformPoint(la + d * best + shape.center);
    entry.normal = pose.TransformVector(normal);
    return true;
}

void ShapeBounds(const ColliderShape& shape, const Pose& pose, glm::vec3& outMin, glm::vec3& outMax) {
    glm::vec3 extent(0.0f);
    switch (shape.type) {
    case ShapeType::Sphere:
        extent = glm::vec3(shape.radius);
        break;
    case ShapeType::Box: {
        // |R| e gives the half size of the rotated box.
        glm::mat3 r = glm::mat3_cast(pose.rotation);
        // Each matrix column is a rotated box axis. Half extents (2, 1, 1) turned 45 degrees about
        // z reach about 2.12 along x.
        for (int i = 0; i < 3; ++i) extent += glm::abs(r[i]) * shape.halfExtents[i];
        break;
    }
    case ShapeType::Capsule: {
        glm::vec3 a(0.0f);
        a[shape.axis] = 0.5f * shape.height;
        // The two end centres lie at plus and minus the rotated half segment, so its absolute
        // value plus the radius covers both balls.
        extent = glm::abs(pose.rotation * a) + glm::vec3(shape.radius);
        break;
    }
    case ShapeType::Plane: {
        float inf = std::numeric_limits<float>::infinity();
        outMin = glm::vec3(-inf);
        outMax = glm::vec3(inf);
        return;
    }
    }
    glm::vec3 c = pose.TransformPoint(shape.center);
    outMin = c - extent;
    outMax = c + extent;
}

}  // namespace particles

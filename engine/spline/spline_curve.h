#pragma once
// A smooth curve through control points (centripetal Catmull-Rom, so it never
// loops or cusps between close points), open or closed, walked by arc length.
// Plain data: the Spline component holds one in its object's local space.

#include <vector>

#include "engine/core/math.h"

namespace engine {

class SplineCurve {
public:
    // Samples per segment of the arc-length table.
    static constexpr int kSamplesPerSegment = 32;

    SplineCurve() = default;
    SplineCurve(std::vector<Vec3> points, bool closed) { Set(std::move(points), closed); }

    // Replaces the control points and rebuilds the arc-length table.
    void Set(std::vector<Vec3> points, bool closed);

    const std::vector<Vec3>& points() const { return points_; }
    bool closed() const { return closed_; }
    // Whole length along the curve (0 with fewer than two points).
    float length() const { return table_.empty() ? 0 : table_.back(); }
    int segmentCount() const;

    // The point at `distance` along the curve from its first control point:
    // clamped to the ends of an open curve, wrapped around a closed one.
    Vec3 PointAt(float distance) const;
    // Unit direction of travel at `distance` (+z when the curve has no length).
    Vec3 TangentAt(float distance) const;
    // The point at parameter `t` of segment `segment` (t in [0, 1]).
    Vec3 Evaluate(int segment, float t) const;

private:
    // The segment and its parameter at `distance` (already clamped or wrapped).
    void Locate(float distance, int& segment, float& t) const;
    float Wrap(float distance) const;
    Vec3 ControlPoint(int index) const;

    std::vector<Vec3> points_;
    bool closed_ = false;
    // Cumulative length at every sample: segment s, sample k is entry s * kSamplesPerSegment + k.
    std::vector<float> table_;
};

}  // namespace engine

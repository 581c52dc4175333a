/*
 * Evaluates a smooth curve through control points and walks it by distance instead of by raw
 * parameter. Set samples the segments into a table of cumulative lengths; PointAt then wraps or
 * clamps the distance, finds the table interval holding it and evaluates the curve there. The
 * table must match the points, so both change only in Set.
 */
#include "engine/spline/spline_curve.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Centripetal knot spacing: |p1 - p0|^0.5, kept above zero for repeated points.
float KnotStep(Vec3 a, Vec3 b) { return std::max(std::sqrt(glm::length(b - a)), 1e-4f); }
}  // namespace

void SplineCurve::Set(std::vector<Vec3> points, bool closed) {
    points_ = std::move(points);
    closed_ = closed;
    table_.clear();
    const int segments = segmentCount();
    // With fewer than two points the table stays empty, which length and PointAt take as the sign
    // of a curve without extent.
    if (segments < 1) return;
    table_.reserve(static_cast<size_t>(segments * kSamplesPerSegment + 1));
    table_.push_back(0);
    float total = 0;
    Vec3 previous = Evaluate(0, 0);
    // k starts at 1 because a segment's first sample is the previous segment's last. Two segments
    // therefore give 65 entries, and straight chords between samples stand in for the arc.
    for (int s = 0; s < segments; ++s)
        for (int k = 1; k <= kSamplesPerSegment; ++k) {
            const Vec3 p = Evaluate(s, static_cast<float>(k) / kSamplesPerSegment);
            total += glm::length(p - previous);
            previous = p;
            table_.push_back(total);
        }
}

int SplineCurve::segmentCount() const {
    const int n = static_cast<int>(points_.size());
    if (n < 2) return 0;
    // A closed curve has one more segment, from the last point back to the first.
    return closed_ ? n : n - 1;
}

Vec3 SplineCurve::ControlPoint(int index) const {
    const int n = static_cast<int>(points_.size());
    // The double modulo handles negative indices: with four points, -1 gives 3 and 5 gives 1.
    if (closed_) return points_[static_cast<size_t>(((index % n) + n) % n)];
    // An open curve's ends continue straight: the missing neighbour mirrors the inner one.
    if (index < 0) return 2.0f * points_[0] - points_[1];
    if (index >= n) return 2.0f * points_[static_cast<size_t>(n - 1)] - points_[static_cast<size_t>(n - 2)];
    return points_[static_cast<size_t>(index)];
}

Vec3 SplineCurve::Evaluate(int segment, float t) const {
    if (points_.empty()) return {0, 0, 0};
    if (points_.size() == 1) return points_[0];
    const Vec3 p0 = ControlPoint(segment - 1), p1 = ControlPoint(segment), p2 = ControlPoint(segment + 1),
               p3 = ControlPoint(segment + 2);
    // Barry and Goldman's pyramid over the knots t0 = 0 < t1 < t2 < t3.
    const float t0 = 0, t1 = t0 + KnotStep(p0, p1), t2 = t1 + KnotStep(p1, p2), t3 = t2 + KnotStep(p2, p3);
    // Maps t onto the middle knot interval, so t = 0 yields p1 and t = 1 yields p2. With t1 = 2
    // and t2 = 5, t = 0.5 gives u = 3.5.
    const float u = t1 + (t2 - t1) * t;
    const Vec3 a1 = (t1 - u) / (t1 - t0) * p0 + (u - t0) / (t1 - t0) * p1;
    const Vec3 a2 = (t2 - u) / (t2 - t1) * p1 + (u - t1) / (t2 - t1) * p2;
    const Vec3 a3 = (t3 - u) / (t3 - t2) * p2 + (u - t2) / (t3 - t2) * p3;
    const Vec3 b1 = (t2 - u) / (t2 - t0) * a1 + (u - t0) / (t2 - t0) * a2;
    const Vec3 b2 = (t3 - u) / (t3 - t1) * a2 + (u - t1) / (t3 - t1) * a3;
    return (t2 - u) / (t2 - t1) * b1 + (u - t1) / (t2 - t1) * b2;
}

float SplineCurve::Wrap(float distance) const {
    const float total = length();
    if (total <= 0) return 0;
    if (!closed_) return std::clamp(distance, 0.0f, total);
    const float wrapped = std::fmod(distance, total);
    // fmod keeps the sign of the distance: on a length of 10, -3 stays -3 and becomes 7 here.
    return wrapped < 0 ? wrapped + total : wrapped;
}

void SplineCurve::Locate(float distance, int& segment, float& t) const {
    const auto it = std::upper_bound(table_.begin(), table_.end(), distance);
    size_t i = static_cast<size_t>(it - table_.begin());
    // At the full length upper_bound returns the end, so the index is pulled back to the last
    // interval.
    i = std::clamp<size_t>(i, 1, table_.size() - 1);
    const float before = table_[i - 1], after = table_[i];
    const float f = after > before ? (distance - before) / (after - before) : 0;
    const float sample = static_cast<float>(i - 1) + std::clamp(f, 0.0f, 1.0f);
    // Sample 40.5 is segment 1 at t = 8.5 / 32. The very last sample would start a segment that
    // does not exist, so it becomes t = 1 of the last one.
    segment = std::min(static_cast<int>(sample) / kSamplesPerSegment, segmentCount() - 1);
    t = (sample - static_cast<float>(segment * kSamplesPerSegment)) / kSamplesPerSegment;
}

Vec3 SplineCurve::PointAt(float distance) const {
    if (table_.empty()) return points_.empty() ? Vec3(0, 0, 0) : points_[0];
    int segment = 0;
    float t = 0;
    Locate(Wrap(distance), segment, t);
    return Evaluate(segment, t);
}

Vec3 SplineCurve::TangentAt(float distance) const {
    const float total = length();
    if (total <= 0) return {0, 0, 1};
    const float h = std::min(0.01f, total * 0.001f);
    float a = distance - h, b = distance + h;
    // At an open end the difference becomes one-sided; on a closed curve PointAt wraps both probes
    // across the seam.
    if (!closed_) a = std::clamp(a, 0.0f, total), b = std::clamp(b, 0.0f, total);
    const Vec3 d = PointAt(b) - PointAt(a);
    const float len = glm::length(d);
    return len > 0 ? d / len : Vec3(0, 0, 1);
}

}  // namespace engine

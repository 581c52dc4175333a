#pragma once
// A path in a scene: the Spline component holds a curve through control
// points given in its object's local space; the SplineFollower moves its own
// object along a spline at a speed, by arc length.
//
//   {"type": "Spline", "points": [[0, 0, 0], [5, 0, 2], [10, 0, 0]], "closed": false}
//   {"type": "SplineFollower", "spline": {"ref": "track"}, "speed": 20, "followMode": "Once"}

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/spline/spline_curve.h"

namespace engine {

class TypeRegistry;

class Spline : public Behaviour {
public:
    std::vector<Vec3> points;  // control points, local to the object
    bool closed = false;

    void Awake() override;
    // Call after changing `points` or `closed` from code.
    void Rebuild();

    float length() const;                  // in world units (the object's scale applies)
    Vec3 PointAt(float distance) const;    // world position at a distance along the curve
    Vec3 TangentAt(float distance) const;  // world direction of travel there
    const SplineCurve& curve() const { return curve_; }

private:
    void EnsureBuilt() const;
    mutable SplineCurve curve_;
    mutable bool built_ = false;
    mutable float scale_ = 1;
};

// What a follower does at the end of an open spline (a closed one has none).
enum class SplineFollowMode { Once, Loop, PingPong };

class SplineFollower : public Behaviour {
public:
    Ref<Spline> spline;
    float speed = 0;     // world units per second along the spline; 0 waits where it is
    float distance = 0;  // travelled from the spline's start
    SplineFollowMode followMode = SplineFollowMode::Once;
    bool faceForward = true;    // turn the object along the direction of travel
    bool destroyAtEnd = false;  // a Once follower removes its object when it arrives

    // Called whenever the follower reaches an end of an open spline (each turn of a
    // Loop or PingPong follower, once for Once).
    std::function<void()> onEndReached;

    void Start() override;
    void Update() override;

    // Starts moving at `newSpeed`; Stop waits where it is.
    void Play(float newSpeed);
    void Stop();
    // Follows another spline from its start.
    void SetSpline(Spline* newSpline);
    // Puts the object at `distance` on its spline now.
    void Place();
    bool finished() const { return finished_; }

private:
    bool finished_ = false;
    int direction_ = 1;
};

void RegisterSplineTypes(TypeRegistry& registry);

}  // namespace engine

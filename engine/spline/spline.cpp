/*
 * Turns distances in world units into points and directions on a curve stored in local space, and
 * moves an object along it each frame. A query on the spline first makes sure the curve exists and
 * rereads the object's scale, then converts the distance to local units. The follower's Update
 * advances the distance, settles what happens at an end, places the object and only then reports
 * the end.
 */
#include "engine/spline/spline.h"

#include <cmath>

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"

namespace engine {

void Spline::Awake() { Rebuild(); }

void Spline::Rebuild() {
    curve_.Set(points, closed);
    built_ = true;
}

// Builds on first use, so a query made before Awake still finds a curve. The scale is reread each
// time because the object may be rescaled without a Rebuild.
void Spline::EnsureBuilt() const {
    if (!built_) {
        curve_.Set(points, closed);
        built_ = true;
    }
    const Vec3 s = transform().lossyScale();
    // One factor stands for all three axes: scale (1, 2, 3) gives 2, so a local length of 10
    // counts as 20 and world distance 10 samples local distance 5.
    scale_ = (std::abs(s.x) + std::abs(s.y) + std::abs(s.z)) / 3.0f;
}

float Spline::length() const {
    EnsureBuilt();
    return curve_.length() * scale_;
}

Vec3 Spline::PointAt(float d) const {
    EnsureBuilt();
    return transform().TransformPoint(curve_.PointAt(scale_ > 0 ? d / scale_ : 0));
}

Vec3 Spline::TangentAt(float d) const {
    EnsureBuilt();
    const Vec3 local = curve_.TangentAt(scale_ > 0 ? d / scale_ : 0);
    const Vec3 world = transform().TransformDirection(local);
    const float len = glm::length(world);
    return len > 0 ? world / len : Vec3(0, 0, 1);
}

// Keeps distance and direction, so a Once follower that stopped at the far end finishes again on
// its next Update if played forward.
void SplineFollower::Play(float newSpeed) {
    speed = newSpeed;
    finished_ = false;
}

void SplineFollower::Stop() { speed = 0; }

void SplineFollower::SetSpline(Spline* newSpline) {
    spline = Ref<Spline>(newSpline);
    distance = 0;
    direction_ = 1;
    finished_ = false;
    Place();
}

void SplineFollower::Place() {
    Spline* s = spline.Get();
    if (!s) return;
    transform().SetPosition(s->PointAt(distance));
    if (faceForward) {
        const Vec3 tangent = s->TangentAt(distance) * static_cast<float>(direction_);
        transform().SetRotation(LookRotation(tangent, kUp));
    }
}

void SplineFollower::Start() { Place(); }

void SplineFollower::Update() {
    Spline* s = spline.Get();
    if (!s || speed == 0 || finished_) return;
    const float total = s->length();
    if (total <= 0) return;
    distance += speed * static_cast<float>(direction_) * Engine::Current().time().delta();
    bool reachedEnd = false;
    if (s->closed) {
        distance = std::fmod(distance, total);
        // fmod keeps the sign of its input: with total 10, -0.5 stays -0.5 and becomes 9.5 here.
        if (distance < 0) distance += total;
    } else if (distance >= total || distance <= 0) {
        reachedEnd = true;
        switch (followMode) {
        case SplineFollowMode::Once:
            distance = std::clamp(distance, 0.0f, total);
            finished_ = true;
            break;
        case SplineFollowMode::Loop:
            distance = std::fmod(std::fmod(distance, total) + total, total);
            break;
        case SplineFollowMode::PingPong:
            // Reflects the overshoot so no travel is lost: with total 10, 10.5 becomes 9.5 and
            // -0.5 becomes 0.5.
            distance = distance >= total ? 2 * total - distance : -distance;
            direction_ = -direction_;
            break;
        }
    }
    Place();
    if (!reachedEnd) return;
    if (onEndReached) onEndReached();
    // Tested after the callback, so a callback that calls Play or SetSpline clears finished_ and
    // keeps the object.
    if (finished_ && destroyAtEnd) scene().Destroy(gameObject());
}

void RegisterSplineTypes(TypeRegistry& registry) {
    RegisterEnum<SplineFollowMode>(
        {{"Once", SplineFollowMode::Once}, {"Loop", SplineFollowMode::Loop}, {"PingPong", SplineFollowMode::PingPong}});
    registry.Type<Spline>("Spline").Field("points", &Spline::points).Field("closed", &Spline::closed);
    registry.Type<SplineFollower>("SplineFollower")
        .Field("spline", &SplineFollower::spline)
        .Field("speed", &SplineFollower::speed)
        .Field("distance", &SplineFollower::distance)
        .Field("followMode", &SplineFollower::followMode)
        .Field("faceForward", &SplineFollower::faceForward)
        .Field("destroyAtEnd", &SplineFollower::destroyAtEnd)
        .Method("Stop", &SplineFollower::Stop);
}

}  // namespace engine

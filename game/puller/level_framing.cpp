/*
 * Works out where a camera of fixed tilt must stand so that a set of points fits the free part of
 * the screen, and moves the stage's cameras there. Frame takes the box corners from Points and
 * asks FramedPosition for a place per camera, since each may have its own field of view.
 * FramedPosition changes no member: it measures the points along the camera's axes and searches
 * for the shortest distance that works. Awake frames once, so a later change of screen size or
 * targets needs another call of Frame.
 */
#include "game/puller/level_framing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"

using engine::Vec3;

void LevelFraming::Awake() { Frame(); }

engine::Quat LevelFraming::Rotation() const { return engine::EulerToQuat({pitch, yaw, 0}); }

std::vector<Vec3> LevelFraming::Points() const {
    std::vector<Vec3> points = extraPoints;
    for (const auto& target : targets) {
        const engine::GameObject* object = target.Get();
        if (!object) continue;
        const Vec3 p = object->transform().position();
        // Eight corners per target. The box starts half a unit below the position but never under
        // y = 0: with the default height a target at y = 2 gives corners at 1.5 and 3.7, one at y
        // = 0.3 gives 0 and 2.2.
        for (float dx : {-targetRadius, targetRadius})
            for (float dz : {-targetRadius, targetRadius})
                for (float y : {0.0f, targetHeight})
                    points.push_back({p.x + dx, std::max(p.y - 0.5f, 0.0f) + y, p.z + dz});
    }
    return points;
}

Vec3 LevelFraming::FramedPosition(const std::vector<Vec3>& points, float fov, float aspect) const {
    if (points.empty()) return {0, 0, 0};
    const engine::Quat r = Rotation();
    const engine::Quat inverse = glm::inverse(r);
    Vec3 centre(0);
    for (const Vec3& p : points) centre += p / static_cast<float>(points.size());
    // Points in the camera's frame (x right, y up, z forward) around the centre.
    std::vector<Vec3> local;
    for (const Vec3& p : points) local.push_back(inverse * (p - centre));
    const float t = std::tan(glm::radians(fov) * 0.5f);
    const float kx = t * aspect * (1 - margin);
    // A band is a share of the whole height while t covers half of it, hence the factor 2. The
    // defaults leave 1 - 0.48 - 0.04 = 0.48 of the upper half and 0.64 of the lower; the floor of
    // 0.05 keeps some room under very wide bands.
    const float kTop = t * std::max(0.05f, 1 - 2 * topBand - margin);
    const float kBottom = t * std::max(0.05f, 1 - 2 * bottomBand - margin);
    // For a distance d behind the centre, the camera's sideways and upward
    // offsets that keep every point inside, if there are any.
    auto fit = [&](float d, float& u, float& w) {
        float uLo = -std::numeric_limits<float>::max(), uHi = std::numeric_limits<float>::max();
        float wLo = uLo, wHi = uHi;
        for (const Vec3& p : local) {
            const float depth = p.z + d;
            if (depth <= 0.5f) return false;
            // Each point narrows the range of allowed offsets; if the low end passes the high end,
            // no single offset serves them all.
            uLo = std::max(uLo, p.x - kx * depth);
            uHi = std::min(uHi, p.x + kx * depth);
            wLo = std::max(wLo, p.y - kTop * depth);
            wHi = std::min(wHi, p.y + kBottom * depth);
        }
        if (uLo > uHi || wLo > wHi) return false;
        u = (uLo + uHi) * 0.5f;
        w = (wLo + wHi) * 0.5f;
        return true;
    };
    float lo = 0, hi = 1;
    float u = 0, w = 0;
    while (!fit(hi, u, w) && hi < 1e5f) hi *= 2;
    // Once the doubling has found a fit, hi stays a distance that fits and lo one that does not.
    // The ranges widen as d grows, so halving the gap closes in on the nearest fit.
    for (int i = 0; i < 40; ++i) {
        const float mid = (lo + hi) * 0.5f;
        float mu = 0, mw = 0;
        if (fit(mid, mu, mw))
            hi = mid;
        else
            lo = mid;
    }
    // The trials wrote to mu and mw, so u and w still belong to the distance where the doubling
    // stopped; this brings them in line with the final hi.
    fit(hi, u, w);
    return centre + r * Vec3(u, w, -hi);
}

void LevelFraming::Frame() {
    const engine::Vec2 screen = engine::Engine::Current().screenSize();
    const float aspect = screen.y > 0 ? screen.x / screen.y : 9.0f / 16.0f;
    const std::vector<Vec3> points = Points();
    if (points.empty()) return;  // a level that names no targets keeps the stage's own cameras
    const engine::Quat rotation = Rotation();
    for (const auto& cam : {startCam, mainCam, endCam}) {
        engine::GameObject* object = cam.Get();
        if (!object) continue;
        const engine::Camera* camera = object->GetComponent<engine::Camera>();
        const float fov = camera ? camera->fieldOfView : 60;
        object->transform().SetPosition(FramedPosition(points, fov, aspect));
        object->transform().SetRotation(rotation);
    }
    engine::GameObject* main = mainCam.Get();
    const engine::Camera* camera = main ? main->GetComponent<engine::Camera>() : nullptr;
    const Vec3 framed = FramedPosition(points, camera ? camera->fieldOfView : 60, aspect);
    engine::Engine::Current().trace().Emit("camera", {{"action", "framed"},
                                                      {"position", {framed.x, framed.y, framed.z}},
                                                      {"pitch", pitch},
                                                      {"yaw", yaw},
                                                      {"aspect", aspect}});
    if (engine::GameObject* wide = wideView.Get()) wide->transform().SetPosition(framed);
    if (engine::GameObject* close = closeView.Get()) {
        Vec3 centre(0);
        for (const Vec3& p : points) centre += p / static_cast<float>(std::max<size_t>(points.size(), 1));
        close->transform().SetPosition(framed + (centre - framed) * 0.25f);
    }
}

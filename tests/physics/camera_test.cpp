/*
 * Checks how a camera maps between world and screen, and which camera counts as the main one.
 * Scenes are loaded from JSON text, then points are sent to the screen and back, or set against
 * positions worked out by hand from the field of view. The selection test changes enabled and
 * active flags on a loaded scene and asks again after each change. Screen points carry x and y in
 * pixels from the bottom left, and z as distance in front of the camera.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "physics_fixture.h"

namespace {

using engine::Camera;
using engine::Vec2;
using engine::Vec3;
using namespace physics_test;

// Takes from d its part along the ray, leaving the perpendicular offset. This holds only for a
// unit-length direction, and a point behind the origin measures as near as one ahead.
float DistanceToRay(const engine::Ray& r, Vec3 p) {
    const Vec3 d = p - r.origin;
    return glm::length(d - r.direction * glm::dot(d, r.direction));
}

struct ViewCase {
    const char* name;
    bool orthographic;
    Vec2 screen;
};

TEST(Camera, RayThroughTheScreenPointOfAWorldPointPassesThroughIt) {
    const ViewCase cases[] = {{"perspective portrait", false, {1080, 1920}},
                              {"perspective landscape", false, {1920, 1080}},
                              {"orthographic portrait", true, {1080, 1920}},
                              {"orthographic landscape", true, {1920, 1080}}};
    const Vec3 points[] = {{0, 0, 0}, {3, -2, 5}, {-4, 6, 12}, {0.5f, 0.25f, -3}, {10, 1, 30}};
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine e;
        e.SetScreenSize(c.screen);
        auto& s = Load(e, std::string(R"({"objects": [{"name": "Cam", "tag": "MainCamera",
            "transform": {"position": [1, 4, -15], "rotation": [12, -8, 3]},
            "components": [{"type": "Camera", "orthographic": )") +
                              (c.orthographic ? "true" : "false") +
                              R"(, "orthographicSize": 7, "fieldOfView": 50, "rect": [0.1, 0.2, 0.8, 0.7]}]}]})");
        Camera* cam = Camera::main();
        // ASSERT stops here if main() is null, before cam is used below.
        ASSERT_EQ(cam, Find(s, "Cam").GetComponent<Camera>());
        for (Vec3 p : points) {
            const Vec3 sp = cam->WorldToScreenPoint(p);
            EXPECT_LT(DistanceToRay(cam->ScreenPointToRay(sp), p), 1e-4f);
            EXPECT_LT(glm::length(cam->ScreenToWorldPoint(sp) - p), 1e-4f);
            // z is the distance along the view direction.
            EXPECT_NEAR(sp.z, glm::dot(p - cam->transform().position(), cam->transform().forward()), 1e-4f);
        }
    }
}

TEST(Camera, ScreenEdgesMatchTheFieldOfViewAndTheSizeOfTheScreen) {
    engine::Engine e;
    auto& s = Load(
        e,
        R"({"objects": [{"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "fieldOfView": 90}]}]})");
    Camera* cam = Find(s, "Cam").GetComponent<Camera>();
    // A 90 degree vertical view: at distance 10 the top edge is 10 up; the width follows 1080 / 1920.
    EXPECT_LT(glm::length(cam->WorldToScreenPoint(Vec3(0, 0, 10)) - Vec3(540, 960, 10)), 1e-3f);
    EXPECT_LT(glm::length(cam->WorldToScreenPoint(Vec3(0, 10, 10)) - Vec3(540, 1920, 10)), 1e-3f);
    // 10 * 1080 / 1920 = 5.625 units to the right is the half width at distance 10, so x lands on
    // 1080.
    EXPECT_LT(glm::length(cam->WorldToScreenPoint(Vec3(10 * 1080.0f / 1920.0f, 0, 10)) - Vec3(1080, 960, 10)), 1e-3f);
    // The projection matrix agrees: the top edge lands on clip y = w.
    const glm::vec4 clip = cam->projectionMatrix() * cam->worldToCameraMatrix() * glm::vec4(0, 10, 10, 1);
    EXPECT_NEAR(clip.y / clip.w, 1, 1e-5f);
    EXPECT_NEAR(clip.w, 10, 1e-5f);
    // The new size has to take effect without reloading: the vertical view stays 90 degrees, so
    // the same point is still on the top edge, now y = 1080.
    e.SetScreenSize(Vec2(1920, 1080));
    EXPECT_LT(glm::length(cam->WorldToScreenPoint(Vec3(0, 10, 10)) - Vec3(960, 1080, 10)), 1e-3f);
}

TEST(Camera, MainIsTheLowestDepthEnabledCameraTaggedMainCamera) {
    engine::Engine e;
    auto& s = Load(e, R"({"objects": [
        {"name": "Side", "components": [{"type": "Camera", "depth": -5}]},
        {"name": "Front", "tag": "MainCamera", "components": [{"type": "Camera", "depth": 1}]},
        {"name": "Top", "tag": "MainCamera", "components": [{"type": "Camera", "depth": 0}]}
    ]})");
    auto cam = [&](const char* n) { return Find(s, n).GetComponent<Camera>(); };
    EXPECT_EQ(Camera::main(), cam("Top"));
    // Sorted by depth: -5, 0, 1. Side comes first here but lacks the tag, so main() passes over
    // it.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{cam("Side"), cam("Top"), cam("Front")}));
    cam("Top")->SetEnabled(false);
    EXPECT_EQ(Camera::main(), cam("Front"));
    Find(s, "Front").SetActive(false);
    // Only Side is left, and an untagged camera is no fallback.
    EXPECT_EQ(Camera::main(), nullptr);
    cam("Top")->SetEnabled(true);
    EXPECT_EQ(Camera::main(), cam("Top"));
    EXPECT_EQ(Camera::allCameras().size(), 2u);
}

}  // namespace

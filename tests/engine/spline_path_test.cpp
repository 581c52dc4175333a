/*
 * Checks movement along curves and point paths by comparing positions with distances worked out by
 * hand. The first tests ask a curve directly for points, tangents and lengths; the rest load a
 * small scene, set a mover going, run the engine for a stretch of game time and expect speed times
 * time along the route. Frames are 1/60 s, so tolerances on moving objects have to allow for the
 * step of a frame. Callbacks are hooked up after the load and before the first frame.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/path/path_movement.h"
#include "engine/spline/spline.h"
#include "engine/spline/spline_curve.h"
#include "support/test_engine.h"

namespace {

using engine::Vec3;

// Nine control points on a quarter circle of radius 10 in the xz plane.
std::vector<Vec3> QuarterCircle(float r = 10, int n = 9) {
    std::vector<Vec3> points;
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 puts a point on both ends: nine points stand 11.25 degrees apart, from
        // (10, 0, 0) to (0, 0, 10). n has to be at least 2.
        const float a = static_cast<float>(i) / static_cast<float>(n - 1) * std::numbers::pi_v<float> / 2;
        points.push_back({r * std::cos(a), 0, r * std::sin(a)});
    }
    return points;
}

TEST(SplineCurve, WalksAQuarterCircleByArcLength) {
    const engine::SplineCurve curve(QuarterCircle(), false);
    const float quarter = 10 * std::numbers::pi_v<float> / 2;
    EXPECT_NEAR(curve.length(), quarter, quarter * 1e-3f);
    // Every tenth of the length lands on the circle at the matching angle.
    for (int k = 0; k <= 10; ++k) {
        const float s = curve.length() * static_cast<float>(k) / 10;
        const Vec3 p = curve.PointAt(s);
        const float angle = std::atan2(p.z, p.x);
        EXPECT_NEAR(glm::length(p), 10.0f, 0.01f) << k;
        EXPECT_NEAR(angle, std::numbers::pi_v<float> / 2 * static_cast<float>(k) / 10, 2e-3f) << k;
    }
    // The tangent at the middle is at right angles to the radius.
    const Vec3 mid = curve.PointAt(curve.length() / 2);
    EXPECT_NEAR(glm::dot(curve.TangentAt(curve.length() / 2), glm::normalize(mid)), 0.0f, 1e-3f);
}

TEST(SplineCurve, PassesThroughItsPointsClampsOpenEndsAndWrapsClosedOnes) {
    const std::vector<Vec3> square{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    const engine::SplineCurve open(square, false), closed(square, true);
    EXPECT_EQ(open.segmentCount(), 3);
    EXPECT_EQ(closed.segmentCount(), 4);
    // Evaluate takes a segment and a parameter within it; at 0, segment i starts on control point
    // i.
    for (int i = 0; i < 4; ++i) EXPECT_LT(glm::distance(closed.Evaluate(i, 0), square[static_cast<size_t>(i)]), 1e-4f);
    EXPECT_LT(glm::distance(open.PointAt(-5), square[0]), 1e-4f);
    EXPECT_LT(glm::distance(open.PointAt(open.length() + 5), square[3]), 1e-4f);
    // A closed curve wraps the distance: one unit past the end is one unit in, and -1 is one unit
    // before the end.
    EXPECT_LT(glm::distance(closed.PointAt(closed.length() + 1), closed.PointAt(1)), 1e-3f);
    EXPECT_LT(glm::distance(closed.PointAt(-1), closed.PointAt(closed.length() - 1)), 1e-3f);
    EXPECT_GT(closed.length(), open.length());
}

TEST(SplineCurve, DegenerateInputsStayFinite) {
    EXPECT_EQ(engine::SplineCurve({}, false).length(), 0.0f);
    EXPECT_EQ(engine::SplineCurve({{1, 2, 3}}, true).PointAt(5), Vec3(1, 2, 3));
    // The doubled point makes a segment of no length, where dividing by that length would give a
    // value that is not finite.
    const engine::SplineCurve repeated({{0, 0, 0}, {0, 0, 0}, {4, 0, 0}}, false);
    EXPECT_NEAR(repeated.length(), 4.0f, 1e-3f);
    const Vec3 p = repeated.PointAt(2);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
}

class FollowerTest : public testing::Test {
protected:
    // A straight spline 10 units long along +x, and a follower on it.
    engine::SplineFollower& Load(const char* mode, float speed) {
        // The text is cut in pieces to let mode and speed in; mode lands between quotes that are
        // already there.
        const std::string doc = std::string(R"({"objects": [
            {"id": "track", "name": "Track", "transform": {"position": [0, 0, 5]},
             "components": [{"type": "Spline", "points": [[0, 0, 0], [5, 0, 0], [10, 0, 0]]}]},
            {"id": "car", "name": "Car", "components": [{"type": "SplineFollower", "spline": {"ref": "track"},
             "followMode": ")") +
                                mode + R"(", "speed": )" + std::to_string(speed) + "}]}]}";
        scene = &e.Load(nlohmann::json::parse(doc));
        auto& f = *scene->Find("Car")->GetComponent<engine::SplineFollower>();
        f.onEndReached = [this] { ++ends; };
        return f;
    }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
    // Counts over every load within a test, so a test that loads twice sets it back itself.
    int ends = 0;
};

TEST_F(FollowerTest, OnceStopsAtTheEndAndReportsItOnce) {
    auto& f = Load("Once", 5);
    e.Run(1);
    EXPECT_NEAR(f.transform().position().x, 5.0f / 60, 1e-4f);
    EXPECT_NEAR(f.transform().position().z, 5.0f, 1e-5f);  // in the spline's own space
    EXPECT_NEAR(glm::dot(f.transform().forward(), Vec3(1, 0, 0)), 1.0f, 1e-4f);
    // With the first frame this makes about 1.52 s, or 7.6 units, short of the end; the next
    // second passes 10.
    e.RunFor(1.5);  // 10 units at 5 a second: 2 s
    EXPECT_FALSE(f.finished());
    e.RunFor(1);
    EXPECT_TRUE(f.finished());
    EXPECT_NEAR(f.transform().position().x, 10.0f, 1e-4f);
    e.RunFor(1);
    EXPECT_EQ(ends, 1);
}

TEST_F(FollowerTest, SpeedZeroWaitsAndPlayStartsIt) {
    auto& f = Load("Once", 0);
    e.RunFor(1);
    EXPECT_NEAR(f.transform().position().x, 0.0f, 1e-6f);
    f.Play(10);
    e.RunFor(0.5);
    // Half a second at 10 a second is 5 units; the tolerance leaves room for one frame's step,
    // about 0.17.
    EXPECT_NEAR(f.transform().position().x, 5.0f, 0.2f);
    f.Stop();
    const float x = f.transform().position().x;
    e.RunFor(0.5);
    EXPECT_EQ(f.transform().position().x, x);
}

TEST_F(FollowerTest, LoopAndPingPongTurnAtTheEnd) {
    auto& loop = Load("Loop", 4);
    e.RunFor(3);  // 12 units: one end passed, 2 units into the next turn
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(loop.transform().position().x, 2.0f, 0.1f);

    auto& pong = Load("PingPong", 4);
    // The Loop run left one end counted; clearing it before a frame runs leaves only PingPong's
    // turn in the count.
    ends = 0;
    e.RunFor(3);  // back from the far end by 2 units, facing -x
    EXPECT_EQ(ends, 1);
    EXPECT_NEAR(pong.transform().position().x, 8.0f, 0.1f);
    EXPECT_NEAR(glm::dot(pong.transform().forward(), Vec3(-1, 0, 0)), 1.0f, 1e-3f);
}

TEST_F(FollowerTest, DestroyAtEndRemovesTheObject) {
    auto& f = Load("Once", 20);
    f.destroyAtEnd = true;
    e.RunFor(1);
    // At 20 a second the 10 units take half a second. The scene is asked instead of f, since f
    // belongs to the object that should be gone.
    EXPECT_EQ(scene->Find("Car"), nullptr);
}

TEST(SplineFollowerOnACurve, TravelsTheQuarterCircleByArcLength) {
    testing_support::TestEngine e;
    nlohmann::json points = nlohmann::json::array();
    for (const Vec3& p : QuarterCircle()) points.push_back({p.x, p.y, p.z});
    nlohmann::json doc = nlohmann::json::parse(R"({"objects": [
        {"id": "arc", "name": "Arc", "components": [{"type": "Spline"}]},
        {"id": "car", "name": "Car", "components": [{"type": "SplineFollower", "spline": {"ref": "arc"}, "speed": 5}]}]})");
    // The points have to be in the document before the load builds the component from it.
    doc["objects"][0]["components"][0]["points"] = points;
    engine::Scene& scene = e.Load(doc);
    auto& car = *scene.Find("Car")->GetComponent<engine::SplineFollower>();
    e.RunFor(1.5);  // 7.5 units along an arc of radius 10: 0.75 radians
    const Vec3 p = car.transform().position();
    EXPECT_NEAR(glm::length(p), 10.0f, 0.01f);
    EXPECT_NEAR(std::atan2(p.z, p.x), 0.75f, 2e-3f);
    EXPECT_NEAR(car.distance, 7.5f, 1e-3f);
    e.RunFor(2);  // past the end (15.7): stops there
    EXPECT_TRUE(car.finished());
    EXPECT_NEAR(car.transform().position().z, 10.0f, 1e-3f);
}

class PathMovementTest : public testing::Test {
protected:
    // The extra fields are spliced in straight after the speed, so a text that is not empty has to
    // begin with a comma.
    engine::PathMovement& Load(const std::string& fields = "") {
        scene = &e.Load(
            nlohmann::json::parse(R"({"objects": [{"id": "m", "name": "Mover", "transform": {"position": [0, 1, 0]},
            "components": [{"type": "PathMovement", "speed": 6)" +
                                  fields + "}]}]}"));
        return *scene->Find("Mover")->GetComponent<engine::PathMovement>();
    }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
};

TEST_F(PathMovementTest, MovesThroughEveryElementAtItsSpeedAndEnds) {
    auto& m = Load();
    int ends = 0;
    m.onPathEnd = [&] { ++ends; };
    m.SetPath({{{3, 0, 0}}, {{3, 0, 4}}});  // 3 then 4 units: 7 units in 7/6 s
    // 0.6 s at 6 a second is 3.6 units: 3 use up the first element and 0.6 go along z, so the
    // index is 1.
    e.RunFor(0.6);
    EXPECT_NEAR(m.transform().position().x, 3.0f, 1e-4f);
    EXPECT_NEAR(m.transform().position().z, 0.6f, 1e-3f);
    EXPECT_NEAR(m.transform().position().y, 1.0f, 1e-6f);  // keeps its own height
    EXPECT_EQ(m.currentIndex(), 1u);
    e.RunFor(0.4);
    EXPECT_NEAR(m.transform().position().z, 3.0f, 1e-3f);
    EXPECT_NEAR(glm::dot(m.transform().forward(), Vec3(0, 0, 1)), 1.0f, 1e-4f);
    e.RunFor(0.5);
    EXPECT_FALSE(m.moving());
    EXPECT_NEAR(m.transform().position().z, 4.0f, 1e-5f);
    EXPECT_EQ(ends, 1);
}

TEST_F(PathMovementTest, ANewPathReplacesTheOldFromWhereTheObjectIs) {
    auto& m = Load();
    m.SetPath({{{12, 0, 0}}});
    e.RunFor(0.5);
    // The object stands at x = 3 by now, so the new path leads straight along z; were the old one
    // still followed, x would go on towards 12.
    m.SetPath({{{3, 0, 3}}});
    e.RunFor(2);
    EXPECT_NEAR(m.transform().position().x, 3.0f, 1e-4f);
    EXPECT_NEAR(m.transform().position().z, 3.0f, 1e-4f);
    m.SetPath({});  // an empty path stops nothing that is not moving and moves nothing
    e.RunFor(0.5);
    EXPECT_NEAR(m.transform().position().x, 3.0f, 1e-4f);
}

TEST_F(PathMovementTest, AccelerationRampsUpAndCyclicGoesRound) {
    auto& m = Load(R"(, "acceleration": 6, "cyclic": true)");
    m.SetPath({{{100, 0, 0}}});
    // Stepping at 60 frames a second gives 3.05 units if the speed is raised before each move and
    // 2.95 if after; the tolerance below takes both.
    e.RunFor(1);
    // From rest at 6 units/s^2 for 1 s: about 3 units, not 6.
    EXPECT_NEAR(m.transform().position().x, 3.0f, 0.15f);
    m.SetPath({{{1, 0, 0}}, {{0, 0, 0}}});
    e.RunFor(10);
    EXPECT_TRUE(m.moving());
    // The place on the round after 10 s is not worked out, only that the object has come back from
    // about x = 3 and is no further out than 1.
    EXPECT_LE(m.transform().position().x, 1.0f + 1e-4f);
}

}  // namespace

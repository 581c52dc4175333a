#include <gtest/gtest.h>

#include "engine/core/math.h"
#include "engine/core/scene.h"
#include "support/test_engine.h"

using engine::Vec3;

namespace {

void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct EulerCase {
    Vec3 euler;
    Vec3 input;
    Vec3 expected;
};

// Euler angles apply z, then x, then y, in a left-handed world.
TEST(EulerAngles, RotateAxesAsTheWorldConventionsSay) {
    const EulerCase cases[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},    // a quarter turn about up takes forward to right
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},   // pitching by +90 points forward down
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},    // rolling by +90 takes right to up
        {{90, 90, 0}, {0, 0, 1}, {0, -1, 0}},  // x before y: down stays down
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},   // z before y: right rolled up stays up
        {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},   // z then x: right -> up -> forward
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectNear(engine::EulerToQuat(c.euler) * c.input, c.expected);
    }
}

TEST(EulerAngles, RoundTripThroughQuaternions) {
    const Vec3 angles[] = {{10, 20, 30}, {350, 45, 5}, {80, 270, 120}, {0, 0, 0}};
    for (Vec3 a : angles) {
        const engine::Quat q = engine::EulerToQuat(a);
        const engine::Quat back = engine::EulerToQuat(engine::QuatToEuler(q));
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-5f);
    }
}

TEST(Transform, ChildFollowsParentInWorldSpace) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load({{"objects", nlohmann::json::array()}});
    auto& parent = s.CreateObject("parent");
    auto& child = s.CreateObject("child");
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetEulerAngles({0, 90, 0});
    parent.transform().SetLocalScale({2, 2, 2});
    child.transform().SetParent(&parent.transform(), false);
    child.transform().SetLocalPosition({0, 0, 1});
    // Local forward of a parent turned to face +x, scaled by two.
    ExpectNear(child.transform().position(), {12, 0, 0});
    ExpectNear(child.transform().forward(), {1, 0, 0});
    ExpectNear(parent.transform().InverseTransformPoint(child.transform().position()), {0, 0, 1});

    // Reparenting with keepWorld leaves the world pose where it was.
    const Vec3 before = child.transform().position();
    child.transform().SetParent(nullptr, true);
    ExpectNear(child.transform().position(), before);
    ExpectNear(child.transform().forward(), {1, 0, 0});
}

TEST(Transform, TranslateMovesInOwnAxesAndLookAtKeepsUp) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load({{"objects", nlohmann::json::array()}});
    auto& o = s.CreateObject("o");
    o.transform().SetEulerAngles({0, 90, 0});
    o.transform().Translate({0, 0, 2});
    ExpectNear(o.transform().position(), {2, 0, 0});
    o.transform().Translate({0, 0, 2}, true);
    ExpectNear(o.transform().position(), {2, 0, 2});

    o.transform().SetPosition({0, 0, 0});
    o.transform().LookAt({0, 5, 5});
    ExpectNear(o.transform().forward(), glm::normalize(Vec3(0, 1, 1)));
    EXPECT_NEAR(o.transform().right().y, 0.0f, 1e-5f);  // no roll against world up
    EXPECT_GT(o.transform().up().y, 0.0f);
}

TEST(Transform, VersionGrowsWhenAnAncestorMoves) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load({{"objects", nlohmann::json::array()}});
    auto& a = s.CreateObject("a");
    auto& b = s.CreateObject("b");
    b.transform().SetParent(&a.transform());
    const uint64_t v = b.transform().version();
    a.transform().SetPosition({1, 2, 3});
    EXPECT_GT(b.transform().version(), v);
}

}  // namespace

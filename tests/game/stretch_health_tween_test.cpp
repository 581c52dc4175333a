// Stretching a quad or a box between two points, the health bar and the
// tween test of the frame's small-behaviour kit.

#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/ui/progress_bar.h"
#include "game/frame/small_behaviours.h"
#include "support/test_engine.h"

namespace {

using namespace VESK_COMMON;
using engine::Vec3;

// Measures the length of the difference, so a wrong vector gives one failure that prints all three
// parts.
void ExpectNear(Vec3 got, Vec3 want, const char* what) {
    EXPECT_NEAR(glm::length(got - want), 0.0f, 1e-5f)
        << what << ": (" << got.x << ", " << got.y << ", " << got.z << ")";
}

// The returned x scale is the distance between the points divided by the width before the call:
// the quad gives 4 / 2 = 2 and the box 3 / 0.5 = 6. The piece itself is moved to the midpoint and
// turned so that its right axis runs from the first point to the second, or the other way when
// mirrored.
TEST(StretchBetweenTwoPoints, PlacesTurnsAndScalesQuadsAndBoxes) {
    struct Case {
        const char* label;
        bool sprite;  // the Quad call, else the Cube call
        float width;  // x scale before the call: the renderer's world width
        Vec3 from, to;
        bool mirror;
        // For the backwards box the direction is (-1, 0, 0), and mirroring turns it round to (1,
        // 0, 0).
        Vec3 right;  // the object's right axis afterwards
        float scaleX;
    };
    const std::vector<Case> cases = {
        {"quad along +x", true, 2, {0, 0, 0}, {4, 0, 0}, false, {1, 0, 0}, 2},
        {"quad along +x mirrored", true, 2, {0, 0, 0}, {4, 0, 0}, true, {-1, 0, 0}, 2},
        {"box along +z", false, 0.5f, {1, 1, 0}, {1, 1, 3}, false, {0, 0, 1}, 6},
        {"box along +z mirrored", false, 0.5f, {1, 1, 0}, {1, 1, 3}, true, {0, 0, -1}, 6},
        {"box backwards along x mirrored", false, 1, {3, 0, 0}, {0, 0, 0}, true, {1, 0, 0}, 3},
        {"quad on a ground diagonal", true, 1, {0, 0, 0}, {3, 0, 4}, false, {0.6f, 0, 0.8f}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing_support::TestEngine e;
        auto& s = e.Load(nlohmann::json::parse(
            R"({"objects": [{"id": "h", "name": "Helpers", "components": [{"type": "HelperFunctions"}]},
            {"id": "o", "name": "Piece", "components": [{"type": "MeshRenderer", "mesh": ")" +
            std::string(c.sprite ? "Quad" : "Cube") + R"("}]}]})"));
        engine::GameObject& piece = *s.Find("Piece");
        piece.transform().SetLocalScale({c.width, 1, 1});
        HelperFunctions& h = *HelperFunctions::Instance;
        // The call places and turns the piece but hands the scale back, leaving the caller to set
        // it, as the last block of this loop does.
        const Vec3 scale = c.sprite ? h.GetScaleToSetForSpriteBetweenTwoPoints(piece, c.from, c.to, c.mirror)
                                    : h.GetScaleToSetForCubeBetweenTwoPoints(piece, c.from, c.to, c.mirror);
        ExpectNear(scale, {c.scaleX, 1, 1}, "scale");
        // For the box from (1, 1, 0) to (1, 1, 3) this is (1, 1, 1.5).
        ExpectNear(piece.transform().position(), (c.from + c.to) * 0.5f, "position");
        ExpectNear(piece.transform().right(), c.right, "right");
        // Measured at scale 1, the returned scale makes the object span the two points exactly.
        if (c.width == 1) {
            piece.transform().SetLocalScale(scale);
            const engine::Mat4 m = piece.transform().localToWorld();
            // The meshes are one unit wide, so local x of -0.5 and 0.5 are their two ends.
            const Vec3 a = Vec3(m * engine::Vec4(-0.5f, 0, 0, 1)), b = Vec3(m * engine::Vec4(0.5f, 0, 0, 1));
            // Its two ends lie on the two points (mirrored: the other way round).
            EXPECT_LT(std::min(glm::distance(a, c.from) + glm::distance(b, c.to),
                               glm::distance(a, c.to) + glm::distance(b, c.from)),
                      1e-4f);
        }
    }
}

// Without a renderer there is no width to divide by, so the current scale comes back unchanged.
// The piece is not moved either; otherwise it would sit at the midpoint, x = 0.5. One error names
// the object.
TEST(StretchBetweenTwoPoints, AnObjectWithoutARendererIsNamedAndLeftAlone) {
    testing_support::TestEngine e;
    auto& s = e.Load(nlohmann::json::parse(
        R"({"objects": [{"id": "h", "name": "Helpers", "components": [{"type": "HelperFunctions"}]},
        {"id": "o", "name": "Bare", "transform": {"scale": [2, 2, 2]}}]})"));
    const Vec3 scale =
        HelperFunctions::Instance->GetScaleToSetForCubeBetweenTwoPoints(*s.Find("Bare"), {0, 0, 0}, {1, 0, 0}, false);
    ExpectNear(scale, {2, 2, 2}, "scale");
    ExpectNear(s.Find("Bare")->transform().position(), {0, 0, 0}, "position");
    ASSERT_EQ(engine::Log::Count(engine::LogLevel::Error), 1u);
    EXPECT_NE(engine::Log::Entries().back().text.find("\"Bare\""), std::string::npos);
}

class HealthBarTest : public testing::Test {
protected:
    // The HealthBar has no reference to its bar in this content, so it has to find the ProgressBar
    // by itself, here on a child of its own canvas.
    void SetUp() override {
        e.Load(nlohmann::json::parse(R"({"objects": [
            {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}, {"type": "HealthBar"}]},
            {"id": "bar", "name": "Bar", "parent": "canvas", "components": [{"type": "RectTransform"},
              {"type": "ProgressBar", "fill": {"ref": "fill", "component": "Image"}}]},
            {"id": "fill", "name": "Fill", "parent": "bar", "components": [{"type": "RectTransform", "pivot": [0, 0.5]}, {"type": "Image"}]}]})"));
    }
    testing_support::TestEngine e;
};

TEST_F(HealthBarTest, FindsItsBarAndLowersItByPercent) {
    HealthBar& health = *HealthBar::Instance;
    // No frame has run yet, so the bar must already be found once loading is done.
    ASSERT_TRUE(health.healthBar);
    health.ReduceHealth(25.0f);
    EXPECT_NEAR(health.healthBar->value, 0.75f, 1e-6f);
    // Text is read as a number and taken off in the same way: 0.75 - 0.5 = 0.25.
    health.ReduceHealth(std::string("50"));
    EXPECT_NEAR(health.healthBar->value, 0.25f, 1e-6f);
    // Text that is not a number leaves the value alone and logs one error.
    health.ReduceHealth(std::string("a lot"));
    EXPECT_NEAR(health.healthBar->value, 0.25f, 1e-6f);
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 1u);
    // 0.25 - 0.8 would be below zero, so the value stops at exactly 0.
    health.ReduceHealth(80.0f);
    EXPECT_EQ(health.healthBar->value, 0.0f);
}

// The path from (0, 0, 3) to (6, 0, -3) takes 2 s, or 120 frames, so 60 frames lead to (3, 0, 0).
// If the first frame did not count, x would be 2.95 there, well outside the tolerance.
TEST(TweenMoveTestBehaviour, MovesLinearlyToTheTargetFromItsFirstFrame) {
    testing_support::TestEngine e;
    auto& s = e.Load(
        nlohmann::json::parse(R"({"objects": [{"id": "t", "name": "Target", "transform": {"position": [6, 0, -3]}},
        {"id": "m", "name": "Mover", "transform": {"position": [0, 0, 3]},
         "components": [{"type": "TweenMoveTest", "target": {"ref": "t"}, "time": 2}]}]})"));
    engine::Transform& mover = s.Find("Mover")->transform();
    e.Run(60);  // the tween starts on the first frame and advances 1/60 s in it
    ExpectNear(mover.position(), {3, 0, 0}, "halfway");
    e.Run(60);
    ExpectNear(mover.position(), {6, 0, -3}, "at the target");
}

}  // namespace

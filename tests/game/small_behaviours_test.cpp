/*
 * Runs the frame's small helper behaviours in a minimal level and checks them against worked-out
 * positions and angles. A fixture builds the level from the frame template plus a HelperFunctions
 * object, and each test adds the objects it needs as JSON. Most tests then step frames and read
 * the transforms; the ring positions are handed straight to a callback, while spawned objects
 * arrive only once a frame has run.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/content/content.h"
#include "engine/core/scene.h"
#include "game/frame/game_state.h"
#include "game/frame/small_behaviours.h"
#include "support/test_engine.h"

namespace {

using namespace VESK_COMMON;
using engine::Vec3;

class SmallBehavioursTest : public testing::Test {
protected:
    // The extra text lands right after the helpers object inside the list, so it must start with a
    // comma when it adds objects.
    engine::Scene& LoadLevel(const std::string& extra = "") {
        return e.Load(nlohmann::json::parse(R"({"objects": [{"id": "frame", "template": "level_frame"},
            {"id": "helpers", "name": "Helpers", "components": [{"type": "HelperFunctions"}]})" +
                                            extra + "]}"));
    }
    testing_support::TestEngine e;
};

// Ten positions at four per ring fill rings of 4, 4 and 2, with radii 1, 1.5 and 2. The centre's
// height of 5 is dropped: each point lies at y = 0.
TEST_F(SmallBehavioursTest, PositionsInRingsOnTheGround) {
    LoadLevel();
    std::vector<Vec3> got;
    HelperFunctions::Instance->PositionsAroundCenterInCircle(10, 1, 0.5f, 4, [&](std::vector<Vec3> p) { got = p; },
                                                             {0, 5, 0});
    ASSERT_EQ(got.size(), 10u);
    for (auto& p : got) EXPECT_EQ(p.y, 0.0f);
    EXPECT_NEAR(got[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(got[0].z, 0.0f, 1e-6f);
    const float radii[] = {1, 1, 1, 1, 1.5f, 1.5f, 1.5f, 1.5f, 2, 2};
    for (size_t i = 0; i < 10; ++i) EXPECT_NEAR(glm::length(got[i]), radii[i], 1e-5f) << i;
    EXPECT_NEAR(got[9].x, -2.0f, 1e-5f);  // the last ring of two: 180 degrees apart
}

TEST_F(SmallBehavioursTest, SpawnsOneRingAtTheEndOfTheFirstFrame) {
    auto& s = LoadLevel();
    std::string error;
    auto t = e->content().AddTemplate("marker", nlohmann::json::parse(R"({"objects": [{"name": "Marker"}]})"), &error);
    ASSERT_TRUE(t) << error;
    std::vector<engine::GameObject*> got;
    bool called = false;
    HelperFunctions::Instance->SpawnAroundCenterInCircle(3, 2, 1, 8, t,
                                                         [&](auto objects) {
                                                             got = objects;
                                                             called = true;
                                                         },
                                                         {0, 0, 0});
    EXPECT_FALSE(called);
    e.Run(1);
    ASSERT_TRUE(called);
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const Vec3 p = got[static_cast<size_t>(i)]->transform().position();
        EXPECT_NEAR(glm::length(p), 2.0f, 1e-5f);
        // atan2 answers between -180 and 180 degrees, so the expected angle is wrapped the same
        // way: the third marker's 240 degrees becomes -120.
        EXPECT_NEAR(std::atan2(p.z, p.x), std::remainder(6.2831855f * static_cast<float>(i) / 3.0f, 6.2831855f), 1e-5f);
    }
    EXPECT_EQ(s.FindObjectsWithTag("Untagged").size(), 3u + 1u + 3u);  // frame objects, helpers, markers
}

// The shuttle covers 2 units per second at 60 frames per second. After 1 + 60 frames it has gone 2
// * 61 / 60, about 2.03, from x = 4. It reaches pose one at about 2 s and then turns back.
TEST_F(SmallBehavioursTest, ShuttleHeadsForPoseOneThenBackAndStopsAtTheEnd) {
    auto& s = LoadLevel(R"(,
        {"id": "p1", "name": "P1", "transform": {"position": [0, 0, 0], "rotation": [0, 90, 0]}},
        {"id": "p2", "name": "P2", "transform": {"position": [4, 0, 0]}},
        {"id": "s", "name": "Shuttle", "transform": {"position": [4, 0, 0]},
         "components": [{"type": "MoveBetweenTwoPositions", "position1": {"ref": "p1"}, "position2": {"ref": "p2"}}]})");
    engine::Transform& t = s.Find("Shuttle")->transform();
    e.Run(1);
    EXPECT_NEAR(t.forward().x, 1.0f, 1e-5f);  // takes pose one's rotation at once
    e.RunFor(1.0);
    EXPECT_NEAR(t.position().x, 4.0f - 2.0f * 61.0f / 60.0f, 1e-3f);
    e.RunFor(1.0);
    EXPECT_LT(t.position().x, 0.2f);
    e.RunFor(0.5);
    EXPECT_GT(t.position().x, 0.5f);  // heading back to pose two
    EXPECT_NEAR(t.forward().z, 1.0f, 1e-5f);
    EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    // Read right after the event and later compared exactly, so not even one more step is allowed.
    const float stopped = t.position().x;
    e.RunFor(1.0);
    EXPECT_EQ(t.position().x, stopped);
}

// The turn is per frame and not scaled by time: 30 frames * 1 * 3 = 90 degrees.
TEST_F(SmallBehavioursTest, SpinnerTurnsByItsSpeedEveryFrame) {
    auto& s = LoadLevel(
        R"(, {"name": "Spinner", "components": [{"type": "RotatingScript", "yRotation": 1, "SpeedRotation": 3}]})");
    e.Run(30);
    EXPECT_NEAR(s.Find("Spinner")->transform().eulerAngles().y, 90.0f, 1e-3f);
}

TEST_F(SmallBehavioursTest, KeyQStartsTheLevelAndTest1Logs) {
    LoadLevel(R"(, {"name": "Debug", "components": [{"type": "EventTriggerTest"}, {"type": "Test1"}]})");
    e.Run(1);
    // Fed after the first frame, so the key press is handled in the second one.
    e->input().FeedKey("q", true);
    e.Run(1);
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::GAME_ACTIVE);
    bool logged = false;
    for (auto& entry : engine::Log::Entries()) logged |= entry.text == "Some Function";
    EXPECT_TRUE(logged);
}

}  // namespace

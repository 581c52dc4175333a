/*
 * Drives goals, gates and obstacles through small JSON scenes in a headless engine and checks what
 * each does to the level's state. The goal tests share a fixture that moves the main object in and
 * out of the goal and counts the cut signals it raises. Events are sent through EventManager, and
 * the outcome is read back from GameStateManager. The tapped-start event comes first wherever a
 * win or a loss is expected, because the level has to be in play. The gate test needs no game
 * state and calls the gate directly.
 */
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "game/puller/goals.h"
#include "support/test_engine.h"

namespace {

using VESK_COMMON::EventManager;
using VESK_COMMON::GAME_STATE;
using VESK_COMMON::GameStateManager;

// A kinematic main object that the test moves in and out of a trigger at x = 0.
const char* kScene = R"({"objects": [{"id": "frame", "template": "level_frame"},
    {"id": "goal", "name": "Goal", "transform": {"position": [0, 0, 0]},
     "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}, {"type": "GoalTrigger", "stayInGoalTime": 2}]},
    {"id": "main", "name": "Main", "tag": "MainObject", "transform": {"position": [10, 0, 0]},
     "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.25}]}
]})";

struct CutCounter : engine::Behaviour {
    int cuts = 0;
    void Cut() { ++cuts; }
};

// The raw pointers belong to the scene inside the engine member, so they are good only while that
// engine lives. The cut event is static and outlasts any one test, which is why the counter must
// be taken off it again.
class GoalTest : public testing::Test {
protected:
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kScene));
        main = scene->Find("Main");
        counter = &scene->CreateObject("counter").AddComponent<CutCounter>();
        GoalTrigger::OnCutRope.Subscribe(engine::Listener<>::Bind(counter, &CutCounter::Cut));
        e.Run(1);
    }
    // Runs before the fixture's members are destroyed, so the counter still exists here. The
    // listener is bound to the same object and method as in SetUp, so that it names the same
    // subscription.
    void TearDown() override {
        GoalTrigger::OnCutRope.Unsubscribe(engine::Listener<>::Bind(counter, &CutCounter::Cut));
    }
    // One visit to the goal. The goal's box reaches from x -1 to 1, so x 10 is well outside; the
    // extra 0.1 s lets the exit be noticed before another visit begins.
    void Stay(double seconds) {
        main->transform().SetPosition({0, 0, 0});
        e.RunFor(seconds);
        main->transform().SetPosition({10, 0, 0});
        e.RunFor(0.1);
    }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
    engine::GameObject* main = nullptr;
    CutCounter* counter = nullptr;
};

TEST_F(GoalTest, TimeInsideAddsUpOverVisits) {
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    // 1.5 s is short of the goal's 2 s. The second visit brings the total to 2.1 s, though neither
    // visit alone would be enough.
    Stay(1.5);
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::GAME_ACTIVE);
    EXPECT_EQ(counter->cuts, 0);
    Stay(0.6);
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::LEVEL_CLEAR);
    // At least one cut is required, not exactly one, so a repeated signal does not fail the test.
    EXPECT_GE(counter->cuts, 1);
}

TEST_F(GoalTest, AfterGameOverTheGoalStillCutsButDoesNotClear) {
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
    // 2.5 s in one visit is past the 2 s needed, so the goal does complete; only the clear must be
    // held back.
    Stay(2.5);
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::GAME_OVER);
    EXPECT_GE(counter->cuts, 1);
    // The final state alone could hide a clear that was sent and then ignored, so the event trace
    // is searched as well.
    for (auto& b : e->trace().EventsOf("bus")) EXPECT_NE(b["type"], "LEVEL_CLEAR");
}

TEST(Gate, ClosesTowardsItsFinalXOnceTheMainObjectPasses) {
    testing_support::TestEngine e;
    auto& s = e.Load(nlohmann::json::parse(R"({"objects": [{"id": "frame", "template": "level_frame"},
        {"name": "Gate", "transform": {"position": [0, 0, 0]},
         "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "Gate", "finalXClosePos": 3, "speed": 1}]}]})"));
    auto* gate = s.Find("Gate")->GetComponent<Gate>();
    e.Run(1);
    EXPECT_EQ(gate->gateState, GATE_STATE::IDLE);
    gate->StopMoving();  // what the main object's entry does
    e.Run(1);
    EXPECT_EQ(gate->gateState, GATE_STATE::CLOSING);  // already at its start x
    e.RunFor(2.0);
    EXPECT_NEAR(gate->transform().position().x, 2.0f, 1e-3f);  // closing starts the frame after the turn
    // At speed 1 two more seconds would carry the gate from x 2 to x 4; it must stop at
    // finalXClosePos, exactly 3.
    e.RunFor(2.0);
    EXPECT_FLOAT_EQ(gate->transform().position().x, 3.0f);
}

TEST(Obstacle, ACollisionWithTheMainObjectLosesTheLevel) {
    testing_support::TestEngine e;
    e.Load(nlohmann::json::parse(R"({"objects": [{"id": "frame", "template": "level_frame"},
        {"name": "Rock", "components": [{"type": "BoxCollider", "size": [4, 1, 4]}, {"type": "Obstacle", "particleFX": {"ref": "fx"}}]},
        {"id": "fx", "name": "Sparks", "active": false},
        {"name": "Main", "tag": "MainObject", "transform": {"position": [0, 2, 0]},
         "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}]})"));
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    // The main object starts at y 2 and falls under gravity onto the rock, whose top is at y 0.5;
    // one second is ample for that.
    e.RunFor(1.0);
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::GAME_OVER);
    bool shown = false;
    // Sparks starts inactive, so finding it active means that the hit switched on the object that
    // particleFX refers to.
    for (auto& o : e->activeScene()->objects()) shown |= o->name() == "Sparks" && o->activeSelf();
    EXPECT_TRUE(shown);
}

}  // namespace

// The level's bounds: what leaves the box is dropped, a main object that leaves
// it loses the level with its reason on the loss card, and the card keeps its
// own words when no rule said why.

#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/ui/graphic.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "game/frame/level_bounds.h"
#include "game/frame/screens.h"
#include "support/test_engine.h"

namespace {

using VESK_COMMON::EventManager;
using VESK_COMMON::GAME_STATE;
using VESK_COMMON::GameStateManager;

// A box from y -5 up; a falling crate and a main object that the test places.
const char* kScene = R"({"objects": [
    {"id": "frame", "template": "level_frame", "components": [
      {"type": "LevelBounds", "min": [-10, -5, -10], "max": [10, 20, 10], "lossReason": "The ball fell off."}]},
    {"id": "crate", "name": "Crate", "transform": {"position": [3, 0, 0]},
     "components": [{"type": "Rigidbody"}, {"type": "BoxCollider", "size": [1, 1, 1]}]},
    {"id": "main", "name": "Main", "tag": "MainObject", "transform": {"position": [0, 0, 0]},
     "components": [{"type": "Rigidbody", "isKinematic": true}, {"type": "SphereCollider", "radius": 0.25}]}
]})";

class LevelBoundsTest : public testing::Test {
protected:
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kScene));
        e.Run(1);
    }
    GAME_STATE State() { return GameStateManager::Instance->gameState; }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
};

// Free fall from y 0 passes -5 after about 1 s: the crate is dropped then, not before, and not kept falling.
TEST_F(LevelBoundsTest, AFallingBodyIsDroppedOnceItLeavesTheBox) {
    engine::GameObject* crate = scene->Find("Crate");
    e.RunFor(0.8);
    EXPECT_TRUE(crate->activeSelf());
    e.RunFor(0.5);
    EXPECT_FALSE(crate->activeSelf());
    EXPECT_GT(crate->transform().position().y, -7.0f);  // dropped near the plane, not far below it
}

TEST_F(LevelBoundsTest, TheMainObjectLeavingTheBoxLosesAtOnceWithItsReason) {
    struct Case {
        const char* label;
        engine::Vec3 to;
        bool lost;
    };
    const Case cases[] = {
        {"inside, near the floor", {0, -4.9f, 0}, false},
        {"below the floor", {0, -5.1f, 0}, true},
        {"past the side", {10.5f, 3, 0}, true},
        {"above the top", {0, 20.5f, 0}, true},
        {"behind", {0, 3, -10.5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
        scene->Find("Main")->transform().SetPosition(c.to);
        e.Run(1);
        EXPECT_EQ(State(), c.lost ? GAME_STATE::GAME_OVER : GAME_STATE::GAME_ACTIVE);
        EXPECT_EQ(EventManager::LossReason(), c.lost ? "The ball fell off." : "");
    }
}

// Before the start tap a main object out of the box is dropped but loses nothing (the title still waits).
TEST_F(LevelBoundsTest, BeforeTheStartNothingIsLost) {
    scene->Find("Main")->transform().SetPosition({0, -6, 0});
    e.Run(2);
    EXPECT_EQ(State(), GAME_STATE::TITLE);
    EXPECT_TRUE(EventManager::LossReason().empty());
}

TEST(LevelBoundsContent, ABoxTurnedInsideOutIsNamedInTheLog) {
    testing_support::TestEngine e;
    e.Load(nlohmann::json::parse(R"({"objects": [{"id": "frame", "template": "level_frame", "components": [
      {"type": "LevelBounds", "min": [0, 5, 0], "max": [10, 1, 10]}]}]})"));
    bool named = false;
    for (const auto& entry : engine::Log::Entries())
        named = named || entry.text.find("LevelBounds.min: must lie below LevelBounds.max") != std::string::npos;
    EXPECT_TRUE(named);
}

// The loss card: a rule's reason, wrapped to the card; the card's own words when none was given.
TEST(LossCard, ShowsTheReasonOrKeepsItsOwnWords) {
    struct Case {
        const char* reason;
        const char* shown;
    };
    const Case cases[] = {
        {"The ball hit the spikes.", "The ball hit the spikes."},
        {"The crate left the field and fell.", "The crate left the field\nand fell."},
        {"Too long.", "Too long."},
        {nullptr, "So close!\nGive it another go."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        testing_support::TestEngine e;
        ASSERT_TRUE(e->LoadSceneNow("_Level1")) << e->loadError();
        e.Run(1);
        VESK_COMMON::UIManager::Instance->OnTapStart();
        e.Run(1);
        if (c.reason)
            EventManager::LoseLevel(c.reason);
        else
            EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
        e.Run(1);
        engine::GameObject* line = e->activeScene()->Find("GameOverLine");
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->activeInHierarchy());
        EXPECT_EQ(line->GetComponent<engine::ui::Text>()->text, c.shown);
    }
}

}  // namespace

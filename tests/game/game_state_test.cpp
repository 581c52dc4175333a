/*
 * Follows a level from its first frame to a clear or a loss and checks what is left behind: the
 * stored level number, the analytics reports, the game state, the sounds and the trace. The
 * fixture stores a number, loads a minimal level and runs one frame; the tests then raise events
 * on the bus and read the results. Settings and reports belong to the engine and outlive a scene,
 * while the managers are made anew by each load.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/core/scene.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "game/frame/sound_manager.h"
#include "support/test_engine.h"

namespace {

using VESK_COMMON::EventManager;
using VESK_COMMON::GAME_STATE;
using VESK_COMMON::GameManager;
using VESK_COMMON::GameStateManager;

// The template alone brings the event bus, GameManager and GameStateManager that the tests use.
const nlohmann::json kLevel = nlohmann::json::parse(R"({"objects": [{"id": "frame", "template": "level_frame"}]})");

class GameStateTest : public testing::Test {
protected:
    // Stores `stored` (when given), loads a level and runs its first frame.
    void StartLevel(std::optional<int> stored) {
        // The number has to be stored before the load, because the first frame already reports it.
        // Without a value the setting is left alone, which is the first-play case.
        if (stored) e->settings().SetInt("levelNumber", *stored);
        // Clearing here limits the trace to events from this load onwards.
        e->trace().ClearEvents();
        e.Load(kLevel, "_Level1");
        e.Run(1);
    }
    std::vector<nlohmann::json> Reports(const std::string& kind) {
        std::vector<nlohmann::json> out;
        for (auto& r : e->analytics().reports())
            if (r["report"] == kind) out.push_back(r);
        return out;
    }
    const engine::NullAudioOutput& Audio() { return static_cast<engine::NullAudioOutput&>(e->audio()); }
    testing_support::TestEngine e;
};

TEST_F(GameStateTest, FirstFrameStoresZeroOnFirstPlayAndReportsTheLevel) {
    StartLevel(std::nullopt);
    EXPECT_EQ(e->settings().GetInt("levelNumber"), 0);
    ASSERT_EQ(Reports("started").size(), 1u);
    EXPECT_EQ(Reports("started")[0]["level"], "0");
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::TITLE);
}

// One clear: the number stored before it, the level total, and the number expected after it.
struct ClearCase {
    int stored;
    int total;
    int next;
};

TEST_F(GameStateTest, AClearAdvancesTheStoredLevelInACycle) {
    // A number below the total moves up by one, as 1 of 3 gives 2, and a number equal to the total
    // returns to 0, as with 3 of 3 and 2 of 2. With a total of 0 the number stays 0.
    const ClearCase cases[] = {{3, 3, 0}, {1, 3, 2}, {0, 3, 1}, {2, 2, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << " of " << c.total);
        StartLevel(c.stored);
        // Set after StartLevel, since the load replaces the GameManager and a total set earlier
        // would be lost.
        GameManager::Instance->totalNumOfLevels = c.total;
        // Reports pile up over the cases, so each one is measured against the count before its own
        // clear.
        const size_t before = Reports("finished").size();
        EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
        EXPECT_EQ(e->settings().GetInt("levelNumber"), c.next);
        EXPECT_EQ(GameManager::Instance->levelNum, c.next);
        ASSERT_EQ(Reports("finished").size(), before + 1);
        const auto r = Reports("finished").back();
        EXPECT_EQ(r["completed"], true);
        EXPECT_EQ(r["score"], 0);
        // The finished report carries the number after the advance: clearing level 1 of 3 reports
        // "2", not "1".
        EXPECT_EQ(r["level"], std::to_string(c.next));
        EXPECT_FALSE(r.contains("properties"));
        EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::LEVEL_CLEAR);
    }
}

TEST_F(GameStateTest, ALossLeavesTheLevelAndReportsNoNumber) {
    StartLevel(2);
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::GAME_ACTIVE);
    EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
    EXPECT_EQ(e->settings().GetInt("levelNumber"), 2);
    const auto r = Reports("finished").back();
    EXPECT_EQ(r["completed"], false);
    EXPECT_FALSE(r.contains("level"));
    EXPECT_EQ(GameStateManager::Instance->gameState, GAME_STATE::GAME_OVER);
    EXPECT_EQ(Audio().played().back().clip, "lose");
}

TEST_F(GameStateTest, TwoClearsAdvanceTwiceAndSoundTwice) {
    StartLevel(1);
    EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    // Nothing blocks a second clear in the same level: 1 becomes 2 and then 3. This needs the
    // template's own total to be above 2, or the number would wrap.
    EXPECT_EQ(e->settings().GetInt("levelNumber"), 3);
    int wins = 0;
    for (auto& p : Audio().played()) wins += p.clip == "win" && p.oneShot;
    EXPECT_EQ(wins, 2);
}

TEST_F(GameStateTest, TheTraceFollowsStateAndBus) {
    StartLevel(0);
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    auto states = e->trace().EventsOf("state");
    // A single entry also shows that neither the load nor the first frame traced a state change.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["state"], "GAME_ACTIVE");
    auto bus = e->trace().EventsOf("bus");
    ASSERT_EQ(bus.size(), 1u);
    EXPECT_EQ(bus[0]["type"], "TAPPED_START");
}

TEST_F(GameStateTest, SceneLoaderReportsWithoutALevelAndLoadsTheStoredOne) {
    e->settings().SetInt("levelNumber", 2);
    ASSERT_TRUE(e->LoadSceneNow("Entry"));
    ASSERT_EQ(Reports("started").size(), 1u);
    EXPECT_FALSE(Reports("started")[0].contains("level"));
    // The entry scene hands over within two frames. The last "started" report is then the one of
    // the loaded level, which does carry its number.
    e.Run(2);
    EXPECT_EQ(e->activeScene()->name(), "_Level2");
    EXPECT_EQ(Reports("started").back()["level"], "2");
}

}  // namespace

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "game/frame/game_state.h"
#include "support/test_engine.h"

namespace {

// Two pullers pulling against each other over-strain their ropes, which tear.
TEST(Levels, RopesPulledAgainstEachOtherTearAtTheStrainLimit) {
    const std::string dir = testing_support::TempDir("tug");
    app::Options o;
    o.headless = true;
    o.scene = "_Level10";
    o.replay = std::string(TETHER_FIXTURE_DIR) + "/../replays/_Level10.tug.json";
    o.frames = 600;
    o.dataDir = dir + "/data";
    o.trace = dir + "/trace.jsonl";
    const app::RunResult r = app::RunHeadless(o);
    ASSERT_EQ(r.exitStatus, 0) << r.error;
    EXPECT_EQ(r.outcome, "NONE");
    std::set<std::string> built, torn;
    std::ifstream in(o.trace);
    for (std::string line; std::getline(in, line);) {
        const auto e = nlohmann::json::parse(line);
        if (e["event"] != "rope") continue;
        if (e["action"] == "built") built.insert(e["owner"].get<std::string>());
        if (e["action"] == "torn") torn.insert(e["owner"].get<std::string>());
    }
    EXPECT_EQ(built, (std::set<std::string>{"RopePuller_GREEN", "RopePuller_BLUE"}));
    EXPECT_EQ(torn, built);
}

// The pullers' harder paths are played by shipped replays: a puller that
// loses its ground, one that reels at full power with the fence behind it and
// falls when its rope is cut. And however often the goal cuts after a win, a
// refused tear is traced once per rope.
TEST(Levels, ReplaysReachEveryPullerStateAndReportARefusedTearOnce) {
    struct Case {
        const char* replay;
        std::set<std::string> states;
    };
    const Case cases[] = {{"_Level10.waitred", {"NOGROUND", "CAN_RETRACT", "STOP"}},
                          {"_Level3.win", {"IS_RETRACTING", "PULLED_TO_MAX", "FALL"}},
                          {"_Level1.twice", {"CAN_RETRACT", "IS_RETRACTING", "STOP"}}};
    for (const Case& c : cases) {
        const std::string dir = testing_support::TempDir("states");
        app::Options o;
        o.headless = true;
        o.scene = std::string(c.replay).substr(0, std::string(c.replay).find('.'));
        o.replay = std::string(TETHER_FIXTURE_DIR) + "/../replays/" + c.replay + ".json";
        o.frames = 1200;
        o.dataDir = dir + "/data";
        o.trace = dir + "/trace.jsonl";
        const app::RunResult r = app::RunHeadless(o);
        ASSERT_EQ(r.exitStatus, 0) << r.error;
        std::set<std::string> states;
        std::map<std::string, int> refused;
        std::ifstream in(o.trace);
        for (std::string line; std::getline(in, line);) {
            const auto e = nlohmann::json::parse(line);
            if (e["event"] == "puller") states.insert(e["state"].get<std::string>());
            if (e["event"] == "rope" && e["action"] == "tear refused") ++refused[e["owner"].get<std::string>()];
        }
        for (const auto& s : c.states) EXPECT_TRUE(states.count(s)) << c.replay << " never reached " << s;
        for (const auto& [owner, n] : refused) EXPECT_EQ(n, 1) << c.replay << ": " << owner;
    }
}

// The level sequence: the build list names "_Level1" up to "_LevelN" with no gap, and every
// level's GameManager cycles through exactly those, so NEXT LEVEL always finds its scene.
TEST(Levels, TheSequenceCoversEveryLevelSceneAndNoOther) {
    testing_support::TestEngine e;
    std::vector<int> numbers;
    for (const std::string& scene : e->content().scenes())
        if (scene.rfind("_Level", 0) == 0) numbers.push_back(std::stoi(scene.substr(6)));
    std::sort(numbers.begin(), numbers.end());
    ASSERT_FALSE(numbers.empty());
    for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], static_cast<int>(i)) << "a gap in the levels";
    const int last = numbers.back();
    for (int n : numbers) {
        const std::string name = "_Level" + std::to_string(n);
        ASSERT_TRUE(e->LoadSceneNow(name)) << e->loadError();
        ASSERT_TRUE(VESK_COMMON::GameManager::Instance) << name;
        EXPECT_EQ(VESK_COMMON::GameManager::Instance->totalNumOfLevels, last) << name;
    }
}

}  // namespace

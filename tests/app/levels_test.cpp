#include <fstream>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "support/test_engine.h"

namespace {

// Two pullers pulling against each other over-strain their ropes, which tear.
TEST(Levels, RopesPulledAgainstEachOtherTearAtTheStrainLimit) {
    const std::string dir = testing_support::TempDir("tug");
    app::Options o;
    o.headless = true;
    o.scene = "_Level3";
    o.replay = std::string(TETHER_FIXTURE_DIR) + "/../replays/_Level3.tug.json";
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
    const Case cases[] = {{"_Level3.waitred", {"NOGROUND", "CAN_RETRACT", "STOP"}},
                          {"_Level1.win", {"IS_RETRACTING", "PULLED_TO_MAX", "FALL"}},
                          {"_Level0.twice", {"CAN_RETRACT", "IS_RETRACTING", "STOP"}}};
    for (const Case& c : cases) {
        const std::string dir = testing_support::TempDir("states");
        app::Options o;
        o.headless = true;
        o.scene = std::string(c.replay).substr(0, 7);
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

}  // namespace

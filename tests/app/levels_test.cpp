#include <fstream>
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

}  // namespace

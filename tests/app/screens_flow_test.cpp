// The level flow through the headless runner: a replay taps the start button
// by name, the trace shows the start and the game state, and the screenshots
// of the gameplay panel are written.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "support/test_engine.h"

namespace fs = std::filesystem;

namespace {

TEST(ScreensFlow, AReplayTapOnStartButtonStartsTheLevelAndPicturesAreWritten) {
    const std::string dir = testing_support::TempDir("screens-flow");
    app::Options o;
    o.headless = true;
    o.scene = "_Level1";
    o.replay = std::string(TETHER_FIXTURE_DIR) + "/tap_start.json";
    o.frames = 60;
    o.untilEnd = true;
    o.trace = dir + "/trace.jsonl";
    o.dataDir = dir + "/data";
    o.screenshotDir = dir + "/shots";
    o.every = 30;
    o.size = {270, 480};  // small pictures keep the test quick; the layout scales with the screen
    const app::RunResult r = app::RunHeadless(o);
    ASSERT_EQ(r.exitStatus, 0) << r.error;
    EXPECT_EQ(r.scene, "_Level1");
    EXPECT_EQ(r.outcome, "NONE");

    std::vector<std::string> seen;
    int64_t startFrame = -1;
    std::ifstream in(o.trace);
    for (std::string line; std::getline(in, line);) {
        const auto e = nlohmann::json::parse(line);
        if (e["event"] == "bus") {
            seen.push_back(e["type"]);
            if (e["type"] == "TAPPED_START") startFrame = e["frame"];
        }
        if (e["event"] == "state") seen.push_back(e["state"]);
        if (e["event"] == "log" && e["level"] == "error") ADD_FAILURE() << e.dump();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"TAPPED_START", "GAME_ACTIVE"}));
    EXPECT_GE(startFrame, 10);  // pressed at frame 10, released (and clicked) the frame after

    for (const char* picture : {"frame_000030.png", "frame_000060.png"}) {
        const fs::path p = fs::path(o.screenshotDir) / picture;
        EXPECT_TRUE(fs::exists(p)) << p;
        if (fs::exists(p)) {
            EXPECT_GT(fs::file_size(p), 1000u) << p;
        }
    }
}

TEST(ScreensFlow, TappingAHiddenButtonStopsTheRun) {
    const std::string dir = testing_support::TempDir("screens-hidden");
    std::ofstream(dir + "/replay.json") << R"([{"frame": 5, "ui": "NextButton", "action": "click"}])";
    app::Options o;
    o.headless = true;
    o.scene = "_Level1";
    o.replay = dir + "/replay.json";
    o.frames = 20;
    o.dataDir = dir + "/data";
    const app::RunResult r = app::RunHeadless(o);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.error.find("NextButton"), std::string::npos) << r.error;
}

}  // namespace

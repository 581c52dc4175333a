// The pause, settings and level-map screens played through the headless runner: a pause holds
// the level exactly (a paused win ends in the state of the plain win), the switches and the
// progress outlive a restart on the same data folder, and an older settings file reads as before.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "support/test_engine.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}

void WriteJson(const std::string& path, const json& doc) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << doc.dump(1);
}

std::string ReplayDir() { return std::string(TETHER_FIXTURE_DIR) + "/../replays"; }

// `replay` with a pause from `at` (a click on PauseButton) held for `hold` frames (a click on
// ResumeButton), every later event moved on by the `hold` + 2 frames that stood still (the pause's
// press to the resume's lift).
json WithPause(const json& replay, int64_t at, int64_t hold) {
    json out = json::array();
    bool inserted = false;
    for (json event : replay) {
        const int64_t frame = event["frame"];
        if (!inserted && frame > at) {
            out.push_back({{"frame", at}, {"ui", "PauseButton"}, {"action", "click"}});
            out.push_back({{"frame", at + hold}, {"ui", "ResumeButton"}, {"action", "click"}});
            inserted = true;
        }
        if (inserted) event["frame"] = frame + hold + 2;
        out.push_back(event);
    }
    return out;
}

app::RunResult RunLevel(const std::string& scene, const std::string& replay, const std::string& data,
                        const std::string& trace = "") {
    app::Options o;
    o.headless = true;
    o.scene = scene;
    o.replay = replay;
    o.untilEnd = true;
    o.frames = 6000;
    o.dataDir = data;
    o.trace = trace;
    return app::RunHeadless(o);
}

// Levels whose clocks run on their own: the flying crate that rises when left alone, the train,
// the crumbling ground. Held for 5 s mid-level, each still wins, and ends in the very state of
// the run without a pause.
struct PausedWin {
    const char* level;
    int64_t pauseAt;
};

class PauseHoldsTheLevel : public testing::TestWithParam<PausedWin> {};

TEST_P(PauseHoldsTheLevel, APausedWinEndsAsThePlainWinDoes) {
    const PausedWin c = GetParam();
    const std::string dir = testing_support::TempDir(std::string("paused-") + c.level);
    const std::string plainReplay = ReplayDir() + "/" + c.level + ".win.json";
    WriteJson(dir + "/plain/settings.json", {{"levelNumber", std::stoi(std::string(c.level).substr(6))}});
    WriteJson(dir + "/paused/settings.json", {{"levelNumber", std::stoi(std::string(c.level).substr(6))}});
    const app::RunResult plain = RunLevel(c.level, plainReplay, dir + "/plain");
    ASSERT_EQ(plain.exitStatus, 0) << plain.error;
    ASSERT_EQ(plain.outcome, "LEVEL_CLEAR");

    const std::string pausedReplay = dir + "/paused.json";
    WriteJson(pausedReplay, WithPause(ReadJson(plainReplay), c.pauseAt, 300));
    const app::RunResult paused = RunLevel(c.level, pausedReplay, dir + "/paused", dir + "/trace.jsonl");
    ASSERT_EQ(paused.exitStatus, 0) << paused.error;
    EXPECT_EQ(paused.outcome, "LEVEL_CLEAR");
    EXPECT_EQ(paused.frames, plain.frames + 302);
    EXPECT_EQ(paused.stateHash, plain.stateHash) << "the pause moved something";

    // The trace: paused at the press, nothing played or stepped until it went on.
    std::ifstream in(dir + "/trace.jsonl");
    int64_t pausedAt = -1, resumedAt = -1;
    for (std::string line; std::getline(in, line);) {
        const json e = json::parse(line);
        if (e["event"] == "pause")
            (e["paused"] ? pausedAt : resumedAt) = e["frame"];
        else if (pausedAt >= 0 && resumedAt < 0 && e.contains("frame") && e["frame"] > pausedAt)
            ADD_FAILURE() << "while paused: " << e.dump();
    }
    EXPECT_EQ(pausedAt, c.pauseAt);
    EXPECT_EQ(resumedAt, c.pauseAt + 302);  // the click's lift, then the first frame with no finger
}

INSTANTIATE_TEST_SUITE_P(Levels, PauseHoldsTheLevel,
                         testing::Values(PausedWin{"_Level6", 35}, PausedWin{"_Level14", 55}, PausedWin{"_Level10", 30},
                                         PausedWin{"_Level0", 50}),
                         [](const testing::TestParamInfo<PausedWin>& p) { return std::string(p.param.level); });

// Clear level 0, open the map from the clear card, replay level 0 from it, pause, switch the
// sound off in the settings, resume and win again; then start the game anew on the same folder.
TEST(MenusFlow, TheMapReplaysALevelAndTheSwitchesOutliveARestart) {
    const std::string dir = testing_support::TempDir("menus-flow");
    const std::string data = dir + "/data";
    const app::RunResult first =
        RunLevel("_Level0", std::string(TETHER_FIXTURE_DIR) + "/map_pause_settings.json", data, dir + "/trace.jsonl");
    ASSERT_EQ(first.exitStatus, 0) << first.error;
    ASSERT_EQ(first.scenes.size(), 2u);
    EXPECT_EQ(first.scenes[0], (std::pair<std::string, std::string>{"_Level0", "LEVEL_CLEAR"}));
    EXPECT_EQ(first.scenes[1], (std::pair<std::string, std::string>{"_Level0", "LEVEL_CLEAR"}));
    EXPECT_EQ(first.levelNumber, 1);
    const json stored = ReadJson(data + "/settings.json");
    EXPECT_EQ(stored["levelNumber"], 1);
    EXPECT_EQ(stored["levelReached"], 1);
    EXPECT_EQ(stored["sound"], 0);
    EXPECT_FALSE(stored.contains("music"));

    // After the switch every effect is silent, and the second win too.
    std::ifstream in(dir + "/trace.jsonl");
    int64_t switchedAt = -1;
    int silent = 0;
    for (std::string line; std::getline(in, line);) {
        const json e = json::parse(line);
        if (e["event"] == "setting" && e["key"] == "sound") switchedAt = e["frame"];
        if (e["event"] == "sound" && e["source"] == "Sfx" && switchedAt >= 0) {
            EXPECT_EQ(e["volume"], 0.0) << e.dump();
            ++silent;
        }
    }
    EXPECT_GT(switchedAt, 0);
    EXPECT_GE(silent, 2);  // the rope's throw and the win

    // A second run on the same folder: the entry scene opens level 1 and the effects stay off.
    app::Options o;
    o.headless = true;
    o.frames = 30;
    o.dataDir = data;
    o.trace = dir + "/restart.jsonl";
    const app::RunResult again = app::RunHeadless(o);
    ASSERT_EQ(again.exitStatus, 0) << again.error;
    EXPECT_EQ(again.scene, "_Level1");
    EXPECT_EQ(ReadJson(data + "/settings.json")["sound"], 0);
}

}  // namespace

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "engine/core/settings.h"
#include "support/test_engine.h"

namespace fs = std::filesystem;

namespace {

std::vector<nlohmann::json> ReadLines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

std::optional<int> Parse(std::vector<std::string> args, app::Options& o) {
    args.insert(args.begin(), "tether");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return app::ParseOptions(static_cast<int>(argv.size()), argv.data(), o);
}

TEST(Runner, FirstRunLoadsEntryThenLevelZeroAndStoresZero) {
    const std::string dir = testing_support::TempDir("runner");
    app::Options o;
    o.headless = true;
    o.frames = 5;
    o.dataDir = dir + "/data";
    o.trace = dir + "/trace.jsonl";
    const app::RunResult r = app::RunHeadless(o);
    EXPECT_EQ(r.exitStatus, 0) << r.error;
    EXPECT_EQ(r.scene, "_Level0");
    EXPECT_EQ(r.frames, 5);
    EXPECT_EQ(r.outcome, "NONE");

    std::vector<std::string> scenes;
    std::vector<nlohmann::json> started;
    for (auto& e : ReadLines(o.trace)) {
        ASSERT_TRUE(e.contains("frame") && e.contains("time") && e.contains("event"));
        if (e["event"] == "scene") scenes.push_back(e["name"]);
        if (e["event"] == "analytics" && e["report"] == "started") started.push_back(e);
    }
    EXPECT_EQ(scenes, (std::vector<std::string>{"Entry", "_Level0"}));
    ASSERT_EQ(started.size(), 2u);
    EXPECT_FALSE(started[0].contains("level"));
    EXPECT_EQ(started[1]["level"], "0");
    EXPECT_EQ(engine::Settings(o.dataDir).GetInt("levelNumber"), 0);
    EXPECT_EQ(ReadLines(o.dataDir + "/analytics.jsonl").size(), 2u);

    const auto summary = nlohmann::json::parse(app::SummaryLine(r));
    EXPECT_EQ(summary["scene"], "_Level0");
    EXPECT_EQ(summary["outcome"], "NONE");
    EXPECT_EQ(summary["levelNumber"], 0);
}

TEST(Runner, BadArgumentsStopWithAnError) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "-3"}, {"--size", "12"}, {"--size", "100x"}, {"--replay", "/no/such/file.json"}, {"--bogus"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        app::Options o;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const auto status = Parse(args, o);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
    }
    app::Options o;
    EXPECT_FALSE(Parse({"--headless", "--size", "720x1280", "--frames", "3"}, o).has_value());
    EXPECT_EQ(o.size, engine::Vec2(720, 1280));
}

TEST(Runner, BadContentGivesAClearMessageAndANonZeroStatus) {
    const std::string dir = testing_support::TempDir("runner-content");
    fs::copy(TETHER_CONTENT_DIR, dir + "/content", fs::copy_options::recursive);
    std::ofstream(dir + "/content/scenes/_Level0.json")
        << R"({"objects": [{"id": "x", "name": "Crate", "components": [{"type": "GameManager", "totalNumOfLevel": 3}]}]})";
    app::Options o;
    o.headless = true;
    o.frames = 5;
    o.contentDir = dir + "/content";
    o.dataDir = dir + "/data";
    const app::RunResult r = app::RunHeadless(o);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.error.find("_Level0.json"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("Crate"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("totalNumOfLevel"), std::string::npos) << r.error;
}

TEST(Runner, AMissingStartSceneIsAnError) {
    app::Options o;
    o.headless = true;
    o.frames = 2;
    o.scene = "NoSuchLevel";
    o.dataDir = testing_support::TempDir("runner-scene");
    const app::RunResult r = app::RunHeadless(o);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.error.find("NoSuchLevel"), std::string::npos);
}

}  // namespace

/*
 * Plays whole games through app::RunHeadless and checks what they leave behind: the RunResult, the
 * summary line, the trace, the stored settings and the text on standard error. The runs keep their
 * data under a folder from TempDir, so what a test stores there beforehand is what the game finds
 * at start. The argument and help tests stop at app::ParseOptions, and one test launches a copy of
 * the built program as a child process.
 */
#include <algorithm>
#include <cstdio>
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

// Parses each non-empty line as a document of its own. A line that is no JSON throws and fails the
// test; a file that cannot be opened gives an empty list, which the callers' comparisons then
// catch.
std::vector<nlohmann::json> ReadLines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

// Calls ParseOptions as main would. No value means the options were accepted; a number is the exit
// status to stop with. The list is taken by value because argv needs writable strings that live
// through the call.
std::optional<int> Parse(std::vector<std::string> args, app::Options& o) {
    // Has to happen before the pointers are collected, since inserting moves the strings and would
    // leave earlier pointers dangling.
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
    // Two reports are expected: the first carries no level, the second has it as the string "0",
    // not as a number.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_FALSE(started[0].contains("level"));
    EXPECT_EQ(started[1]["level"], "0");
    // Opened anew on the same folder, so the check does not rest on state held by the run.
    EXPECT_EQ(engine::Settings(o.dataDir).GetInt("levelNumber"), 0);
    EXPECT_EQ(ReadLines(o.dataDir + "/analytics.jsonl").size(), 2u);

    const auto summary = nlohmann::json::parse(app::SummaryLine(r));
    EXPECT_EQ(summary["scene"], "_Level0");
    EXPECT_EQ(summary["outcome"], "NONE");
    EXPECT_EQ(summary["levelNumber"], 0);
}

TEST(Runner, BadArgumentsStopWithStatusTwoAndOneLine) {
    // Several values sit at integer limits. 9223372036854775808 is 2^63, one more than int64_t
    // holds, and 18446744073709551616 is 2^64, one more than uint64_t holds. 4294967312 is 2^32 +
    // 16, which would pass for a width of 16 if it were cut to 32 bits. The replay shift does fit
    // int64_t and must be refused all the same.
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "-3"}, {"--frames", "0"}, {"--frames", "9223372036854775808"}, {"--frames", "2x"},
        {"--size", "12"}, {"--size", "100x"}, {"--size", "4294967312x1920"}, {"--size", "1080x1920x3"},
        {"--every", "0"}, {"--seed", "seven"}, {"--seed", "-1"}, {"--seed", "18446744073709551616"}, {"--replay", "/no/such/file.json"}, {"--bogus"}, {"--scene"},
        {"--headless", "extra"}, {"--replay-shift", "9223372036854775807"}, {"--fps", "0"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        app::Options o;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const auto status = Parse(args, o);
        // The text is dropped, but the call is needed: GoogleTest allows one capture of a stream
        // at a time, so this one must end before the next case begins.
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // An assertion that stops the test, because the next line dereferences the value.
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 2);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_LT(err.size(), 200u) << err;
    }
    // The accepted counterpart: the seed 2^64 - 1 must arrive unchanged, while one more is refused
    // above.
    app::Options o;
    EXPECT_FALSE(Parse({"--headless", "--size", "720x1280", "--frames", "3", "--every", "2", "--seed",
                        "18446744073709551615"}, o).has_value());
    EXPECT_EQ(o.seed, UINT64_MAX);
    EXPECT_EQ(o.size, engine::Vec2(720, 1280));
    EXPECT_EQ(o.frames, 3);
    EXPECT_EQ(o.every, 2);
}

TEST(Runner, HelpNamesTheDefaultsAndExitsZero) {
    app::Options o;
    testing::internal::CaptureStdout();
    const auto status = Parse({"--help"}, o);
    const std::string help = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    // The data folder depends on the machine, so the help is compared with what DefaultDataDir
    // returns here and not with a fixed path.
    for (const std::string& m : {engine::Settings::DefaultDataDir(), std::string("600"), std::string("36000"),
                                 std::string("--content")})
        EXPECT_NE(help.find(m), std::string::npos) << m << "\n" << help;
}

// A stored level number with no scene is a bad stored value: the game warns, starts
// from level 0 and stores 0, so the next start is clean too.
TEST(Runner, AStoredLevelWithNoSceneStartsFromLevelZero) {
    // One value below the range, one beyond the levels, and the largest 32-bit int, where adding
    // one would overflow.
    for (const char* stored : {"-1", "99", "2147483647"}) {
        SCOPED_TRACE(stored);
        const std::string dir = testing_support::TempDir("runner-stored");
        fs::create_directories(dir + "/data");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the run reads it.
        std::ofstream(dir + "/data/settings.json") << "{\"levelNumber\": " << stored << "}";
        app::Options o;
        o.headless = true;
        o.frames = 5;
        o.dataDir = dir + "/data";
        testing::internal::CaptureStderr();
        const app::RunResult r = app::RunHeadless(o);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.exitStatus, 0) << r.error;
        EXPECT_EQ(r.scene, "_Level0");
        EXPECT_EQ(r.levelNumber, 0);
        EXPECT_NE(err.find("names no level scene"), std::string::npos) << err;
        EXPECT_EQ(engine::Settings(o.dataDir).GetInt("levelNumber"), 0);
    }
}

// Problems with the player's own files are said on standard error, and the run goes on.
TEST(Runner, ProblemsWithTheDataFolderAreShownOnStandardError) {
    const std::string dir = testing_support::TempDir("runner-data");
    fs::create_directories(dir + "/data");
    // Cut off after the colon: the file exists but does not parse.
    std::ofstream(dir + "/data/settings.json") << "{\"levelNumber\": ";
    // A plain file in the middle of the path makes creating the folder fail whatever rights the
    // user has, which removed permissions would not do for root.
    std::ofstream(dir + "/blocker") << "a file where a folder should be";
    const std::pair<std::string, std::string> cases[] = {{dir + "/data", "unreadable"},
                                                         {dir + "/blocker/data", "cannot create directory"}};
    for (const auto& [data, mention] : cases) {
        SCOPED_TRACE(mention);
        app::Options o;
        o.headless = true;
        o.frames = 3;
        o.dataDir = data;
        testing::internal::CaptureStderr();
        const app::RunResult r = app::RunHeadless(o);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.exitStatus, 0) << r.error;
        EXPECT_NE(err.find(mention), std::string::npos) << err;
    }
}

// NEXT LEVEL after a win loads another scene: the summary's outcome is the last scene's,
// and each scene that ran is listed with its own.
TEST(Runner, TheOutcomeIsTheLastScenesAndEachSceneIsListed) {
    const std::string dir = testing_support::TempDir("runner-next");
    // The wait from frame 40 to 330 lets the level clear and its button appear; a click on a
    // button that is still hidden would end the run with status 2.
    std::ofstream(dir + "/next.json") << R"([{"frame": 10, "ui": "StartButton", "action": "click"},
        {"frame": 40, "ui": "GreenButton", "action": "click"},
        {"frame": 330, "ui": "NextButton", "action": "click"}])";
    app::Options o;
    o.headless = true;
    o.scene = "_Level1";  // the colour-button level: green clears it
    o.untilEnd = true;
    o.frames = 420;
    o.replay = dir + "/next.json";
    o.dataDir = dir + "/data";
    std::filesystem::create_directories(o.dataDir);
    std::ofstream(o.dataDir + "/settings.json") << R"({"levelNumber": 1})";
    const app::RunResult r = app::RunHeadless(o);
    ASSERT_EQ(r.exitStatus, 0) << r.error;
    EXPECT_EQ(r.scene, "_Level2");
    // The replay has no event after the change of scene, so nothing clears _Level2 before the
    // frames run out.
    EXPECT_EQ(r.outcome, "NONE");
    EXPECT_EQ(r.frames, 420);  // --until-end waits for the scene that runs now
    const auto summary = nlohmann::json::parse(app::SummaryLine(r));
    EXPECT_EQ(summary["outcome"], "NONE");
    ASSERT_EQ(summary["scenes"].size(), 2u);
    EXPECT_EQ(summary["scenes"][0], (nlohmann::json{{"scene", "_Level1"}, {"outcome", "LEVEL_CLEAR"}}));
    EXPECT_EQ(summary["scenes"][1], (nlohmann::json{{"scene", "_Level2"}, {"outcome", "NONE"}}));
}

// A file that is no UTF-8 is refused with a message that quotes its bytes; the summary
// line still prints, as valid JSON.
TEST(Runner, InvalidUtf8InAFileGivesAMessageAndASummaryLine) {
    const std::string dir = testing_support::TempDir("runner-utf8");
    // The bytes FF, FE and C0 can never occur in UTF-8, and binary mode writes them unchanged.
    std::ofstream(dir + "/bad.json", std::ios::binary) << "[{\"frame\": 1, \"key\": \"\xff\xfe\xc0\"}]";
    app::Options o;
    o.headless = true;
    o.frames = 3;
    o.replay = dir + "/bad.json";
    o.dataDir = dir + "/data";
    const app::RunResult r = app::RunHeadless(o);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.error.find("bad.json"), std::string::npos);
    std::string line;
    // By default nlohmann's dump throws on a string that is not UTF-8, so raw bytes carried from
    // the message into the summary would show here.
    ASSERT_NO_THROW(line = app::SummaryLine(r));
    EXPECT_NE(nlohmann::json::parse(line)["error"].get<std::string>().find("bad.json"), std::string::npos);
}

// A copied or installed binary finds the content beside itself, not the source tree's.
TEST(Runner, ACopiedBinaryUsesTheContentBesideIt) {
    const std::string dir = testing_support::TempDir("runner-copy");
    fs::create_directories(dir + "/bin");
    fs::copy_file(std::string(TETHER_BINARY_DIR) + "/app/tether", dir + "/bin/tether");
    fs::copy(TETHER_CONTENT_DIR, dir + "/bin/content", fs::copy_options::recursive);
    // Puts _Level2 first in the copied list, so the scene named in the summary tells which content
    // folder was read.
    std::ofstream(dir + "/bin/content/build.json", std::ios::trunc) << R"({"scenes": ["_Level2", "_Level0"]})";
    // Without DISPLAY the run cannot lean on an X server, and with standard error discarded the
    // pipe carries standard output alone.
    const std::string command = "env -u DISPLAY '" + dir + "/bin/tether' --headless --frames 3 --data-dir '" + dir +
                                "/data' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    // pclose gives the child's wait status; 0 means it ended normally with exit status 0.
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_NE(out.find("\"scene\":\"_Level2\""), std::string::npos) << out;
}

TEST(Runner, BadContentGivesAClearMessageAndANonZeroStatus) {
    const std::string dir = testing_support::TempDir("runner-content");
    fs::copy(TETHER_CONTENT_DIR, dir + "/content", fs::copy_options::recursive);
    // Replaces the level a first run goes to. The key lacks the final s of totalNumOfLevels, and
    // the message has to lead to it by file, object and field.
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

// A scene asked for by name is refused with status 2, whereas a bad stored level number falls back
// to level 0.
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

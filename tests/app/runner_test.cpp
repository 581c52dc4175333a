/*
 * Checks the option parser and the headless runner by what a user can observe: exit status,
 * messages, trace, stored settings and the one-line JSON summary. Parser tests build an argument
 * list and look at the returned status and the filled app::Options. Run tests fill app::Options
 * directly, bypassing the parser, pass it to app::RunHeadless and inspect the app::RunResult and
 * the files left behind. Those runs point dataDir at a temporary folder, so stored progress from
 * elsewhere cannot change which level starts. One test launches the built program as a separate
 * process, because it depends on where the binary lies.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "engine/core/settings.h"
#include "support/test_engine.h"

namespace fs = std::filesystem;

namespace {

// Reads a file with one JSON value per line. A missing file gives an empty vector, because getline
// fails at once on an unopened stream, so callers notice it through their size or content checks.
// A malformed line throws from parse and fails the test.
std::vector<nlohmann::json> ReadLines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    // Blank lines are skipped because parse throws on empty input.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
}

// Runs the real parser on the given arguments. An empty result means they were accepted and the
// run may go ahead; a value is the exit status to stop with, 0 after --help and 2 after a bad
// argument. The list is taken by value, so the argv pointers refer to writable strings that live
// until the call returns.
std::optional<int> Parse(std::vector<std::string> args, app::Options& o) {
    // The program name goes in before any pointer is taken: inserting at the front moves the
    // strings, which would leave earlier data() pointers dangling.
    args.insert(args.begin(), "tether");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return app::ParseOptions(static_cast<int>(argv.size()), argv.data(), o);
}

// No scene is named and the data folder holds no settings, so the run has to find its own way from
// the entry scene to level 0.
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
        // Checked before the fields are read, since operator[] on a non-const JSON object quietly
        // adds a null for a missing key.
        ASSERT_TRUE(e.contains("frame") && e.contains("time") && e.contains("event"));
        if (e["event"] == "scene") scenes.push_back(e["name"]);
        if (e["event"] == "analytics" && e["report"] == "started") started.push_back(e);
    }
    // Comparing whole vectors fixes the order as well as the count: a scene loaded twice or an
    // extra one fails too.
    EXPECT_EQ(scenes, (std::vector<std::string>{"Entry", "_Level0"}));
    ASSERT_EQ(started.size(), 2u);
    // The first "started" report comes without a level, the second carries it as the string "0",
    // not as a number.
    EXPECT_FALSE(started[0].contains("level"));
    EXPECT_EQ(started[1]["level"], "0");
    // A new Settings object is opened on the same folder, so this sees what the run wrote to disk
    // and not a value held in memory.
    EXPECT_EQ(engine::Settings(o.dataDir).GetInt("levelNumber"), 0);
    // Two lines match the two "started" events in the trace, so a further report of another kind
    // would fail here.
    EXPECT_EQ(ReadLines(o.dataDir + "/analytics.jsonl").size(), 2u);

    const auto summary = nlohmann::json::parse(app::SummaryLine(r));
    EXPECT_EQ(summary["scene"], "_Level0");
    EXPECT_EQ(summary["outcome"], "NONE");
    EXPECT_EQ(summary["levelNumber"], 0);
}

TEST(Runner, BadArgumentsStopWithStatusTwoAndOneLine) {
    const std::string dir = testing_support::TempDir("runner-arguments");
    // A pipe without a writer blocks a plain open for reading, so a parser that opened the replay
    // before looking at its file type would hang this test.
    const std::string pipe = dir + "/replay.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Each message is one line in the game's own words, naming the option it is about.
    struct Case {
        std::vector<std::string> args;
        // Searched for as a substring of standard error. A case may give the full text once and
        // then just its start for other values of the same option.
        std::string message;
    };
    // Several numbers sit just past a type's range. 9223372036854775808 is one more than a signed
    // 64-bit integer holds, and 18446744073709551616 is one more than an unsigned one holds.
    // 4294967312 is 2^32 + 16: cut to 32 bits it becomes 16, an allowed side length, so the range
    // check must come before any narrowing.
    const Case cases[] = {
        {{"--frames", "-3"}, "--frames: expected a whole number from 1 to 2147483646, got \"-3\""},
        {{"--frames", "0"}, "--frames: expected"},
        {{"--frames", "9223372036854775808"}, "--frames: expected"},
        {{"--frames", "2x"}, "--frames: expected"},
        {{"--size", "12"}, "--size: expected WxH with each side from 16 to 8192, got \"12\""},
        {{"--size", "100x"}, "--size: expected"},
        {{"--size", "4294967312x1920"}, "--size: expected"},
        {{"--size", "1080x1920x3"}, "--size: expected"},
        {{"--every", "0", "--screenshot", dir}, "--every: expected a whole number from 1 to 1000000, got \"0\""},
        {{"--every", "5"}, "--every: only with --screenshot DIR"},
        {{"--seed", "seven"}, "--seed: expected"},
        {{"--seed", "-1"}, "--seed: expected"},
        {{"--seed", "18446744073709551616"}, "--seed: expected"},
        {{"--replay", "/no/such/file.json"},
         "--replay: expected a replay file, got \"/no/such/file.json\" (not found)"},
        {{"--replay", pipe}, "--replay: expected a replay file, got \"" + pipe + "\" (a named pipe)"},
        {{"--replay", "/dev/zero"}, "(a device)"},
        {{"--replay", dir}, "(a folder)"},
        {{"--content", "/no/such/folder"}, "--content: expected a content folder, got \"/no/such/folder\" (not found)"},
        {{"--bogus"}, "\"--bogus\" is not an option (see --help)"},
        {{"--headless", "extra"}, "\"extra\" is not an option"},
        {{"--scene"}, "--scene: expected NAME, got nothing"},
        {{"--scene", "_Level0", "--scene", "_Level1"}, "--scene: expected once, got 2 times"},
        {{"--headless=yes"}, "--headless: expected no value, got \"yes\""},
        {{"--replay-shift", "9223372036854775807"},
         "--replay-shift: expected a whole number from -2147483646 to 2147483646"},
        {{"--replay-shift", "3"}, "--replay-shift: only with --replay FILE"},
        {{"--fps", "0"}, "--fps: expected a whole number from 1 to 1000, got \"0\""},
        {{"--fps", "fast"}, "--fps: expected a whole number from 1 to 1000, got \"fast\""},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        app::Options o;
        // Both captures are ended before the first assertion. A failing ASSERT returns from the
        // test, and a capture still open would swallow later output.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const auto status = Parse(args, o);
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 2);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_LT(err.size(), 200u) << err;
        // rfind with position 0 can match at the start alone, so this is a prefix test.
        EXPECT_EQ(err.rfind("tether: ", 0), 0u) << err;
        EXPECT_NE(err.find(message), std::string::npos) << err;
    }
    // The accepting counterpart of the table: options that need a partner have it here, --every
    // with --screenshot and --replay-shift with --replay. The seed 18446744073709551615 is the
    // largest 64-bit value, one below the refused one.
    app::Options o;
    EXPECT_FALSE(Parse({"--headless",           "--size", "720x1280", "--frames",  "3",
                        "--screenshot",         dir,      "--every",  "2",         "--seed",
                        "18446744073709551615", "--fps",  "30",       "--replay",  TETHER_FIXTURE_DIR "/tap_start.json",
                        "--replay-shift",       "-4",     "--audio",  "--profile", "--until-end"},
                       o)
                     .has_value());
    EXPECT_EQ(o.seed, UINT64_MAX);
    EXPECT_EQ(o.size, engine::Vec2(720, 1280));
    EXPECT_EQ(o.frames, 3);
    EXPECT_EQ(o.every, 2);
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.replayShift, -4);
    EXPECT_TRUE(o.headless && o.audio && o.profile && o.untilEnd);
}

// --help and the README's list of the command line show the same options, and --help
// names what each value is (no parser type names).
TEST(Runner, HelpAndTheReadmeListEveryOption) {
    app::Options o;
    testing::internal::CaptureStdout();
    ASSERT_EQ(Parse({"--help"}, o), 0);
    const std::string help = testing::internal::GetCapturedStdout();
    std::ifstream in(TETHER_FIXTURE_DIR "/../../README.md");
    ASSERT_TRUE(in);
    std::string readme, line;
    bool inSection = false;
    // A line starting with "## " switches collecting on or off. A deeper heading such as "###
    // Notes" does not match that prefix, so it stays part of the current section.
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## The command line";
        else if (inSection)
            readme += line + "\n";
    }
    // Collects the distinct option names in a text: from each "--" it takes the letters, digits
    // and hyphens that follow, so "--replay-shift N" gives "--replay-shift". A bare "--" has no
    // name and is dropped.
    auto options = [](const std::string& text) {
        std::set<std::string> found;
        for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
            size_t end = at + 2;
            // The cast is needed because isalnum is undefined for negative values, which the bytes
            // of non-ASCII text can be where char is signed.
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-'))
                ++end;
            if (end > at + 2) found.insert(text.substr(at, end - at));
        }
        return found;
    };
    std::set<std::string> fromHelp = options(help);
    // Removed from the help side alone, so mentioning --help in the README section would make the
    // two sets differ.
    fromHelp.erase("--help");
    EXPECT_EQ(fromHelp, options(readme)) << help << "\n" << readme;
    // Two empty sets would also be equal; this floor stops the comparison from passing when
    // nothing was found.
    EXPECT_GE(fromHelp.size(), 16u);
    for (const char* parserWord : {"TEXT", "INT", "UINT", "FLOAT", ":FILE", ":DIR"})
        EXPECT_EQ(help.find(parserWord), std::string::npos) << parserWord << "\n" << help;
}

// A content file or the replay in the shape of a named pipe or a link to a device stops
// the run at once with status 2 and the file named; nothing waits or reads without end.
TEST(Runner, SpecialFilesInContentOrAsTheReplayStopTheRunWithTheFileNamed) {
    struct Case {
        std::string file;  // under content/, or "replay"
        bool pipe;         // a named pipe, else a link to /dev/zero
    };
    const Case cases[] = {{"build.json", true},
                          {"scenes/_Level1.json", true},
                          {"scenes/_Level1.json", false},
                          {"templates/pull_crate.json", true},
                          {"clips/puller_idle.json", true},
                          {"replay", true},
                          {"replay", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.pipe ? " as a named pipe" : " linked to /dev/zero"));
        const std::string dir = testing_support::TempDir("runner-special");
        // Each pass needs an empty folder: without an overwrite option fs::copy throws on a file
        // that already exists.
        fs::copy(TETHER_CONTENT_DIR, dir + "/content", fs::copy_options::recursive);
        const std::string path = c.file == "replay" ? dir + "/replay.json" : dir + "/content/" + c.file;
        // Neither mkfifo nor create_symlink replaces an existing file, so the copied one must go
        // first. For the replay there is nothing to delete, and fs::remove then just returns
        // false.
        fs::remove(path);
        if (c.pipe)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", path);
        app::Options o;
        o.headless = true;
        o.frames = 3;
        o.scene = "_Level1";
        o.contentDir = dir + "/content";
        o.dataDir = dir + "/data";
        if (c.file == "replay") o.replay = path;
        const app::RunResult r = app::RunHeadless(o);
        EXPECT_EQ(r.exitStatus, 2);
        // The full path followed by a colon is expected, which tells the temporary copy from a
        // file of the same name in the source content.
        EXPECT_NE(r.error.find(path + ": "), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.pipe ? "a named pipe" : "a device"), std::string::npos) << r.error;
    }
}

TEST(Runner, HelpNamesTheDefaultsAndExitsZero) {
    app::Options o;
    testing::internal::CaptureStdout();
    const auto status = Parse({"--help"}, o);
    const std::string help = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    for (const std::string& m :
         {engine::Settings::DefaultDataDir(), std::string("600"), std::string("36000"), std::string("--content")})
        EXPECT_NE(help.find(m), std::string::npos) << m << "\n" << help;
}

// A stored level number with no scene is a bad stored value: the game warns, starts
// from level 0 and stores 0, so the next start is clean too.
TEST(Runner, AStoredLevelWithNoSceneStartsFromLevelZero) {
    // One value below the range, one above it, and the largest 32-bit integer, where adding one to
    // find a next level would overflow.
    for (const char* stored : {"-1", "99", "2147483647"}) {
        SCOPED_TRACE(stored);
        const std::string dir = testing_support::TempDir("runner-stored");
        fs::create_directories(dir + "/data");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the run reads it. The folder is created first because ofstream does not create folders.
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
    // The JSON breaks off before its value, so the settings file exists but cannot be parsed.
    std::ofstream(dir + "/data/settings.json") << "{\"levelNumber\": ";
    // A regular file stands where a parent folder is needed, so creating blocker/data must fail
    // whatever the user's permissions.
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
    // Start at frame 10, the winning button at 40 and NextButton at 330, which leaves time for the
    // level to be cleared and its button to appear. The limit of 420 then gives the next scene 90
    // frames.
    std::ofstream(dir + "/next.json") << R"([{"frame": 10, "ui": "StartButton", "action": "click"},
        {"frame": 40, "ui": "GreenButton", "action": "click"},
        {"frame": 330, "ui": "NextButton", "action": "click"}])";
    app::Options o;
    o.headless = true;
    o.scene = "_Level1";  // the colour-button level: green clears it
    // The win in _Level1 must not end the run, or the click at frame 330 would never be played.
    o.untilEnd = true;
    o.frames = 420;
    o.replay = dir + "/next.json";
    o.dataDir = dir + "/data";
    std::filesystem::create_directories(o.dataDir);
    // The scene is chosen by name, so the stored level number is set separately to agree with it.
    std::ofstream(o.dataDir + "/settings.json") << R"({"levelNumber": 1})";
    const app::RunResult r = app::RunHeadless(o);
    ASSERT_EQ(r.exitStatus, 0) << r.error;
    EXPECT_EQ(r.scene, "_Level2");
    EXPECT_EQ(r.outcome, "NONE");
    EXPECT_EQ(r.frames, 420);  // --until-end waits for the scene that runs now
    const auto summary = nlohmann::json::parse(app::SummaryLine(r));
    EXPECT_EQ(summary["outcome"], "NONE");
    // Asserted before indexing, because the two entries are read by position.
    ASSERT_EQ(summary["scenes"].size(), 2u);
    EXPECT_EQ(summary["scenes"][0], (nlohmann::json{{"scene", "_Level1"}, {"outcome", "LEVEL_CLEAR"}}));
    EXPECT_EQ(summary["scenes"][1], (nlohmann::json{{"scene", "_Level2"}, {"outcome", "NONE"}}));
}

// A file that is no UTF-8 is refused with a message that quotes its bytes; the summary
// line still prints, as valid JSON.
TEST(Runner, InvalidUtf8InAFileGivesAMessageAndASummaryLine) {
    const std::string dir = testing_support::TempDir("runner-utf8");
    // The bytes ff, fe and c0 cannot occur in valid UTF-8. Binary mode writes them unchanged.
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
    // By default the JSON library throws when it dumps a string that is not valid UTF-8, so an
    // error message quoting the raw bytes must be made printable before it reaches the summary.
    ASSERT_NO_THROW(line = app::SummaryLine(r));
    EXPECT_NE(nlohmann::json::parse(line)["error"].get<std::string>().find("bad.json"), std::string::npos);
}

// A copied or installed binary finds the content beside itself, not the source tree's.
TEST(Runner, ACopiedBinaryUsesTheContentBesideIt) {
    const std::string dir = testing_support::TempDir("runner-copy");
    fs::create_directories(dir + "/bin");
    fs::copy_file(std::string(TETHER_BINARY_DIR) + "/app/tether", dir + "/bin/tether");
    fs::copy(TETHER_CONTENT_DIR, dir + "/bin/content", fs::copy_options::recursive);
    // The copied list is changed to begin with _Level2. A run on the source tree's content would
    // start elsewhere, so seeing _Level2 in the summary proves which folder was used.
    std::ofstream(dir + "/bin/content/build.json", std::ios::trunc) << R"({"scenes": ["_Level2", "_Level0"]})";
    // DISPLAY is unset so the run cannot lean on an X display. Standard error is discarded,
    // leaving the summary to be read from the pipe.
    const std::string command =
        "env -u DISPLAY '" + dir + "/bin/tether' --headless --frames 3 --data-dir '" + dir + "/data' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    // pclose returns the wait status, which is 0 when the program exits normally with status 0.
    // The output is read to its end first, so the child is not cut off while writing.
    EXPECT_EQ(pclose(p), 0) << out;
    EXPECT_NE(out.find("\"scene\":\"_Level2\""), std::string::npos) << out;
}

TEST(Runner, BadContentGivesAClearMessageAndANonZeroStatus) {
    const std::string dir = testing_support::TempDir("runner-content");
    fs::copy(TETHER_CONTENT_DIR, dir + "/content", fs::copy_options::recursive);
    // The scene is valid JSON, so the failure has to come from checking its content. The message
    // must lead to the spot by naming the file, the object and the field.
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

// A stored level number without a scene falls back to level 0, but a scene asked for by name that
// does not exist stops the run with status 2.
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

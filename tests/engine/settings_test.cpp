#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/analytics.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/trace.h"
#include "support/test_engine.h"

namespace fs = std::filesystem;

namespace {

// The temporary files that saves leave beside the settings file.
std::vector<std::string> TemporaryFiles(const std::string& dir) {
    std::vector<std::string> found;
    for (auto& f : fs::directory_iterator(dir))
        if (f.path().filename().string().rfind("settings.json.tmp", 0) == 0) found.push_back(f.path().string());
    return found;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Settings, ValuesSurviveANewRun) {
    const std::string dir = testing_support::TempDir("settings");
    {
        engine::Settings s(dir);
        EXPECT_FALSE(s.GetInt("levelNumber").has_value());
        EXPECT_TRUE(s.SetInt("levelNumber", 3));
        EXPECT_TRUE(s.SetInt("other", -7));
    }
    engine::Settings again(dir);
    EXPECT_EQ(again.GetInt("levelNumber"), 3);
    EXPECT_EQ(again.GetInt("other"), -7);
    EXPECT_TRUE(TemporaryFiles(dir).empty());
}

TEST(Settings, AKillBetweenWriteAndRenameKeepsTheOldValue) {
    const std::string dir = testing_support::TempDir("settings-kill");
    engine::Settings(dir).SetInt("levelNumber", 2);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        engine::Settings s(dir);
        s.beforeRename = [] { raise(SIGKILL); };
        s.SetInt("levelNumber", 3);
        _exit(0);  // not reached: the kill comes first
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(TemporaryFiles(dir).size(), 1u);  // the new value was on disk, not yet in place
    engine::Log::Clear();
    engine::Settings after(dir);
    EXPECT_EQ(after.GetInt("levelNumber"), 2);
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 0u);
    // The killed save's temporary file goes with the next start; a living writer's stays.
    EXPECT_TRUE(TemporaryFiles(dir).empty());
    const std::string living = dir + "/settings.json.tmp." + std::to_string(::getppid()) + ".1";
    std::ofstream(living) << "{}";
    engine::Settings again(dir);
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{living});
    // Names this process would take, left by an earlier process of the same number (a
    // container starts its game with the same number every time), go too.
    const std::string taken = dir + "/settings.json.tmp." + std::to_string(::getpid()) + ".";
    for (int n = 1; n <= 3; ++n) std::ofstream(taken + std::to_string(n)) << "{}";
    engine::Settings restarted(dir);
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{living});
    EXPECT_TRUE(restarted.SetInt("levelNumber", 5));
    EXPECT_EQ(engine::Settings(dir).GetInt("levelNumber"), 5);
}

TEST(Settings, GarbageReadsAsAbsentIsKeptAsideAndWarns) {
    const char* garbage[] = {"{\"levelNumber\": ",
                             "\x01\x02\x03",
                             "[1, 2]",
                             "{\"levelNumber\": \"two\"}",
                             "{\"levelNumber\": 99999999999}",
                             "{\"levelNumber\": 18446744073709551615}"};
    for (const char* text : garbage) {
        SCOPED_TRACE(text);
        const std::string dir = testing_support::TempDir("settings-garbage");
        std::ofstream(dir + "/settings.json") << text;
        engine::Log::Clear();
        engine::Settings s(dir);
        EXPECT_FALSE(s.GetInt("levelNumber").has_value());
        EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 1u);
        EXPECT_TRUE(engine::Log::Entries().back().forUser);  // shown on standard error too
        bool keptAside = false;
        for (auto& f : fs::directory_iterator(dir))
            if (f.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) keptAside = true;
        EXPECT_TRUE(keptAside);
        // A write after that starts a good file again.
        EXPECT_TRUE(s.SetInt("levelNumber", 1));
        EXPECT_EQ(engine::Settings(dir).GetInt("levelNumber"), 1);
    }
}

// A settings file that is no file (a named pipe would block the game for ever, a device
// would read without end) or is far too big to be ours is moved aside like a garbled one.
TEST(Settings, ASpecialOrHugeFileIsMovedAsideWithoutWaiting) {
    const std::function<void(const std::string&)> makers[] = {
        [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
        [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
        [](const std::string& path) { fs::create_directories(path); },
        [](const std::string& path) {
            std::ofstream(path).close();
            fs::resize_file(path, 1ull << 31);  // sparse
        },
    };
    for (size_t i = 0; i < std::size(makers); ++i) {
        SCOPED_TRACE(i);
        const std::string dir = testing_support::TempDir("settings-special");
        makers[i](dir + "/settings.json");
        engine::Log::Clear();
        engine::Settings s(dir);
        EXPECT_FALSE(s.GetInt("levelNumber").has_value());
        EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 1u);
        ASSERT_FALSE(engine::Log::Entries().empty());
        EXPECT_TRUE(engine::Log::Entries().back().forUser);
        EXPECT_NE(engine::Log::Entries().back().text.find("settings.json.corrupt-"), std::string::npos)
            << engine::Log::Entries().back().text;
        EXPECT_TRUE(s.SetInt("levelNumber", 4));
        EXPECT_EQ(engine::Settings(dir).GetInt("levelNumber"), 4);
    }
}

// Two games on one data folder save at the same time: every save of each is stored whole
// (none is lost through the other's temporary file), and the file holds the last one.
TEST(Settings, TwoWritersRacingLoseNoSave) {
    const std::string dir = testing_support::TempDir("settings-race");
    constexpr int kSaves = 150;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            char go = 0;
            if (::read(ready[0], &go, 1) != 1) _exit(3);
            engine::Settings s(dir);
            int failed = 0;
            for (int i = 1; i <= kSaves; ++i) failed += !s.SetInt("levelNumber", w * 1000 + i);
            _exit(failed == 0 ? 0 : 1);
        }
    }
    // Both start together.
    ASSERT_EQ(::write(ready[1], "gg", 2), 2);
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a save was not stored";
    }
    ::close(ready[0]);
    ::close(ready[1]);
    engine::Log::Clear();
    const auto last = engine::Settings(dir).GetInt("levelNumber");
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 0u);
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(*last == kSaves || *last == 1000 + kSaves) << *last;
    EXPECT_TRUE(TemporaryFiles(dir).empty());
}

TEST(Settings, AnUnwritableFolderIsReportedNotCrashed) {
    const std::string dir = testing_support::TempDir("settings-ro");
    // A path below a regular file cannot be created whatever the user's permissions, so this fails
    // for root too.
    std::ofstream(dir + "/blocker") << "a file where the folder should be";
    engine::Log::Clear();
    engine::Settings s(dir + "/blocker/inner");
    EXPECT_FALSE(s.SetInt("levelNumber", 1));
    EXPECT_EQ(s.GetInt("levelNumber"), 1);  // the run goes on with the value in memory
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Error), 1u);
    EXPECT_TRUE(engine::Log::Entries().back().forUser);
}

// A run killed while appending leaves a torn last line; it is cut before the next report,
// so the file holds whole reports only.
TEST(Analytics, ATornLastLineIsCutBeforeTheNextReport) {
    const std::string dir = testing_support::TempDir("analytics-torn");
    const std::string path = dir + "/analytics.jsonl";
    const std::string whole = "{\"report\": \"started\"}\n";
    const std::pair<std::string, size_t> cases[] = {
        {"", 0},
        {whole, 1},
        {"{\"report\": \"fini", 0},
        {whole + whole + "{\"report\": \"fini", 2},
        {std::string(100000, 'x'), 1},  // no line end near the end: not our reports, kept, a line of its own after
    };
    for (const auto& [before, kept] : cases) {
        SCOPED_TRACE(before.substr(0, 40));
        { std::ofstream(path, std::ios::trunc) << before; }
        engine::Trace trace;
        engine::Analytics analytics(dir, trace);
        analytics.GameStarted("3");
        analytics.GameFinished(true, 0, "\xff");  // a level text that is no UTF-8 is stored replaced
        const std::vector<std::string> lines = Lines(path);
        ASSERT_EQ(lines.size(), kept + 2);
        for (size_t i = 0; i < kept && before.size() < 1000; ++i) EXPECT_EQ(lines[i] + "\n", whole);
        EXPECT_EQ(nlohmann::json::parse(lines[kept])["level"], "3");
        EXPECT_EQ(nlohmann::json::parse(lines[kept + 1])["report"], "finished");
    }
}

// A full disk cuts a report short: it is taken out again, the player is told once on
// standard error, and the reports after the disk has room again are whole.
TEST(Analytics, AFullDiskTearsNoLineAndWarnsOnce) {
    const std::string dir = testing_support::TempDir("analytics-full");
    const std::string path = dir + "/analytics.jsonl";
    engine::Trace trace;
    { engine::Analytics(dir, trace).GameStarted(); }
    const std::vector<std::string> before = Lines(path);
    ASSERT_EQ(before.size(), 1u);
    // The file may grow by a few bytes only: a write past that is cut short, as on a full disk.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = fs::file_size(path) + 10;
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    engine::Log::Clear();
    {
        engine::Analytics analytics(dir, trace);
        analytics.GameStarted("1");
        analytics.GameFinished(false, 0);
        analytics.GameStarted("1");
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 1u);
    ASSERT_FALSE(engine::Log::Entries().empty());
    EXPECT_TRUE(engine::Log::Entries().back().forUser);
    EXPECT_NE(engine::Log::Entries().back().text.find(path), std::string::npos) << engine::Log::Entries().back().text;
    EXPECT_EQ(Lines(path), before);
    { engine::Analytics(dir, trace).GameFinished(true, 0, "2"); }
    const std::vector<std::string> after = Lines(path);
    ASSERT_EQ(after.size(), 2u);
    for (const std::string& line : after) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

// A named pipe or a folder where the reports go is not waited on: the reports are not stored,
// the player is told once, and the run goes on.
TEST(Analytics, ASpecialFileInTheReportsPlaceIsNotWaitedOn) {
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "named pipe" : "folder");
        const std::string dir = testing_support::TempDir("analytics-special");
        const std::string path = dir + "/analytics.jsonl";
        if (pipe)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            fs::create_directories(path);
        engine::Log::Clear();
        engine::Trace trace;
        engine::Analytics analytics(dir, trace);
        analytics.GameStarted();
        analytics.GameFinished(true, 0, "1");
        EXPECT_EQ(analytics.reports().size(), 2u);
        EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 1u);
    }
}

}  // namespace

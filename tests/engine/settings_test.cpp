/*
 * Checks the settings store and the analytics log against real files: values read back by a later
 * instance, a kill in the middle of a write, unreadable content and a folder that cannot be made.
 * Tests reopen a folder with a new Settings object to see what the disk holds. Log counts are part
 * of the expected result, so tests that count entries clear the log first.
 */
#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/analytics.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/core/settings.h"
#include "support/test_engine.h"

namespace fs = std::filesystem;

namespace {

TEST(Settings, ValuesSurviveANewRun) {
    const std::string dir = testing_support::TempDir("settings");
    {
        // The scope ends the first instance before the second opens, so the second can only know
        // what reached the disk.
        engine::Settings s(dir);
        EXPECT_FALSE(s.GetInt("levelNumber").has_value());
        EXPECT_TRUE(s.SetInt("levelNumber", 3));
        EXPECT_TRUE(s.SetInt("other", -7));
    }
    engine::Settings again(dir);
    EXPECT_EQ(again.GetInt("levelNumber"), 3);
    EXPECT_EQ(again.GetInt("other"), -7);
    EXPECT_FALSE(fs::exists(dir + "/settings.json.tmp"));
}

TEST(Settings, AKillBetweenWriteAndRenameKeepsTheOldValue) {
    const std::string dir = testing_support::TempDir("settings-kill");
    engine::Settings(dir).SetInt("levelNumber", 2);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        engine::Settings s(dir);
        // The hook fires once the temporary file is written. SIGKILL cannot be caught, so no
        // destructor or flush in the child can tidy up afterwards.
        s.beforeRename = [] { raise(SIGKILL); };
        s.SetInt("levelNumber", 3);
        // If the hook did not fire, _exit would end the child without running the rest of the test
        // program in it, and WIFSIGNALED below would then fail.
        _exit(0);  // not reached: the kill comes first
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::exists(dir + "/settings.json.tmp"));  // the new value was on disk, not yet in place
    engine::Log::Clear();
    engine::Settings after(dir);
    EXPECT_EQ(after.GetInt("levelNumber"), 2);
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 0u);
}

TEST(Settings, GarbageReadsAsAbsentIsKeptAsideAndWarns) {
    // Covers broken syntax, a root that is no object, a value of the wrong type, and two numbers
    // too large for a 32-bit int, the last being 2^64 - 1.
    const char* garbage[] = {"{\"levelNumber\": ", "\x01\x02\x03", "[1, 2]", "{\"levelNumber\": \"two\"}",
                             "{\"levelNumber\": 99999999999}", "{\"levelNumber\": 18446744073709551615}"};
    for (const char* text : garbage) {
        SCOPED_TRACE(text);
        const std::string dir = testing_support::TempDir("settings-garbage");
        // The temporary stream closes at the end of this statement, so the text is on file before
        // Settings reads it.
        std::ofstream(dir + "/settings.json") << text;
        engine::Log::Clear();
        engine::Settings s(dir);
        EXPECT_FALSE(s.GetInt("levelNumber").has_value());
        EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning), 1u);
        EXPECT_TRUE(engine::Log::Entries().back().forUser);  // shown on standard error too
        bool keptAside = false;
        // Only the start of the kept file's name is fixed, so the folder is searched by prefix.
        for (auto& f : fs::directory_iterator(dir))
            if (f.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) keptAside = true;
        EXPECT_TRUE(keptAside);
        // A write after that starts a good file again.
        EXPECT_TRUE(s.SetInt("levelNumber", 1));
        EXPECT_EQ(engine::Settings(dir).GetInt("levelNumber"), 1);
    }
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

// A run killed while appending leaves a torn last line; the next report starts a line of its own.
TEST(Analytics, AReportAfterATornLineStartsOnANewLine) {
    const std::string dir = testing_support::TempDir("analytics-torn");
    const std::string path = dir + "/analytics.jsonl";
    for (const char* before : {"", "{\"report\": \"started\"}\n", "{\"report\": \"fini"}) {
        SCOPED_TRACE(before);
        { std::ofstream(path, std::ios::trunc) << before; }
        engine::Trace trace;
        engine::Analytics analytics(dir, trace);
        analytics.GameStarted("3");
        analytics.GameFinished(true, 0, "\xff");  // a level text that is no UTF-8 is stored replaced
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        const size_t old = std::string(before).empty() ? 0 : 1;
        ASSERT_EQ(lines.size(), old + 2);
        if (old) {
            // getline drops the newline, so only that many characters are compared. A report glued
            // to the 16 characters of the torn line would make the line longer than the old text,
            // and the comparison would fail.
            EXPECT_EQ(lines[0], std::string(before).substr(0, lines[0].size()));
        }
        EXPECT_EQ(nlohmann::json::parse(lines[old])["level"], "3");
        EXPECT_EQ(nlohmann::json::parse(lines[old + 1])["report"], "finished");
    }
}

}  // namespace

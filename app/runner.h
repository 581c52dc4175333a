#pragma once
// The `tether` command line and the headless runner: options, the frame loop
// without a window, the outcome of the level and the closing summary line.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"

namespace app {

struct Options {
    bool headless = false;
    std::string scene;  // empty: the entry scene (build index 0)
    std::string replay;
    std::optional<int64_t> frames;
    bool untilEnd = false;
    std::string trace;
    std::string dataDir;  // empty: the default data directory
    std::string screenshotDir;
    int every = 1;
    uint64_t seed = 1;
    engine::Vec2 size{1080, 1920};
    std::string contentDir;   // empty: DefaultContentDir()
    bool audio = false;       // play sound through SDL (the window always does; --audio headless)
    int fps = 60;             // headless frames a second; the window's frame cap when vsync does not hold
    int64_t replayShift = 0;  // frames (at 60 a second) added to every replay event
    bool profile = false;     // headless: per-phase frame times (median, worst) on standard error at the end
};

// Parses the command line; returns the exit status to stop with (0 after
// --help, 2 after one line "tether: OPTION: expected WHAT, got "VALUE"" or the
// like on standard error) or nothing to go on.
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

struct RunResult {
    int exitStatus = 0;
    std::string scene;  // the scene that ran last
    int64_t frames = 0;
    std::string outcome = "NONE";  // of the scene that ran last
    int32_t levelNumber = 0;
    std::string error;
    // Every scene that ran, in turn, with its outcome (scene, outcome).
    std::vector<std::pair<std::string, std::string>> scenes;
    uint64_t stateHash = 0;  // the last scene's particles and rigid bodies at the end
};

// The content folder when --content is not given: content/ beside the binary,
// else share/tether/content beside its folder, else the source tree's.
std::string DefaultContentDir();

// Runs the game without a window and returns what happened.
RunResult RunHeadless(const Options& options);
// Runs the game in an SDL2 window until it is closed (or --frames / --until-end
// end it). Without a display it says so on standard error and runs headless,
// writing a screenshot every 60 frames into out/screenshots of the current folder
// (the message names it in full).
RunResult RunWindow(const Options& options);
// The summary line printed last.
std::string SummaryLine(const RunResult& result);

}  // namespace app

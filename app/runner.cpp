#include "app/runner.h"

#include <cstdio>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/screenshots.h"
#include "app/session.h"

namespace app {

namespace {

// Without --frames a headless run ends by itself: 10 s, or 10 minutes with --until-end.
constexpr int64_t kDefaultFrames = 600;
constexpr int64_t kUntilEndCap = 36000;

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
    CLI::App cli{"Tether: a physics puzzle game with ropes"};
    cli.add_flag("--headless", o.headless, "run without a window");
    cli.add_option("--scene", o.scene, "start at this scene instead of the entry scene");
    cli.add_option("--replay", o.replay, "input script of frame-stamped events")->check(CLI::ExistingFile);
    int64_t frames = 0;
    auto* framesOpt = cli.add_option("--frames", frames, "stop after N frames")->check(CLI::PositiveNumber);
    cli.add_flag("--until-end", o.untilEnd, "stop 2 s after LEVEL_CLEAR or GAME_OVER");
    cli.add_option("--trace", o.trace, "JSON-lines trace file ('-' for standard output)");
    cli.add_option("--data-dir", o.dataDir, "where the stored setting and the analytics log live");
    cli.add_option("--screenshot", o.screenshotDir, "write PNG frames into this folder");
    cli.add_option("--every", o.every, "with --screenshot: every K-th frame")->check(CLI::PositiveNumber);
    cli.add_option("--seed", o.seed, "seed of the random source");
    std::string size;
    cli.add_option("--size", size, "virtual screen WxH (default 1080x1920)");
    cli.add_flag("--audio", o.audio, "headless: play sound through the audio device");
    cli.add_option("--fps", o.fps, "headless frames a second (default 60); replays are re-timed to it")
        ->check(CLI::Range(1, 1000));
    cli.add_flag("--profile", o.profile, "headless: per-phase frame times (median, worst) at the end of the run");
    cli.add_option("--replay-shift", o.replayShift, "move every replay event by K frames (at 60 a second)");
    cli.add_option("--content", o.contentDir, "content folder (default: the built-in one)")->check(CLI::ExistingDirectory);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (framesOpt->count()) o.frames = frames;
    if (!size.empty()) {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        if (std::sscanf(size.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 16 ||
            h < 16 || w > 8192 || h > 8192) {
            std::cerr << "--size: expected WxH with each side from 16 to 8192, got \"" << size << "\"\n";
            return 2;
        }
        o.size = {static_cast<float>(w), static_cast<float>(h)};
    }
    return std::nullopt;
}

std::string SummaryLine(const RunResult& r) {
    nlohmann::ordered_json j;
    j["scene"] = r.scene;
    j["frames"] = r.frames;
    j["outcome"] = r.outcome;
    j["levelNumber"] = r.levelNumber;
    if (!r.error.empty()) j["error"] = r.error;
    return j.dump();
}

RunResult RunHeadless(const Options& o) {
    // The default limits are times (10 s, 10 min), so they count frames at the run's rate.
    Session session(o, (o.untilEnd ? kUntilEndCap : kDefaultFrames) * o.fps / 60);
    // Pictures only with --screenshot: a plain headless run draws nothing (fast CI).
    std::unique_ptr<ScreenshotRecorder> recorder;
    if (!o.screenshotDir.empty()) {
        try {
            recorder = std::make_unique<ScreenshotRecorder>(session.engine(), o.screenshotDir, o.every, glm::ivec2(o.size));
            recorder->Install();
        } catch (const std::exception& e) {
            session.Fail(e.what());
            return session.Finish();
        }
    }
    engine::FrameProfile profile;
    if (o.profile) session.engine().SetProfile(&profile);
    if (session.Start())
        while (session.Frame(1.0f / static_cast<float>(o.fps))) {
        }
    session.engine().SetProfile(nullptr);
    // Standard error, so that the summary line stays the last line of standard output.
    if (o.profile) std::cerr << profile.Report() << std::flush;
    return session.Finish();
}

}  // namespace app

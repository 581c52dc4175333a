#include "app/runner.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/screenshots.h"
#include "app/session.h"
#include "engine/core/replay.h"
#include "engine/core/settings.h"

namespace app {

namespace {

// Without --frames a headless run ends by itself: 10 s, or 10 minutes with --until-end.
constexpr int64_t kDefaultFrames = 600;
constexpr int64_t kUntilEndCap = 36000;
// --frames at most: the replay's own frame range.
constexpr int64_t kMaxFrames = engine::Replay::kMaxFrame;

// A whole number in [lo, hi] written in decimal with nothing around it.
std::optional<int64_t> ParseWhole(const std::string& text, int64_t lo, int64_t hi) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < lo || value > hi) return std::nullopt;
    return value;
}

bool HasFile(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(dir / "build.json", ec);
}

}  // namespace

std::string DefaultContentDir() {
    // Beside the binary (a copied or installed game), or in its share folder, else the source tree.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (const auto& dir : {exe.parent_path() / "content", exe.parent_path().parent_path() / "share/tether/content"})
            if (HasFile(dir)) return dir.string();
    }
    return TETHER_CONTENT_DIR;
}

std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
    CLI::App cli{"Tether: a physics puzzle game with ropes"};
    cli.add_flag("--headless", o.headless, "run without a window");
    cli.add_option("--scene", o.scene, "start at this scene instead of the entry scene");
    cli.add_option("--replay", o.replay, "input script of frame-stamped events")->check(CLI::ExistingFile);
    std::string frames, every, size, seed;
    cli.add_option("--frames", frames,
                   "stop after N frames, 1 to " + std::to_string(kMaxFrames) + " (default " +
                       std::to_string(kDefaultFrames) + "; with --until-end, at most " + std::to_string(kUntilEndCap) + ")");
    cli.add_flag("--until-end", o.untilEnd, "stop 2 s after LEVEL_CLEAR or GAME_OVER");
    cli.add_option("--trace", o.trace, "JSON-lines trace file ('-' for standard output)");
    cli.add_option("--data-dir", o.dataDir,
                   "where the stored setting and the analytics log live (default " + engine::Settings::DefaultDataDir() + ")");
    cli.add_option("--screenshot", o.screenshotDir, "write PNG frames into this folder");
    cli.add_option("--every", every, "with --screenshot: every K-th frame (1 to 1000000)");
    cli.add_option("--seed", seed, "seed of the random source, 0 to " + std::to_string(UINT64_MAX));
    cli.add_option("--size", size, "virtual screen WxH, each side 16 to 8192 (default 1080x1920)");
    cli.add_flag("--audio", o.audio, "headless: play sound through the audio device");
    cli.add_option("--fps", o.fps, "headless frames a second (default 60); replays are re-timed to it")
        ->check(CLI::Range(1, 1000));
    cli.add_flag("--profile", o.profile, "headless: per-phase frame times (median, worst) at the end of the run");
    cli.add_option("--replay-shift", o.replayShift, "move every replay event by K frames (at 60 a second)");
    cli.add_option("--content", o.contentDir, "content folder (default: content/ beside the binary, else " TETHER_CONTENT_DIR ")")
        ->check(CLI::ExistingDirectory);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line and status 2 for every bad argument, whatever CLI11 would return.
        std::cerr << "tether: " << e.what() << " (see --help)\n";
        return 2;
    }
    auto bad = [](const std::string& option, const std::string& want, const std::string& got) {
        std::cerr << "tether: " << option << ": expected " << want << ", got \"" << got << "\"\n";
        return 2;
    };
    if (!frames.empty()) {
        o.frames = ParseWhole(frames, 1, kMaxFrames);
        if (!o.frames) return bad("--frames", "a whole number from 1 to " + std::to_string(kMaxFrames), frames);
    }
    if (o.replayShift < -kMaxFrames || o.replayShift > kMaxFrames)
        return bad("--replay-shift", "a whole number from -" + std::to_string(kMaxFrames) + " to " + std::to_string(kMaxFrames),
                   std::to_string(o.replayShift));
    if (!seed.empty()) {
        // Parsed here: CLI11 would take "-1" or 2^64 and wrap them.
        const char* end = seed.data() + seed.size();
        const auto [ptr, ec] = std::from_chars(seed.data(), end, o.seed);
        if (ec != std::errc() || ptr != end) return bad("--seed", "a whole number from 0 to " + std::to_string(UINT64_MAX), seed);
    }
    if (!every.empty()) {
        const auto k = ParseWhole(every, 1, 1000000);
        if (!k) return bad("--every", "a whole number from 1 to 1000000", every);
        o.every = static_cast<int>(*k);
    }
    if (!size.empty()) {
        const size_t x = size.find_first_of("xX");
        const auto w = x == std::string::npos ? std::nullopt : ParseWhole(size.substr(0, x), 16, 8192);
        const auto h = x == std::string::npos ? std::nullopt : ParseWhole(size.substr(x + 1), 16, 8192);
        if (!w || !h) return bad("--size", "WxH with each side from 16 to 8192", size);
        o.size = {static_cast<float>(*w), static_cast<float>(*h)};
    }
    return std::nullopt;
}

std::string SummaryLine(const RunResult& r) {
    nlohmann::ordered_json j;
    j["scene"] = r.scene;
    j["frames"] = r.frames;
    j["outcome"] = r.outcome;
    j["levelNumber"] = r.levelNumber;
    // After NEXT LEVEL or a replay of another scene: the outcome of each scene in turn.
    if (r.scenes.size() > 1) {
        j["scenes"] = nlohmann::ordered_json::array();
        for (const auto& [scene, outcome] : r.scenes) j["scenes"].push_back({{"scene", scene}, {"outcome", outcome}});
    }
    if (!r.error.empty()) j["error"] = r.error;
    // The end state's bits, so that runs can be compared for determinism.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(r.stateHash));
    j["stateHash"] = hash;
    // Names and errors quote what the files hold, which need not be valid UTF-8.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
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
    if (o.profile) std::cerr << profile.Report() << (recorder ? recorder->Report() : "") << std::flush;
    return session.Finish();
}

}  // namespace app

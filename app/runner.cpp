#include "app/runner.h"

#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/replay.h"
#include "game/frame/game_state.h"
#include "game/register.h"

namespace app {

namespace {

constexpr float kHeadlessFrame = 1.0f / 60.0f;
// Without --frames a headless run ends by itself: 10 s, or 10 minutes with --until-end.
constexpr int64_t kDefaultFrames = 600;
constexpr int64_t kUntilEndCap = 36000;
constexpr double kEndLinger = 2.0;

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
    RunResult result;
    engine::EngineConfig config;
    if (!o.contentDir.empty()) config.contentDir = o.contentDir;
    config.dataDir = o.dataDir.empty() ? engine::Settings::DefaultDataDir() : o.dataDir;
    config.seed = o.seed;
    config.screenSize = o.size;
    engine::Engine engine(config);
    game::RegisterGameTypes(engine.registry());

    auto fail = [&](const std::string& error) {
        result.exitStatus = 2;
        result.error = error;
        if (engine.activeScene()) result.scene = engine.activeScene()->name();
        result.levelNumber = engine.settings().GetInt("levelNumber", 0);
        return result;
    };

    if (!o.trace.empty()) {
        std::string error;
        if (!engine.trace().Open(o.trace, &error)) return fail(error);
    }
    std::string error;
    if (!engine.content().LoadBuildList(&error)) return fail(error);
    if (engine.content().scenes().empty()) return fail("content/build.json lists no scenes");

    engine::Replay replay;
    if (!o.replay.empty() && !replay.LoadFile(o.replay, &error)) return fail(error);

    const std::string first = o.scene.empty() ? engine.content().scenes().front() : o.scene;
    if (!engine.LoadSceneNow(first)) return fail("scene \"" + first + "\" not started: " + engine.loadError());

    const int64_t limit = o.frames ? *o.frames : (o.untilEnd ? kUntilEndCap : kDefaultFrames);
    std::optional<double> endedAt;
    std::string replayError;
    engine.AddFrameBeginHook([&](int64_t frame) {
        if (replayError.empty() && !replay.Feed(frame, engine.activeScene(), engine.input(), &replayError))
            engine::Log::Error(replayError);
    });

    for (int64_t f = 0; f < limit; ++f) {
        engine.Frame(kHeadlessFrame);
        result.frames = engine.time().frameCount;
        if (!replayError.empty()) return fail(replayError);
        if (!engine.loadError().empty()) return fail(engine.loadError());
        if (!endedAt) {
            if (auto* state = VESK_COMMON::GameStateManager::Instance.Get()) {
                using VESK_COMMON::GAME_STATE;
                if (state->gameState == GAME_STATE::LEVEL_CLEAR) result.outcome = "LEVEL_CLEAR";
                if (state->gameState == GAME_STATE::GAME_OVER) result.outcome = "GAME_OVER";
                if (result.outcome != "NONE") endedAt = engine.time().time;
            }
        }
        if (o.untilEnd && endedAt && engine.time().time - *endedAt >= kEndLinger - 1e-9) break;
    }
    result.scene = engine.activeScene() ? engine.activeScene()->name() : "";
    result.levelNumber = engine.settings().GetInt("levelNumber", 0);
    return result;
}

}  // namespace app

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
#include "engine/core/json_file.h"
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
        for (const auto& dir :
             {exe.parent_path() / "content", exe.parent_path().parent_path() / "share/tether/content"})
            if (HasFile(dir)) return dir.string();
    }
    return TETHER_CONTENT_DIR;
}

std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
    // Every value is taken as text and read here, so that each problem is said in one
    // form: "tether: OPTION: expected WHAT, got "VALUE"", on one line, with status 2.
    CLI::App cli{"Tether: a physics puzzle game with ropes"};
    cli.allow_extras();
    // The options in the order --help and the README list them; a flag has no type.
    struct Entry {
        Entry(std::string n, const char* t, std::string d, bool* f = nullptr)
            : name(std::move(n)), type(t), description(std::move(d)), flag(f) {}
        std::string name;
        const char* type;
        std::string description;
        bool* flag;
        std::string text;
        CLI::Option* option = nullptr;
    };
    const std::string maxFrames = std::to_string(kMaxFrames);
    std::vector<Entry> entries{
        {"--headless", nullptr, "run without a window", &o.headless},
        {"--scene", "NAME", "start at this scene instead of the entry scene"},
        {"--replay", "FILE", "input script of frame-stamped pointer, touch, key and UI events"},
        {"--replay-shift", "K",
         "with --replay: move every event by K frames (at 60 a second), -" + maxFrames + " to " + maxFrames},
        {"--frames", "N",
         "stop after N frames, 1 to " + maxFrames + " (default " + std::to_string(kDefaultFrames) +
             "; with --until-end, 2 s after the outcome and at most " + std::to_string(kUntilEndCap) + ")"},
        {"--until-end", nullptr, "stop 2 s after LEVEL_CLEAR or GAME_OVER (or at --frames)", &o.untilEnd},
        {"--fps", "N", "headless frames a second, 1 to 1000 (default 60); replays are re-timed to it"},
        {"--trace", "FILE", "JSON-lines trace file ('-' for standard output)"},
        {"--data-dir", "DIR",
         "where the stored setting and the analytics log live (default " + engine::Settings::DefaultDataDir() + ")"},
        {"--screenshot", "DIR", "write PNG frames into this folder"},
        {"--every", "K", "with --screenshot: every K-th frame, 1 to 1000000 (default 1)"},
        {"--seed", "N", "seed of the random source, 0 to " + std::to_string(UINT64_MAX) + " (default 1)"},
        {"--size", "WxH", "virtual screen, each side 16 to 8192 (default 1080x1920)"},
        {"--audio", nullptr, "headless: play sound through the audio device (a window always does)", &o.audio},
        {"--profile", nullptr, "headless: per-phase frame times (median, worst) at the end of the run", &o.profile},
        {"--content", "DIR", "content folder (default: content/ beside the binary, else " TETHER_CONTENT_DIR ")"},
    };
    for (Entry& e : entries) {
        if (e.flag) {
            cli.add_flag(e.name, *e.flag, e.description);
            continue;
        }
        // Zero or one value, and every repetition taken, so that a missing value or a second one
        // reaches the checks below instead of CLI11's own messages.
        e.option = cli.add_option(e.name, e.text, e.description)
                       ->type_name(e.type)
                       ->expected(0, 1)
                       ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }

    auto refuse = [](const std::string& message) {
        std::cerr << "tether: " << message << "\n";
        return 2;
    };
    auto bad = [&](const std::string& option, const std::string& want, const std::string& got) {
        return refuse(option + ": expected " + want + ", got " + (got.empty() ? "nothing" : "\"" + got + "\""));
    };
    // A flag takes no value ("--headless=yes"); CLI11 would say so in its own words.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        const size_t eq = arg.find('=');
        for (const Entry& e : entries)
            if (e.flag && eq != std::string::npos && arg.compare(0, eq, e.name) == 0)
                return bad(e.name, "no value", arg.substr(eq + 1));
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        // Not reached by any argument list the checks above and below leave; kept to one line and status 2.
        return refuse(std::string(e.what()) + " (see --help)");
    }
    if (!cli.remaining().empty()) return refuse("\"" + cli.remaining().front() + "\" is not an option (see --help)");
    for (const Entry& e : entries) {
        if (!e.option) continue;
        if (e.option->count() > 1)
            return refuse(e.name + ": expected once, got " + std::to_string(e.option->count()) + " times");
        if (e.option->count() == 1 && e.text.empty()) return bad(e.name, e.type, "");
    }
    auto given = [&](const char* name) -> const Entry* {
        for (const Entry& e : entries)
            if (e.name == name && e.option && e.option->count() > 0) return &e;
        return nullptr;
    };
    if (const Entry* v = given("--scene")) o.scene = v->text;
    if (const Entry* v = given("--trace")) o.trace = v->text;
    if (const Entry* v = given("--data-dir")) o.dataDir = v->text;
    if (const Entry* v = given("--screenshot")) o.screenshotDir = v->text;
    // A named pipe or a device would block the run or read without end: only a regular file
    // replays (the reader refuses the others again when it opens the file).
    if (const Entry* v = given("--replay")) {
        if (const std::string why = engine::NotARegularFile(v->text); !why.empty())
            return refuse("--replay: expected a replay file, got \"" + v->text + "\" (" + why + ")");
        o.replay = v->text;
    }
    if (const Entry* v = given("--content")) {
        std::error_code ec;
        if (!std::filesystem::is_directory(v->text, ec))
            return refuse("--content: expected a content folder, got \"" + v->text + "\" (" +
                          (std::filesystem::exists(v->text, ec) ? "not a folder" : "not found") + ")");
        o.contentDir = v->text;
    }
    if (const Entry* v = given("--frames")) {
        o.frames = ParseWhole(v->text, 1, kMaxFrames);
        if (!o.frames) return bad("--frames", "a whole number from 1 to " + maxFrames, v->text);
    }
    if (const Entry* v = given("--fps")) {
        const auto fps = ParseWhole(v->text, 1, 1000);
        if (!fps) return bad("--fps", "a whole number from 1 to 1000", v->text);
        o.fps = static_cast<int>(*fps);
    }
    if (const Entry* v = given("--replay-shift")) {
        const auto shift = ParseWhole(v->text, -kMaxFrames, kMaxFrames);
        if (!shift) return bad("--replay-shift", "a whole number from -" + maxFrames + " to " + maxFrames, v->text);
        if (o.replay.empty()) return refuse("--replay-shift: only with --replay FILE");
        o.replayShift = *shift;
    }
    if (const Entry* v = given("--seed")) {
        // Parsed here: "-1" or 2^64 would otherwise wrap.
        const char* end = v->text.data() + v->text.size();
        const auto [ptr, ec] = std::from_chars(v->text.data(), end, o.seed);
        if (ec != std::errc() || ptr != end)
            return bad("--seed", "a whole number from 0 to " + std::to_string(UINT64_MAX), v->text);
    }
    if (const Entry* v = given("--every")) {
        const auto k = ParseWhole(v->text, 1, 1000000);
        if (!k) return bad("--every", "a whole number from 1 to 1000000", v->text);
        if (o.screenshotDir.empty()) return refuse("--every: only with --screenshot DIR");
        o.every = static_cast<int>(*k);
    }
    if (const Entry* v = given("--size")) {
        const std::string& size = v->text;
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
            recorder =
                std::make_unique<ScreenshotRecorder>(session.engine(), o.screenshotDir, o.every, glm::ivec2(o.size));
            recorder->Install();
        } catch (const std::exception& e) {
            session.Fail(e.what());
            return session.Finish();
        }
    }
    engine::FrameProfile profile;
    if (o.profile) session.engine().SetProfile(&profile);
    if (session.Start())
        while (session.Frame(1.0f / static_cast<float>(o.fps))) {}
    session.engine().SetProfile(nullptr);
    // Standard error, so that the summary line stays the last line of standard output.
    if (o.profile) std::cerr << profile.Report() << (recorder ? recorder->Report() : "") << std::flush;
    return session.Finish();
}

}  // namespace app

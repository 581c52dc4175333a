// The level explorer: for each level it reads the moves from the running scene (moves.h),
// plays every sequence of up to `--depth` moves with each of a few waits before each move,
// then spends every move left, in turn, and every move again twice over, and watches for the
// level's end. A run that has neither cleared nor lost the level
// a minute of game time after its last move is a find: its replay is written to `--out` and
// played again through the replay player to confirm it. Runs go to forked worker processes
// (the engine is one per process).
//   tether_explore [--level NAME]... [--depth D] [--gaps F,F] [--late F] [--spots K]
//                  [--jobs N] [--out DIR] [--known FILE] [--list-moves 1] [--every-run 1] [--tail 0]
// (--every-run 1 prints every run with its outcome and keeps its replay.)
// One JSON line per level, then a last line with "ok": true when every find is in the
// known-finds file (lines "LEVEL: SEQUENCE"; '#' starts a comment).

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "app/session.h"
#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "explore/moves.h"
#include "game/frame/game_state.h"

namespace fs = std::filesystem;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// The start panel is tapped at this frame, as the shipped replays do.
constexpr int64_t kStartFrame = 10;
// Moves are read this many frames after the start tap, once the gameplay panel shows.
constexpr int64_t kProbeFrames = 40;
// A run that has not ended this long after its last move never will.
constexpr int64_t kSettleFrames = 60 * 60;
// The wait after each move spent after a sequence: long enough for a rope's swing or a
// crate's pull to play out before the next move changes it.
constexpr int64_t kTailGap = 360;
constexpr int kTailRounds = 3;
// No run goes beyond this (twenty minutes of game time).
constexpr int64_t kMaxFrames = 60 * 1200;

struct Options {
    std::vector<std::string> levels;
    int depth = 1;
    std::vector<int> gaps{30, 180};
    int late = 1260;  // 0: no late first move
    int spots = 3;
    int jobs = 2;
    fs::path out = "explore-out";
    std::string known;
    bool listMoves = false;
    bool everyRun = false;
    bool tail = true;  // spend the moves left after each sequence
};

struct Step {
    int move = 0;
    int gap = 0;
};

struct Job {
    std::string level;
    std::vector<Step> steps;
};

struct Level {
    std::string name;
    std::vector<explore::Move> moves;
    std::string error;
};

std::string SequenceLabel(const Level& level, const std::vector<Step>& steps) {
    if (steps.empty()) return "(no move)";
    std::string label;
    for (const Step& s : steps)
        label += (label.empty() ? "" : " | ") + std::to_string(s.gap) + " " + level.moves[static_cast<size_t>(s.move)].Label();
    return label;
}

app::Options SessionOptions(const std::string& level, const fs::path& data) {
    app::Options o;
    o.headless = true;
    o.scene = level;
    o.frames = kMaxFrames;
    o.dataDir = data.string();
    return o;
}

bool Ended(std::string* outcome) {
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    if (!state) return false;
    using VESK_COMMON::GAME_STATE;
    if (state->gameState == GAME_STATE::LEVEL_CLEAR) *outcome = "LEVEL_CLEAR";
    else if (state->gameState == GAME_STATE::GAME_OVER) *outcome = "GAME_OVER";
    else return false;
    return true;
}

// Feeds the start tap and then whatever `next` plans, recording every event it feeds.
class Driver {
public:
    using Planner = std::function<std::vector<explore::Event>(engine::Scene&, int64_t frame)>;
    explicit Driver(Planner next) : next_(std::move(next)) {
        pending_.push_back({kStartFrame, {{"frame", kStartFrame}, {"ui", "StartButton"}, {"action", "press"}}});
        pending_.push_back({kStartFrame + 1, {{"frame", kStartFrame + 1}, {"ui", "StartButton"}, {"action", "release"}}});
    }
    void Feed(int64_t frame, engine::Scene* scene, engine::Input& input) {
        if (pending_.empty() && scene && next_ && frame >= nextAt_) {
            pending_ = next_(*scene, frame);
        }
        while (!pending_.empty() && pending_.front().frame <= frame) {
            explore::FeedEvent(pending_.front().json, scene, input);
            recorded_.push_back(pending_.front().json);
            lastEvent_ = frame;
            pending_.erase(pending_.begin());
        }
    }
    void WaitUntil(int64_t frame) { nextAt_ = frame; }
    bool idle() const { return pending_.empty(); }
    int64_t lastEvent() const { return lastEvent_; }
    const std::vector<nlohmann::json>& recorded() const { return recorded_; }

private:
    Planner next_;
    std::vector<explore::Event> pending_;
    std::vector<nlohmann::json> recorded_;
    int64_t nextAt_ = 0;
    int64_t lastEvent_ = 0;
};

// Reads the level's moves from the scene once the game is active.
nlohmann::json Probe(const std::string& level, const Options& opt, const fs::path& data) {
    app::Session session(SessionOptions(level, data), kMaxFrames);
    nlohmann::json result{{"level", level}};
    if (!session.Start()) return result["error"] = session.Finish().error, result;
    engine::Engine& e = session.engine();
    Driver driver(nullptr);
    e.AddFrameBeginHook([&](int64_t f) { driver.Feed(f, e.activeScene(), e.input()); });
    for (int64_t f = 0; f < kStartFrame + kProbeFrames; ++f)
        if (!session.Frame(kFrame)) break;
    if (!e.activeScene()) return result["error"] = "no scene", result;
    nlohmann::json moves = nlohmann::json::array();
    for (const explore::Move& m : explore::FindMoves(*e.activeScene(), e.screenSize(), opt.spots)) moves.push_back(m.ToJson());
    result["moves"] = moves;
    session.Finish();
    return result;
}

// Plays one sequence and its tail; a run that does not end gets its replay written and checked.
nlohmann::json Run(const Level& level, const Job& job, bool tail, bool keepReplay, const fs::path& data,
                   const std::string& replayPath) {
    nlohmann::json result{{"level", level.name}, {"sequence", SequenceLabel(level, job.steps)}};
    std::string outcome = "NONE";
    int64_t frames = 0;
    std::vector<nlohmann::json> recorded;
    {
        app::Session session(SessionOptions(level.name, data), kMaxFrames);
        if (!session.Start()) return result["outcome"] = "ERROR", result["error"] = session.Finish().error, result;
        engine::Engine& e = session.engine();
        // The sequence, then every move it left unused, then every move again twice over but
        // the ground taps (whose pullers are spent by then): a rope thrown by one press is
        // reeled in by the next, a garment picked is hung by a later press.
        std::vector<Step> plan = job.steps;
        std::set<int> used;
        for (const Step& s : job.steps) used.insert(s.move);
        for (int round = 0; tail && round < kTailRounds; ++round)
            for (int m = 0; m < static_cast<int>(level.moves.size()); ++m)
                if (round == 0 ? !used.count(m) : level.moves[static_cast<size_t>(m)].kind != explore::Move::Kind::TapPoint)
                    plan.push_back({m, static_cast<int>(kTailGap)});
        size_t cursor = 0;
        // Once the moves are spent, a clothes level's garments still waiting are hung as a player would.
        explore::Finisher finisher;
        Driver* self = nullptr;
        Driver driver([&](engine::Scene& scene, int64_t frame) -> std::vector<explore::Event> {
            // Each move waits its gap after the previous one (or the start tap) ended; a move
            // with nothing to act on is passed over.
            while (cursor < plan.size()) {
                const Step& s = plan[cursor];
                const int64_t due = self->lastEvent() + 1 + s.gap;
                if (frame < due) {
                    self->WaitUntil(due);
                    return {};
                }
                ++cursor;
                auto events = explore::PlanMove(level.moves[static_cast<size_t>(s.move)], scene, e.screenSize(), frame);
                if (!events.empty()) return events;
            }
            if (tail && !finisher.done()) {
                auto events = finisher.Next(scene, e.screenSize(), frame);
                if (events.empty()) self->WaitUntil(frame + 1);
                return events;
            }
            self->WaitUntil(kMaxFrames + 1);
            return {};
        });
        self = &driver;
        e.AddFrameBeginHook([&](int64_t f) { driver.Feed(f, e.activeScene(), e.input()); });
        while (session.Frame(kFrame)) {
            frames = e.time().frameCount;
            if (Ended(&outcome)) break;
            if (cursor >= plan.size() && (!tail || finisher.done()) && driver.idle() && frames >= driver.lastEvent() + kSettleFrames) break;
        }
        const app::RunResult r = session.Finish();
        if (r.exitStatus != 0) return result["outcome"] = "ERROR", result["error"] = r.error, result;
        recorded = driver.recorded();
    }
    engine::Log::Clear();
    result["outcome"] = outcome;
    result["frames"] = frames;
    if (outcome != "NONE" && !keepReplay) return result;
    // Not ended (or every run's replay asked for): keep the replay; one that did not end is played
    // again through the engine's replay player.
    {
        std::ofstream file(replayPath);
        file << "[\n";
        for (size_t i = 0; i < recorded.size(); ++i) file << recorded[i].dump() << (i + 1 < recorded.size() ? ",\n" : "\n");
        file << "]\n";
    }
    result["replay"] = replayPath;
    if (outcome != "NONE") return result;
    std::error_code ec;
    fs::remove_all(data, ec);
    app::Options o = SessionOptions(level.name, data);
    o.replay = replayPath;
    o.frames = frames;
    o.untilEnd = true;
    std::string again = "ERROR";
    {
        app::Session check(o, frames);
        if (check.Start()) {
            while (check.Frame(kFrame)) {
            }
            const app::RunResult c = check.Finish();
            again = c.exitStatus == 0 ? c.outcome : "ERROR (" + c.error + ")";
        }
    }
    engine::Log::Clear();
    result["replayOutcome"] = again;
    return result;
}

// Runs `count` jobs on `workers` forked processes; `work(i)` returns job i's JSON line. A job
// whose process died reads as {"outcome": "ERROR"}.
std::vector<nlohmann::json> RunPool(size_t count, int workers, const fs::path& scratch,
                                    const std::function<nlohmann::json(size_t, const fs::path&)>& work) {
    fs::create_directories(scratch);
    int pipeFd[2];
    if (pipe(pipeFd) != 0) {
        std::perror("tether_explore: pipe");
        std::exit(2);
    }
    std::vector<pid_t> pids;
    for (int w = 0; w < std::max(1, workers); ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFd[1]);
            uint32_t i = 0;
            while (read(pipeFd[0], &i, sizeof i) == static_cast<ssize_t>(sizeof i)) {
                const fs::path data = scratch / ("data-" + std::to_string(i));
                nlohmann::json line = work(i, data);
                std::error_code ec;
                fs::remove_all(data, ec);
                std::ofstream(scratch / (std::to_string(i) + ".json")) << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            }
            std::fflush(nullptr);
            _exit(0);
        }
        if (pid < 0) {
            std::perror("tether_explore: fork");
            std::exit(2);
        }
        pids.push_back(pid);
    }
    close(pipeFd[0]);
    for (uint32_t i = 0; i < count; ++i)
        if (write(pipeFd[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) break;
    close(pipeFd[1]);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    std::vector<nlohmann::json> results(count);
    for (size_t i = 0; i < count; ++i) {
        std::ifstream file(scratch / (std::to_string(i) + ".json"));
        nlohmann::json j = nlohmann::json::parse(file, nullptr, false);
        results[i] = j.is_discarded() ? nlohmann::json{{"outcome", "ERROR"}, {"error", "the worker process died"}} : j;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return results;
}

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> list;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) list.push_back(std::atoi(item.c_str()));
    return list;
}

// Every sequence of up to `depth` steps; the first step may also wait `late` frames.
void Sequences(const Options& opt, size_t moves, std::vector<Step>& prefix, std::vector<std::vector<Step>>& out) {
    out.push_back(prefix);
    if (static_cast<int>(prefix.size()) >= opt.depth) return;
    std::vector<int> gaps = opt.gaps;
    if (prefix.empty() && opt.late > 0) gaps.push_back(opt.late);
    for (size_t m = 0; m < moves; ++m)
        for (int gap : gaps) {
            prefix.push_back({static_cast<int>(m), gap});
            Sequences(opt, moves, prefix, out);
            prefix.pop_back();
        }
}

// The known finds, "LEVEL: SEQUENCE" a line.
std::set<std::string> ReadKnown(const std::string& path) {
    std::set<std::string> known;
    if (path.empty()) return known;
    std::ifstream file(path);
    if (!file) {
        std::cerr << "tether_explore: cannot read the known-finds file " << path << "\n";
        std::exit(2);
    }
    for (std::string line; std::getline(file, line);) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.erase(0, 1);
        if (!line.empty()) known.insert(line);
    }
    return known;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--level") opt.levels.push_back(value);
        else if (flag == "--depth") opt.depth = std::max(0, std::atoi(value.c_str()));
        else if (flag == "--gaps") opt.gaps = ParseList(value);
        else if (flag == "--late") opt.late = std::max(0, std::atoi(value.c_str()));
        else if (flag == "--spots") opt.spots = std::max(1, std::atoi(value.c_str()));
        else if (flag == "--jobs") opt.jobs = std::max(1, std::atoi(value.c_str()));
        else if (flag == "--out") opt.out = value;
        else if (flag == "--known") opt.known = value;
        else if (flag == "--list-moves") opt.listMoves = value == "1";
        else if (flag == "--every-run") opt.everyRun = value == "1";
        else if (flag == "--tail") opt.tail = value != "0";
        else {
            std::cerr << "tether_explore: unknown option " << flag << "\n";
            return 2;
        }
    }
    if ((argc - 1) % 2 != 0) {
        std::cerr << "tether_explore: option " << argv[argc - 1] << " needs a value\n";
        return 2;
    }
    if (opt.gaps.empty()) opt.gaps = {30};
    const std::set<std::string> known = ReadKnown(opt.known);
    if (opt.levels.empty()) {
        engine::TypeRegistry registry;
        engine::Content content(app::DefaultContentDir(), registry);
        std::string error;
        if (!content.LoadBuildList(&error)) {
            std::cerr << "tether_explore: " << error << "\n";
            return 2;
        }
        for (const auto& s : content.scenes())
            if (s.rfind("_Level", 0) == 0) opt.levels.push_back(s);
    }
    const auto started = std::chrono::steady_clock::now();
    fs::create_directories(opt.out);
    // The finds of an earlier exploration would read as this one's.
    for (const auto& entry : fs::directory_iterator(opt.out))
        if (entry.path().extension() == ".json" && entry.path().filename().string().find(".find") != std::string::npos)
            fs::remove(entry.path());
    const fs::path scratch = fs::temp_directory_path() / ("tether-explore-" + std::to_string(::getpid()));

    // The moves of every level.
    std::vector<Level> levels(opt.levels.size());
    const auto probes = RunPool(opt.levels.size(), opt.jobs, scratch / "probe", [&](size_t i, const fs::path& data) {
        return Probe(opt.levels[i], opt, data);
    });
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i].name = opt.levels[i];
        if (probes[i].contains("moves"))
            for (const auto& m : probes[i]["moves"]) levels[i].moves.push_back(explore::Move::FromJson(m));
        else levels[i].error = probes[i].value("error", "the probe failed");
    }

    // Every sequence of every level, longest levels' jobs spread over the workers alike.
    std::vector<std::pair<size_t, std::vector<Step>>> jobs;
    for (size_t l = 0; l < levels.size(); ++l) {
        if (!levels[l].error.empty()) continue;
        std::vector<std::vector<Step>> sequences;
        std::vector<Step> prefix;
        Sequences(opt, levels[l].moves.size(), prefix, sequences);
        for (auto& s : sequences) jobs.emplace_back(l, std::move(s));
    }
    const auto results = RunPool(jobs.size(), opt.jobs, scratch / "runs", [&](size_t i, const fs::path& data) {
        const Level& level = levels[jobs[i].first];
        const std::string replay = (opt.out / (level.name + ".find" + std::to_string(i) + ".json")).string();
        return Run(level, Job{level.name, jobs[i].second}, opt.tail, opt.everyRun, data, replay);
    });

    bool ok = true;
    std::set<std::string> seen;
    for (size_t l = 0; l < levels.size(); ++l) {
        nlohmann::ordered_json line{{"level", levels[l].name}, {"moves", levels[l].moves.size()}};
        if (opt.listMoves) {
            nlohmann::ordered_json labels = nlohmann::ordered_json::array();
            for (const explore::Move& m : levels[l].moves) labels.push_back(m.Label());
            line["moveList"] = labels;
        }
        if (!levels[l].error.empty()) {
            line["error"] = levels[l].error;
            ok = false;
            std::cout << line.dump() << std::endl;
            continue;
        }
        int sequences = 0;
        std::map<std::string, int> outcomes{{"LEVEL_CLEAR", 0}, {"GAME_OVER", 0}, {"NONE", 0}};
        nlohmann::ordered_json finds = nlohmann::ordered_json::array(), errors = nlohmann::ordered_json::array();
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (jobs[i].first != l) continue;
            ++sequences;
            const nlohmann::json& r = results[i];
            const std::string outcome = r.value("outcome", "ERROR");
            const std::string sequence = SequenceLabel(levels[l], jobs[i].second);
            outcomes[outcome]++;
            if (opt.everyRun)
                std::cout << nlohmann::ordered_json{{"level", levels[l].name}, {"sequence", sequence}, {"outcome", outcome},
                                                    {"frames", r.value("frames", 0)}, {"replay", r.value("replay", "")}}
                                 .dump()
                          << std::endl;
            if (outcome == "ERROR") {
                errors.push_back({{"sequence", sequence}, {"error", r.value("error", "")}});
                ok = false;
            } else if (outcome == "NONE") {
                const std::string key = levels[l].name + ": " + sequence;
                seen.insert(key);
                const bool isKnown = known.count(key) > 0;
                ok = ok && isKnown;
                finds.push_back({{"sequence", sequence}, {"replay", r.value("replay", "")},
                                 {"replayOutcome", r.value("replayOutcome", "")}, {"known", isKnown}});
            }
        }
        line["sequences"] = sequences;
        for (const auto& [k, n] : outcomes) line[k] = n;
        line["finds"] = finds;
        if (!errors.empty()) line["errors"] = errors;
        std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
    }
    // Known finds of the levels explored that did not come up again: fixed, or out of this depth.
    for (const std::string& k : known) {
        const std::string level = k.substr(0, k.find(':'));
        if (std::find(opt.levels.begin(), opt.levels.end(), level) != opt.levels.end() && !seen.count(k))
            std::cout << nlohmann::json{{"noLongerFound", k}}.dump() << std::endl;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << nlohmann::ordered_json{{"ok", ok},       {"levels", levels.size()}, {"runs", jobs.size()},
                                        {"depth", opt.depth}, {"seconds", std::round(seconds)}}
                     .dump()
              << std::endl;
    return ok ? 0 : 1;
}

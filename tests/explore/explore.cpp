// The level explorer: for each level it reads the moves from the running scene (moves.h),
// plays every sequence of up to `--depth` moves with each of a few waits before each move,
// then spends every move, in turn, and every move again twice over, and watches for the
// level's end. A run that has neither cleared nor lost the level a minute of game time after
// its last move is a find: its replay is written to `--out` and played again through the
// replay player to confirm it.
//
// The sequences form a tree, walked depth first in one process per first move: a sequence's
// state is simulated once and fork() hands a copy to each of its continuations and to its
// tail, so no prefix is simulated twice. A continuation whose move finds no target is the
// same play as its parent with a longer wait, and is not walked again; one that reaches a
// state some sequence no longer than it reached already (same frame, same objects, same
// particles and bodies, bit for bit) is merged into that one. `--sample N` walks, below the
// first move, a seeded share of the continuations (about N sequences a level); 0 walks all.
// First moves go to `--jobs` forked workers (one engine per process).
//   tether_explore [--level NAME]... [--depth D] [--gaps F,F] [--late F] [--spots K] [--sample N]
//                  [--seed S] [--jobs N] [--out DIR] [--known FILE] [--list-moves 1] [--every-run 1]
//                  [--tail 0] [--merge 0]
// (--every-run 1 prints every run with its outcome, keeps its replay and fails when the replay,
// played from the start, ends otherwise than the run did; --merge 0 walks sequences that reach the
// same state all the same; runs from one state that end otherwise fail.)
// One JSON line per level, then a last line with "ok": true when every find is in the
// known-finds file (lines "LEVEL: SEQUENCE"; '#' starts a comment).

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "engine/physics/rigidbody.h"
#include "explore/moves.h"
#include "game/frame/game_state.h"
#include "particles/components/solver_components.h"
#include "particles/state_hash.h"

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
    int sample = 0;  // sequences a level below the first move; 0: every one
    uint64_t seed = 1;
    int jobs = 2;
    fs::path out = "explore-out";
    std::string known;
    bool listMoves = false;
    bool everyRun = false;
    bool tail = true;   // spend the moves after each sequence
    bool merge = true;  // merge sequences that reach the same state
};

struct Step {
    int move = 0;
    int gap = 0;
};

struct Level {
    std::string name;
    std::vector<explore::Move> moves;
    std::string error;
    // The chance that a continuation at each depth is walked (1 below the first move when
    // every sequence is walked).
    std::vector<double> keep;
};

std::string SequenceLabel(const Level& level, const std::vector<Step>& steps) {
    if (steps.empty()) return "(no move)";
    std::string label;
    for (const Step& s : steps)
        label += (label.empty() ? "" : " | ") + std::to_string(s.gap) + " " +
                 level.moves[static_cast<size_t>(s.move)].Label();
    return label;
}

// A file-name-safe key of a sequence: its move indices and waits.
std::string SequenceKey(const std::vector<Step>& steps) {
    std::string key;
    for (const Step& s : steps) key += "." + std::to_string(s.move) + "w" + std::to_string(s.gap);
    return key.empty() ? ".none" : key;
}

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

uint64_t HashText(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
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
    if (state->gameState == GAME_STATE::LEVEL_CLEAR)
        *outcome = "LEVEL_CLEAR";
    else if (state->gameState == GAME_STATE::GAME_OVER)
        *outcome = "GAME_OVER";
    else
        return false;
    return true;
}

// Everything of the running scene that decides what comes next, as one hash: the frame, every
// object's name, life, activity, pose and its components' switches, every particle's position and
// velocity, every rigid body's pose and velocities, and the game's state. Two plays with equal
// keys play on alike (with the same input from then on).
uint64_t StateKey(engine::Scene& scene, int64_t frame, int64_t lastEvent) {
    particles::StateHash h;
    h.value ^= Mix(static_cast<uint64_t>(frame) * 31 + static_cast<uint64_t>(lastEvent));
    for (const auto& o : scene.objects()) {
        h.value = (h.value ^ HashText(o->name())) * 1099511628211ull;
        h.Add(o->destroyed() ? 1.0f : 0.0f);
        if (o->destroyed()) continue;
        h.Add(o->activeInHierarchy() ? 1.0f : 0.0f);
        h.Add(o->transform().position());
        h.Add(o->transform().rotation());
        h.Add(o->transform().localScale());
        for (const auto& c : o->components())
            if (const auto* b = dynamic_cast<const engine::Behaviour*>(c.get())) h.Add(b->enabled() ? 1.0f : 0.0f);
    }
    for (const engine::ParticleSolver* s : scene.FindObjectsOfType<engine::ParticleSolver>(true)) {
        h.AddParticles(s->solver());
        for (const glm::vec3& v : s->solver().particles.velocities) h.Add(v);
    }
    for (const engine::Rigidbody* b : scene.FindObjectsOfType<engine::Rigidbody>(true)) {
        h.Add(b->position());
        h.Add(b->rotation());
        h.Add(b->velocity());
        h.Add(b->angularVelocity());
    }
    if (auto* state = VESK_COMMON::GameStateManager::Instance.Get()) h.Add(static_cast<float>(state->gameState));
    return h.value;
}

// The states reached so far, shared by every process of the exploration (memory mapped before
// the first fork): an open-addressed table of state keys, each with the least depth it was
// reached at.
class StateTable {
public:
    static constexpr size_t kSlots = size_t{1} << 22;
    StateTable() {
        void* p =
            mmap(nullptr, kSlots * (sizeof(uint64_t) + 1), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            std::perror("tether_explore: mmap");
            std::exit(2);
        }
        keys_ = static_cast<std::atomic<uint64_t>*>(p);
        depths_ = reinterpret_cast<std::atomic<uint8_t>*>(static_cast<char*>(p) + kSlots * sizeof(uint64_t));
        std::memset(static_cast<void*>(depths_), 0xff, kSlots);
    }
    // Whether `key` was reached before at `depth` or less; records it at `depth` otherwise.
    bool ReachedBefore(uint64_t key, int depth) {
        key |= 1;  // 0 marks a free slot
        const auto d = static_cast<uint8_t>(depth);
        for (size_t i = key & (kSlots - 1), probes = 0; probes < kSlots; i = (i + 1) & (kSlots - 1), ++probes) {
            uint64_t current = keys_[i].load();
            if (current == 0 && keys_[i].compare_exchange_strong(current, key)) current = key;
            if (current != key) continue;
            uint8_t least = depths_[i].load();
            while (least > d)
                if (depths_[i].compare_exchange_weak(least, d)) return false;
            return true;
        }
        return false;  // full: walk it again
    }

private:
    std::atomic<uint64_t>* keys_ = nullptr;
    std::atomic<uint8_t>* depths_ = nullptr;
};

// Feeds the start tap and then whatever `next` plans, recording every event it feeds.
class Driver {
public:
    using Planner = std::function<std::vector<explore::Event>(engine::Scene&, int64_t frame)>;
    explicit Driver(Planner next) : next_(std::move(next)) {
        pending_.push_back({kStartFrame, {{"frame", kStartFrame}, {"ui", "StartButton"}, {"action", "press"}}});
        pending_.push_back(
            {kStartFrame + 1, {{"frame", kStartFrame + 1}, {"ui", "StartButton"}, {"action", "release"}}});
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
    for (const explore::Move& m : explore::FindMoves(*e.activeScene(), e.screenSize(), opt.spots))
        moves.push_back(m.ToJson());
    result["moves"] = moves;
    session.Finish();
    return result;
}

// One play of a level: the session and the input fed so far. A fork() of the process copies
// it, so each continuation of a sequence plays on from the sequence's state.
class Play {
public:
    Play(const Level& level, const fs::path& data)
        : level_(level),
          session_(std::make_unique<app::Session>(SessionOptions(level.name, data), kMaxFrames)),
          driver_([this](engine::Scene& scene, int64_t frame) { return Plan(scene, frame); }) {}

    // Starts the level and taps start; false (with the reason) when it cannot run.
    bool Start(std::string* error) {
        if (!session_->Start()) {
            *error = session_->Finish().error;
            return false;
        }
        engine::Engine& e = session_->engine();
        e.AddFrameBeginHook([this, &e](int64_t f) { driver_.Feed(f, e.activeScene(), e.input()); });
        return RunUntilIdle(error);
    }

    enum class Result { Played, NoTarget, Ended, Error };
    // Plays one move `gap` frames after the last input, up to its last event.
    Result Advance(Step step, std::string* error) {
        plan_.push_back(step);
        noTarget_ = false;
        moveStart_ = driver_.recorded().size();
        driver_.WaitUntil(0);
        if (!RunUntilIdle(error)) return Result::Error;
        if (!outcome_.empty()) return Result::Ended;
        return noTarget_ ? Result::NoTarget : Result::Played;
    }

    // The state the play stands in, with the input of its last move (a gesture's effect can
    // still be on its way in the game's code when its last event is fed).
    uint64_t Key() {
        engine::Engine& e = session_->engine();
        if (!e.activeScene()) return 0;
        uint64_t h = StateKey(*e.activeScene(), e.time().frameCount, driver_.lastEvent());
        const auto& recorded = driver_.recorded();
        for (size_t i = moveStart_; i < recorded.size(); ++i) {
            nlohmann::json event = recorded[i];
            event["frame"] = event.value("frame", int64_t{0}) - driver_.lastEvent();
            h = Mix(h ^ HashText(event.dump()));
        }
        return h;
    }

    // Spends every move, in turn, then every move again twice over but the ground taps (whose
    // pullers are spent by then), each `kTailGap` after the last, then lets the finisher hang the
    // garments still waiting; plays until the level ends or has not a minute after the last
    // input. The outcome ("NONE" when it did not end).
    std::string Finish(bool tail, std::string* error) {
        tail_ = tail;
        for (int round = 0; tail && round < kTailRounds; ++round)
            for (int m = 0; m < static_cast<int>(level_.moves.size()); ++m)
                if (round == 0 || level_.moves[static_cast<size_t>(m)].kind != explore::Move::Kind::TapPoint)
                    plan_.push_back({m, static_cast<int>(kTailGap)});
        driver_.WaitUntil(0);
        engine::Engine& e = session_->engine();
        while (outcome_.empty() && session_->Frame(kFrame)) {
            if (Ended(&outcome_)) break;
            if (cursor_ >= plan_.size() && (!tail_ || finisher_.done()) && driver_.idle() &&
                e.time().frameCount >= driver_.lastEvent() + kSettleFrames)
                break;
        }
        frames_ = e.time().frameCount;
        const app::RunResult r = session_->Finish();
        if (r.exitStatus != 0) {
            *error = r.error;
            return "ERROR";
        }
        return outcome_.empty() ? "NONE" : outcome_;
    }

    const std::string& outcome() const { return outcome_; }
    int64_t frames() const { return frames_; }
    const std::vector<nlohmann::json>& recorded() const { return driver_.recorded(); }
    // Ends the session (a replay check runs an engine of its own).
    void Close() { session_.reset(); }

private:
    // Runs frames until every planned step is fed (or the level ended).
    bool RunUntilIdle(std::string* error) {
        engine::Engine& e = session_->engine();
        while (!(cursor_ >= plan_.size() && driver_.idle())) {
            if (!session_->Frame(kFrame)) {
                const app::RunResult r = session_->Finish();
                *error = r.error.empty() ? "the run stopped" : r.error;
                return false;
            }
            frames_ = e.time().frameCount;
            if (Ended(&outcome_)) return true;
        }
        return true;
    }

    // Each step waits its gap after the previous input ended. Before the tail, one step a call:
    // one that has nothing to act on is marked. In the tail a step with no target is passed over.
    std::vector<explore::Event> Plan(engine::Scene& scene, int64_t frame) {
        engine::Engine& e = session_->engine();
        while (cursor_ < plan_.size()) {
            const Step& s = plan_[cursor_];
            const int64_t due = driver_.lastEvent() + 1 + s.gap;
            if (frame < due) {
                driver_.WaitUntil(due);
                return {};
            }
            ++cursor_;
            auto events = explore::PlanMove(level_.moves[static_cast<size_t>(s.move)], scene, e.screenSize(), frame);
            if (!events.empty()) return events;
            if (!tail_) {
                noTarget_ = true;
                return {};
            }
        }
        if (tail_ && !finisher_.done()) {
            auto events = finisher_.Next(scene, e.screenSize(), frame);
            if (events.empty()) driver_.WaitUntil(frame + 1);
            return events;
        }
        driver_.WaitUntil(kMaxFrames + 1);
        return {};
    }

    const Level& level_;
    std::unique_ptr<app::Session> session_;
    Driver driver_;
    std::vector<Step> plan_;
    size_t cursor_ = 0;
    size_t moveStart_ = 0;  // the first recorded event of the last move
    bool tail_ = false;
    bool noTarget_ = false;
    explore::Finisher finisher_;
    std::string outcome_;
    int64_t frames_ = 0;
};

// Writes the input of a run as a replay file.
void WriteReplay(const std::vector<nlohmann::json>& recorded, const std::string& path) {
    std::ofstream file(path);
    file << "[\n";
    for (size_t i = 0; i < recorded.size(); ++i) file << recorded[i].dump() << (i + 1 < recorded.size() ? ",\n" : "\n");
    file << "]\n";
}

// Plays a replay file through the engine's replay player: its outcome.
std::string ReplayOutcome(const std::string& level, const std::string& replay, int64_t frames, const fs::path& data) {
    std::error_code ec;
    fs::remove_all(data, ec);
    app::Options o = SessionOptions(level, data);
    o.replay = replay;
    o.frames = frames;
    o.untilEnd = true;
    std::string again = "ERROR";
    app::Session check(o, frames);
    if (check.Start()) {
        while (check.Frame(kFrame)) {}
        const app::RunResult c = check.Finish();
        again = c.exitStatus == 0 ? c.outcome : "ERROR (" + c.error + ")";
    }
    engine::Log::Clear();
    return again;
}

// Runs `fn` in a forked copy of this process and waits for it; false when the copy died.
bool InCopy(const std::function<void()>& fn) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("tether_explore: fork");
        return false;
    }
    if (pid == 0) {
        fn();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What one worker does for one first move (or none) of a level: walks its sequences,
// appending a JSON line per sequence to `results`.
class Walk {
public:
    Walk(const Level& level, size_t levelIndex, const Options& opt, StateTable& table, const fs::path& data,
         const fs::path& results)
        : level_(level), levelIndex_(levelIndex), opt_(opt), table_(table), data_(data), results_(results) {}

    void Run(std::optional<Step> first) {
        Play play(level_, data_);
        std::string error;
        if (!play.Start(&error)) return Record({}, {{"outcome", "ERROR"}, {"error", error}});
        std::vector<Step> steps;
        if (!first) return Node(play, steps);  // the play without a move: its tail only
        Continue(play, steps, *first);
    }

private:
    // The play stands at the end of `steps`: its tail, then each continuation walked.
    void Node(Play& play, std::vector<Step>& steps) {
        const int depth = static_cast<int>(steps.size());
        const uint64_t key = Mix(play.Key() ^ Mix(levelIndex_ + 1));
        if (opt_.merge && table_.ReachedBefore(key, depth)) return Record(steps, {{"outcome", "MERGED"}});
        engine::Log::Clear();
        if (!InCopy([&] { Tail(play, steps, key); }))
            Record(steps, {{"outcome", "ERROR"}, {"error", "the run's process died"}});
        if (!steps.empty() && depth < opt_.depth) {
            for (int m = 0; m < static_cast<int>(level_.moves.size()); ++m)
                for (int gap : opt_.gaps) {
                    steps.push_back({m, gap});
                    const bool walk = Kept(steps);
                    steps.pop_back();
                    if (walk) Continue(play, steps, {m, gap});
                }
        }
    }

    // Plays `step` after `steps` in a copy of the play, and walks on from there.
    void Continue(Play& play, std::vector<Step>& steps, Step step) {
        steps.push_back(step);
        const bool ok = InCopy([&] {
            std::string error;
            switch (play.Advance(step, &error)) {
            case Play::Result::Error:
                return Record(steps, {{"outcome", "ERROR"}, {"error", error}});
            case Play::Result::NoTarget:
                return Record(steps, {{"outcome", "NO_TARGET"}});
            case Play::Result::Ended:
                return Record(steps, {{"outcome", play.outcome()}, {"frames", play.frames()}});
            case Play::Result::Played:
                return Node(play, steps);
            }
        });
        if (!ok) Record(steps, {{"outcome", "ERROR"}, {"error", "the run's process died"}});
        steps.pop_back();
    }

    void Tail(Play& play, const std::vector<Step>& steps, uint64_t key) {
        std::string error;
        const std::string outcome = play.Finish(opt_.tail, &error);
        nlohmann::json result{{"outcome", outcome}, {"frames", play.frames()}, {"state", key}};
        if (outcome == "ERROR") result["error"] = error;
        if (outcome == "NONE" || (opt_.everyRun && outcome != "ERROR")) {
            const std::string replay = (opt_.out / (level_.name + ".find" + SequenceKey(steps) + ".json")).string();
            WriteReplay(play.recorded(), replay);
            result["replay"] = replay;
            const int64_t frames = play.frames();
            play.Close();
            result["replayOutcome"] = ReplayOutcome(level_.name, replay, frames, data_.string() + "-check");
        }
        Record(steps, result);
    }

    // Whether the sample walks this continuation (beyond the first move; seeded by the
    // sequence, so each run of the explorer walks the same ones).
    bool Kept(const std::vector<Step>& steps) const {
        const double keep = level_.keep[std::min(steps.size(), level_.keep.size() - 1)];
        if (keep >= 1) return true;
        uint64_t h = Mix(opt_.seed ^ HashText(level_.name));
        for (const Step& s : steps) h = Mix(h ^ (static_cast<uint64_t>(s.move) << 20) ^ static_cast<uint64_t>(s.gap));
        return static_cast<double>(h >> 11) * 0x1.0p-53 < keep;
    }

    void Record(const std::vector<Step>& steps, nlohmann::json result) {
        nlohmann::json list = nlohmann::json::array();
        for (const Step& s : steps) list.push_back({s.move, s.gap});
        result["steps"] = list;
        const std::string line = result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        const int fd = open(results_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                std::perror("tether_explore: write");
            close(fd);
        }
    }

    const Level& level_;
    size_t levelIndex_;
    const Options& opt_;
    StateTable& table_;
    fs::path data_;
    fs::path results_;
};

// Runs `count` jobs on `workers` forked processes; `work(i)` returns job i's JSON (an array of
// lines). A job whose process died reads as [{"outcome": "ERROR"}].
std::vector<nlohmann::json> RunPool(size_t count, int workers, const fs::path& scratch,
                                    const std::function<nlohmann::json(size_t, const fs::path&)>& work) {
    fs::create_directories(scratch);
    int pipeFd[2];
    if (pipe(pipeFd) != 0) {
        std::perror("tether_explore: pipe");
        std::exit(2);
    }
    std::fflush(nullptr);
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
                fs::remove_all(data.string() + "-check", ec);
                std::ofstream(scratch / (std::to_string(i) + ".json"))
                    << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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

// The share of continuations walked at each depth (index: the sequence's length) for about
// `sample` sequences below the first move, split alike over the depths 2 to `depth`.
std::vector<double> KeepShares(const Options& opt, size_t moves) {
    std::vector<double> keep(static_cast<size_t>(std::max(opt.depth, 1)) + 1, 1.0);
    if (opt.sample <= 0 || opt.depth < 2 || moves == 0) return keep;
    const double perDepth = static_cast<double>(opt.sample) / (opt.depth - 1);
    double sequences = static_cast<double>(moves) * (opt.gaps.size() + (opt.late > 0 ? 1 : 0));  // at depth 1
    for (int d = 2; d <= opt.depth; ++d) {
        const double all = sequences * static_cast<double>(moves * opt.gaps.size());
        keep[static_cast<size_t>(d)] = std::min(1.0, perDepth / all);
        sequences = all * keep[static_cast<size_t>(d)];
    }
    return keep;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--level")
            opt.levels.push_back(value);
        else if (flag == "--depth")
            opt.depth = std::clamp(std::atoi(value.c_str()), 0, 32);
        else if (flag == "--gaps")
            opt.gaps = ParseList(value);
        else if (flag == "--late")
            opt.late = std::max(0, std::atoi(value.c_str()));
        else if (flag == "--spots")
            opt.spots = std::max(1, std::atoi(value.c_str()));
        else if (flag == "--sample")
            opt.sample = std::max(0, std::atoi(value.c_str()));
        else if (flag == "--seed")
            opt.seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (flag == "--jobs")
            opt.jobs = std::max(1, std::atoi(value.c_str()));
        else if (flag == "--out")
            opt.out = value;
        else if (flag == "--known")
            opt.known = value;
        else if (flag == "--list-moves")
            opt.listMoves = value == "1";
        else if (flag == "--every-run")
            opt.everyRun = value == "1";
        else if (flag == "--tail")
            opt.tail = value != "0";
        else if (flag == "--merge")
            opt.merge = value != "0";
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
    const auto probes = RunPool(opt.levels.size(), opt.jobs, scratch / "probe",
                                [&](size_t i, const fs::path& data) { return Probe(opt.levels[i], opt, data); });
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i].name = opt.levels[i];
        if (probes[i].contains("moves"))
            for (const auto& m : probes[i]["moves"]) levels[i].moves.push_back(explore::Move::FromJson(m));
        else
            levels[i].error = probes[i].value("error", "the probe failed");
        levels[i].keep = KeepShares(opt, levels[i].moves.size());
    }

    // A job per first move of each level (and one for the play without a move), the levels'
    // jobs interleaved so that the slow ones spread over the workers.
    struct Job {
        size_t level;
        std::optional<Step> first;
    };
    std::vector<std::vector<Job>> perLevel(levels.size());
    for (size_t l = 0; l < levels.size(); ++l) {
        if (!levels[l].error.empty()) continue;
        perLevel[l].push_back({l, std::nullopt});
        if (opt.depth < 1) continue;
        std::vector<int> gaps = opt.gaps;
        if (opt.late > 0) gaps.push_back(opt.late);
        for (size_t m = 0; m < levels[l].moves.size(); ++m)
            for (int gap : gaps) perLevel[l].push_back({l, Step{static_cast<int>(m), gap}});
    }
    std::vector<Job> jobs;
    for (size_t round = 0, added = 1; added > 0; ++round) {
        added = 0;
        for (const auto& list : perLevel)
            if (round < list.size()) jobs.push_back(list[round]), ++added;
    }
    StateTable table;
    const auto results = RunPool(jobs.size(), opt.jobs, scratch / "runs", [&](size_t i, const fs::path& data) {
        const fs::path lines = data.string() + ".lines";
        Walk(levels[jobs[i].level], jobs[i].level, opt, table, data, lines).Run(jobs[i].first);
        nlohmann::json all = nlohmann::json::array();
        std::ifstream file(lines);
        for (std::string line; std::getline(file, line);) {
            nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_discarded()) all.push_back(j);
        }
        if (all.empty())
            all.push_back(
                {{"outcome", "ERROR"}, {"error", "the run left no result"}, {"steps", nlohmann::json::array()}});
        std::error_code ec;
        fs::remove(lines, ec);
        return all;
    });
    std::error_code scratchError;
    fs::remove_all(scratch, scratchError);

    bool ok = true;
    std::set<std::string> seen;
    int64_t runs = 0;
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
        std::map<std::string, int> outcomes{{"LEVEL_CLEAR", 0}, {"GAME_OVER", 0}, {"NONE", 0}};
        int sequences = 0, noTarget = 0, merged = 0;
        std::map<int, int> perDepth;
        nlohmann::ordered_json finds = nlohmann::ordered_json::array(), errors = nlohmann::ordered_json::array();
        // Each state's first run: every other run from that state must end alike (with --merge 0,
        // every one from a state already reached).
        std::map<uint64_t, std::pair<std::string, std::string>> byState;
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (jobs[i].level != l) continue;
            for (const nlohmann::json& r : results[i].is_array() ? results[i] : nlohmann::json::array({results[i]})) {
                std::vector<Step> steps;
                for (const auto& s : r.value("steps", nlohmann::json::array()))
                    steps.push_back({s[0].get<int>(), s[1].get<int>()});
                const std::string outcome = r.value("outcome", "ERROR");
                const std::string sequence = SequenceLabel(levels[l], steps);
                ++sequences;
                perDepth[static_cast<int>(steps.size())]++;
                if (outcome == "NO_TARGET") {
                    ++noTarget;
                    continue;
                }
                if (outcome == "MERGED") {
                    ++merged;
                    continue;
                }
                ++runs;
                outcomes[outcome]++;
                if (opt.everyRun)
                    std::cout << nlohmann::ordered_json{{"level", levels[l].name},
                                                        {"sequence", sequence},
                                                        {"outcome", outcome},
                                                        {"frames", r.value("frames", 0)},
                                                        {"replay", r.value("replay", "")},
                                                        {"replayOutcome", r.value("replayOutcome", "")},
                                                        {"state", r.value("state", uint64_t{0})}}
                                     .dump()
                              << std::endl;
                if (r.contains("state") && outcome != "ERROR") {
                    const auto [first, isNew] = byState.try_emplace(r["state"].get<uint64_t>(), sequence, outcome);
                    if (!isNew && first->second.second != outcome) {
                        errors.push_back({{"sequence", sequence},
                                          {"error", "it reaches the state of \"" + first->second.first +
                                                        "\" but ends " + outcome + ", not " + first->second.second}});
                        ok = false;
                    }
                }
                if (outcome == "ERROR") {
                    errors.push_back({{"sequence", sequence}, {"error", r.value("error", "")}});
                    ok = false;
                } else if (r.contains("replayOutcome") && r["replayOutcome"] != outcome) {
                    // A play continued in a forked copy must end as its replay does from the start.
                    errors.push_back(
                        {{"sequence", sequence},
                         {"error", "its replay ends " + r.value("replayOutcome", "") + ", the run " + outcome}});
                    ok = false;
                }
                if (outcome == "NONE") {
                    const std::string key = levels[l].name + ": " + sequence;
                    seen.insert(key);
                    const bool isKnown = known.count(key) > 0;
                    ok = ok && isKnown;
                    finds.push_back({{"sequence", sequence},
                                     {"replay", r.value("replay", "")},
                                     {"replayOutcome", r.value("replayOutcome", "")},
                                     {"known", isKnown}});
                }
            }
        }
        line["sequences"] = sequences;
        nlohmann::ordered_json depths;
        for (const auto& [d, n] : perDepth) depths[std::to_string(d)] = n;
        line["perDepth"] = depths;
        line["noTarget"] = noTarget;
        line["merged"] = merged;
        if (opt.sample > 0 && opt.depth >= 2) {
            nlohmann::ordered_json share;
            double s = 1;
            for (size_t d = 2; d < levels[l].keep.size(); ++d)
                share[std::to_string(d)] = std::round((s *= levels[l].keep[d]) * 1e4) / 1e4;
            line["share"] = share;
        }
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
    std::cout << nlohmann::ordered_json{{"ok", ok},
                                        {"levels", levels.size()},
                                        {"runs", runs},
                                        {"depth", opt.depth},
                                        {"seconds", std::round(seconds)}}
                     .dump()
              << std::endl;
    return ok ? 0 : 1;
}

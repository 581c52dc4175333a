#include "app/session.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "engine/core/json_file.h"

#if !defined(__EMSCRIPTEN__)
#include "engine/audio_sdl/sdl_audio_output.h"
#endif

#include "engine/camera/camera.h"
#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/graphics/graphics_types.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/ui_draw.h"
#include "game/frame/game_state.h"
#include "game/register.h"
#include "particles/components/solver_components.h"
#include "particles/state_hash.h"

namespace app {

namespace {

// A run ends this long after the level's outcome with --until-end.
constexpr double kEndLinger = 2.0;
// Replay files count frames of 1/60 s.
constexpr double kReplayRate = 60.0;
// The start panel shows during the first frame, so a tap can reach it from the second on.
constexpr int64_t kFirstTapFrame = 2;

// Reads the replay and re-times it for the run: every event moves by
// --replay-shift frames (of 1/60 s), then its frame is scaled to the run's
// --fps. A moved event never comes before the first frame that can take a tap,
// and events keep their order.
bool LoadReplay(const Options& o, engine::Replay& replay, std::string* error) {
    nlohmann::json doc;
    if (!engine::ReadJsonFile(o.replay, doc, error, "replay file")) return false;
    if (o.replayShift == 0 && o.fps == static_cast<int>(kReplayRate)) return replay.LoadJson(doc, o.replay, error);
    nlohmann::json* list = doc.is_object() && doc.contains("events") ? &doc["events"] : &doc;
    if (list->is_array()) {
        for (nlohmann::json& e : *list) {
            // A malformed event is left as it is, for LoadJson to name.
            if (!e.is_object() || !e.contains("frame") || !e["frame"].is_number_integer() ||
                e["frame"].get<int64_t>() < 1 || e["frame"].get<int64_t>() > engine::Replay::kMaxFrame)
                continue;
            const int64_t shifted = e["frame"].get<int64_t>() + o.replayShift;
            const auto scaled = static_cast<int64_t>(std::llround(static_cast<double>(shifted) * o.fps / kReplayRate));
            e["frame"] = std::max(scaled, kFirstTapFrame);
        }
    }
    return replay.LoadJson(doc, o.replay, error);
}

// The scene's simulated state, bit for bit: every particle solver's particle positions, then every
// rigid body's position and rotation, in the scene's object order (the determinism test pins it).
uint64_t SceneStateHash(const engine::Scene& scene) {
    particles::StateHash h;
    for (const engine::ParticleSolver* s : scene.FindObjectsOfType<engine::ParticleSolver>(true))
        h.AddParticles(s->solver());
    for (const engine::Rigidbody* b : scene.FindObjectsOfType<engine::Rigidbody>(true)) {
        h.Add(b->position());
        h.Add(b->rotation());
    }
    return h.value;
}

}  // namespace

#if !defined(__EMSCRIPTEN__)
std::unique_ptr<engine::AudioOutput> MakePlatformAudio() { return engine::MakeAudioOutput(); }
#endif

Session::Session(const Options& o, int64_t defaultLimit) : options_(o) {
    // Problems with the player's own files go to standard error too (before the engine
    // is made: it reads the stored setting).
    userSink_ = engine::Log::AddSink([](const engine::LogEntry& entry) {
        if (entry.forUser) std::cerr << "tether: " << engine::LogLevelName(entry.level) << ": " << entry.text << "\n";
    });
    engine::EngineConfig config;
    config.contentDir = o.contentDir.empty() ? DefaultContentDir() : o.contentDir;
    config.dataDir = o.dataDir.empty() ? engine::Settings::DefaultDataDir() : o.dataDir;
    if (std::string error; !engine::MakeDirectories(config.dataDir, &error))
        engine::Log::UserWarning(error + "; the stored level and analytics are kept for this run only");
    config.seed = o.seed;
    config.screenSize = o.size;
    engine_ = std::make_unique<engine::Engine>(config);
    engine::RegisterGraphicsTypes(engine_->registry());
    engine::RegisterParticleTypes(engine_->registry());
    game::RegisterGameTypes(engine_->registry());
    // Cameras come with the physics types; a build that registers neither still sees through them.
    if (!engine_->registry().Find("Camera")) engine::RegisterCameraTypes(engine_->registry());
    limit_ = o.frames ? *o.frames : defaultLimit;
}

Session::~Session() {
    engine_.reset();
    engine::Log::RemoveSink(userSink_);
}

void Session::Fail(const std::string& error) {
    if (failed_) return;
    failed_ = true;
    result_.exitStatus = 2;
    result_.error = error;
}

bool Session::Start() {
    engine::Engine& e = *engine_;
    std::string error;
    if (!options_.trace.empty() && !e.trace().Open(options_.trace, &error)) return Fail(error), false;
    // After the trace opens, so a missing device's warning is traced; before the scene, whose music plays on awake.
    if (options_.audio) e.SetAudioOutput(MakePlatformAudio());
    if (!e.content().LoadBuildList(&error)) return Fail(error), false;
    if (e.content().scenes().empty()) return Fail("content/build.json lists no scenes"), false;
    if (!options_.replay.empty() && !LoadReplay(options_, replay_, &error)) return Fail(error), false;
    replay_.SetUiLocator(engine::ui::ScreenCentreOf);

    const std::string first = options_.scene.empty() ? e.content().scenes().front() : options_.scene;
    // Each scene that becomes active has an outcome of its own (NEXT LEVEL, a replay button).
    e.AddSceneLoadedHook([this](engine::Scene& scene) {
        if (!result_.scene.empty()) result_.scenes.emplace_back(result_.scene, result_.outcome);
        result_.scene = scene.name();
        result_.outcome = "NONE";
        endedAt_.reset();
    });
    if (!e.LoadSceneNow(first)) return Fail("scene \"" + first + "\" not started: " + e.loadError()), false;
    e.AddFrameBeginHook([this](int64_t frame) {
        if (replayError_.empty() && !replay_.Feed(frame, engine_->activeScene(), engine_->input(), &replayError_))
            engine::Log::Error(replayError_);
    });
    return true;
}

bool Session::Frame(float dt) {
    engine::Engine& e = *engine_;
    if (failed_ || (limit_ > 0 && result_.frames >= limit_)) return false;
    e.Frame(dt);
    result_.frames = e.time().frameCount;
    if (!replayError_.empty()) return Fail(replayError_), false;
    if (!e.loadError().empty()) return Fail(e.loadError()), false;
    if (!endedAt_) {
        if (auto* state = VESK_COMMON::GameStateManager::Instance.Get()) {
            using VESK_COMMON::GAME_STATE;
            if (state->gameState == GAME_STATE::LEVEL_CLEAR) result_.outcome = "LEVEL_CLEAR";
            if (state->gameState == GAME_STATE::GAME_OVER) result_.outcome = "GAME_OVER";
            if (result_.outcome != "NONE") endedAt_ = e.time().time;
        }
    }
    if (options_.untilEnd && endedAt_ && e.time().time - *endedAt_ >= kEndLinger - 1e-9) return false;
    return !(limit_ > 0 && result_.frames >= limit_);
}

RunResult Session::Finish() {
    result_.scene = engine_->activeScene() ? engine_->activeScene()->name() : "";
    if (!result_.scene.empty()) result_.scenes.emplace_back(result_.scene, result_.outcome);
    result_.levelNumber = engine_->settings().GetInt("levelNumber", 0);
    if (const engine::Scene* scene = engine_->activeScene()) result_.stateHash = SceneStateHash(*scene);
    return result_;
}

}  // namespace app

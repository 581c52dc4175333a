#pragma once
// The engine: one per run. It owns the services behaviours use (time, input,
// random numbers, settings, analytics, audio, the trace, the type registry,
// content), the active scene, and the frame loop in its fixed order:
//   1. input is sampled;
//   2. physics steps while the accumulator holds a step: FixedUpdate, then
//      each registered step phase in order (particles, rigid bodies, contact
//      reports);
//   3. Start for new behaviours, Update, routines, after-update hooks (tweens);
//   4. LateUpdate;
//   5. rendering;
//   6. end-of-frame routines, deferred destroys, and a requested scene load.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/analytics.h"
#include "engine/core/frame_profile.h"
#include "engine/core/input.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/screen_insets.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/core/trace.h"

namespace engine {

using Json = nlohmann::json;
class AudioOutput;
class Content;
class TypeRegistry;

struct EngineConfig {
    std::string contentDir = TETHER_CONTENT_DIR;
    std::string dataDir;  // empty: settings and analytics kept in memory only
    uint64_t seed = 1;
    Vec2 screenSize{1080, 1920};
    ScreenInsets safeInsets;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this run (behaviours reach the services through it).
    static Engine& Current();
    static bool HasCurrent();
    // The running engine's game time at the start of this frame (0 when none runs).
    static double Now() { return HasCurrent() ? Current().time().time : 0.0; }

    const EngineConfig& config() const { return config_; }
    Time& time() { return time_; }
    Input& input() { return input_; }
    Random& random() { return random_; }
    Settings& settings() { return *settings_; }
    Analytics& analytics() { return *analytics_; }
    AudioOutput& audio() { return *audio_; }
    void SetAudioOutput(std::unique_ptr<AudioOutput> output);
    Trace& trace() { return trace_; }
    TypeRegistry& registry() { return *registry_; }
    Content& content() { return *content_; }
    Vec2 screenSize() const { return config_.screenSize; }
    void SetScreenSize(Vec2 size) { config_.screenSize = size; }
    ScreenInsets safeInsets() const { return config_.safeInsets; }
    void SetSafeInsets(ScreenInsets insets) { config_.safeInsets = insets; }

    // Scenes. Loads by name or build index are carried out at the end of the
    // frame; LoadSceneNow replaces the scene at once (start-up, tests).
    Scene* activeScene() { return scene_.get(); }
    void LoadScene(const std::string& name);
    void LoadScene(int buildIndex);
    bool LoadSceneNow(const std::string& name);
    // Makes a scene from a document in memory and makes it the active one.
    bool LoadSceneFromJson(const std::string& name, const Json& doc);
    // The reason the last load failed ("" when it succeeded).
    const std::string& loadError() const { return loadError_; }
    void UnloadScene();

    // Physics-step phases, run in ascending order after FixedUpdate.
    using StepPhase = std::function<void(Scene&, float dt)>;
    void AddStepPhase(int order, std::string name, StepPhase phase);
    // Hooks of the frame: after input is sampled, after Update (tweens), and rendering.
    using FrameHook = std::function<void(Scene&)>;
    // `whilePaused`: the hook runs in paused frames too (the interface, whose buttons resume).
    void AddInputHook(FrameHook hook, bool whilePaused = false) {
        inputHooks_.push_back({std::move(hook), whilePaused});
    }
    void AddAfterUpdateHook(FrameHook hook) { afterUpdateHooks_.push_back(std::move(hook)); }
    void AddRenderHook(FrameHook hook) { renderHooks_.push_back(std::move(hook)); }
    // Called before the frame's input is sampled (the replay feeds it here).
    void AddFrameBeginHook(std::function<void(int64_t frame)> hook) { frameBeginHooks_.push_back(std::move(hook)); }
    // Called whenever a new scene has been made active.
    void AddSceneLoadedHook(std::function<void(Scene&)> hook) { sceneLoadedHooks_.push_back(std::move(hook)); }

    // Pause: time stands still. A paused frame samples input and runs the input hooks that run
    // while paused (the interface) and the render hooks; no physics step, Update, routine, tween
    // or LateUpdate runs, game time does not advance and the audio output holds every voice.
    // `Resume` lets the game go on at the first frame with no finger down and nothing pressed or
    // lifted, so the touch that resumed never reaches the level. A scene load ends a pause.
    void Pause();
    void Resume();
    bool paused() const { return paused_; }

    // Runs one frame of length `dt` seconds.
    void Frame(float dt);
    // Times every phase of the following frames into `profile` (null: stop); it must outlive them.
    void SetProfile(FrameProfile* profile) { profile_ = profile; }

private:
    bool Activate(std::unique_ptr<Scene> scene);

    EngineConfig config_;
    Time time_;
    Input input_;
    Random random_;
    Trace trace_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<AudioOutput> audio_;
    std::unique_ptr<TypeRegistry> registry_;
    std::unique_ptr<Content> content_;
    std::unique_ptr<Scene> scene_;
    std::optional<std::string> pendingLoad_;
    std::string loadError_;
    double accumulator_ = 0;
    int logSink_ = 0;
    FrameProfile* profile_ = nullptr;

    struct Phase {
        int order;
        std::string name;
        StepPhase run;
    };
    std::vector<Phase> phases_;
    void EndPause();

    bool paused_ = false;
    bool resumeWhenIdle_ = false;
    struct InputHook {
        FrameHook run;
        bool whilePaused = false;
    };
    std::vector<InputHook> inputHooks_;
    std::vector<FrameHook> afterUpdateHooks_, renderHooks_;
    std::vector<std::function<void(int64_t)>> frameBeginHooks_;
    std::vector<std::function<void(Scene&)>> sceneLoadedHooks_;
};

}  // namespace engine

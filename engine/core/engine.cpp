#include "engine/core/engine.h"

#include <algorithm>
#include <stdexcept>

#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/content/engine_types.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/register.h"

namespace engine {

namespace {
Engine* current = nullptr;
}

Engine& Engine::Current() {
    if (!current) throw std::logic_error("no engine is running");
    return *current;
}

bool Engine::HasCurrent() { return current != nullptr; }

Engine::Engine(EngineConfig config)
    : config_(std::move(config)), random_(config_.seed), registry_(std::make_unique<TypeRegistry>()) {
    if (current) throw std::logic_error("only one engine may run at a time");
    current = this;
    trace_.SetClock([this] { return time_.frameCount; }, [this] { return time_.time; });
    logSink_ = Log::AddSink([this](const LogEntry& e) {
        trace_.Emit("log", {{"level", LogLevelName(e.level)}, {"text", e.text}});
    });
    if (!config_.dataDir.empty()) {
        std::string error;
        if (!MakeDirectories(config_.dataDir, &error)) Log::Error(error);
    }
    settings_ = std::make_unique<Settings>(config_.dataDir);
    settings_->onChange = [this](const std::string& key, int32_t value) {
        trace_.Emit("setting", {{"key", key}, {"value", value}});
    };
    analytics_ = std::make_unique<Analytics>(config_.dataDir, trace_);
    audio_ = std::make_unique<NullAudioOutput>();
    content_ = std::make_unique<Content>(config_.contentDir, *registry_);
    RegisterEngineTypes(*registry_);
    InstallPhysics(*this);
    InstallUiServices(*this);
}

void Engine::SetAudioOutput(std::unique_ptr<AudioOutput> output) {
    audio_ = std::move(output);
    audio_->SetPaused(paused_);
}

Engine::~Engine() {
    UnloadScene();
    Log::RemoveSink(logSink_);
    current = nullptr;
}

void Engine::LoadScene(const std::string& name) { pendingLoad_ = name; }

void Engine::LoadScene(int buildIndex) {
    const auto& scenes = content_->scenes();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes.size())) {
        Log::Error("no scene has build index " + std::to_string(buildIndex));
        return;
    }
    pendingLoad_ = scenes[static_cast<size_t>(buildIndex)];
}

void Engine::UnloadScene() {
    if (!scene_) return;
    scene_->Unload();
    scene_.reset();
}

bool Engine::Activate(std::unique_ptr<Scene> scene) {
    // A new scene starts in play, whatever paused the last one.
    EndPause();
    UnloadScene();
    scene_ = std::move(scene);
    trace_.Emit("scene", {{"name", scene_->name()}, {"index", scene_->buildIndex()}});
    for (auto& hook : sceneLoadedHooks_) hook(*scene_);
    scene_->Awaken();
    return true;
}

bool Engine::LoadSceneNow(const std::string& name) {
    loadError_.clear();
    auto scene = content_->LoadScene(*this, name, &loadError_);
    if (!scene) {
        Log::Error("scene \"" + name + "\" not started:\n" + loadError_);
        return false;
    }
    return Activate(std::move(scene));
}

bool Engine::LoadSceneFromJson(const std::string& name, const Json& doc) {
    loadError_.clear();
    auto scene = content_->MakeScene(*this, name, content_->BuildIndexOf(name), doc, name, &loadError_);
    if (!scene) {
        Log::Error("scene \"" + name + "\" not started:\n" + loadError_);
        return false;
    }
    return Activate(std::move(scene));
}

void Engine::AddStepPhase(int order, std::string name, StepPhase phase) {
    phases_.push_back({order, std::move(name), std::move(phase)});
    std::stable_sort(phases_.begin(), phases_.end(), [](const Phase& a, const Phase& b) { return a.order < b.order; });
}

void Engine::Pause() {
    resumeWhenIdle_ = false;
    if (paused_) return;
    paused_ = true;
    audio_->SetPaused(true);
    trace_.Emit("pause", {{"paused", true}});
}

void Engine::Resume() {
    if (paused_) resumeWhenIdle_ = true;
}

void Engine::EndPause() {
    if (!paused_) return;
    paused_ = false;
    resumeWhenIdle_ = false;
    audio_->SetPaused(false);
    trace_.Emit("pause", {{"paused", false}});
}

void Engine::Frame(float dt) {
    // With a profile attached, each stretch of the frame is timed under its phase's name.
    FrameProfile* profile = profile_;
    FrameProfile::Clock::time_point mark;
    auto lap = [&](const std::string& phase) {
        if (!profile) return;
        const auto now = FrameProfile::Clock::now();
        profile->Add(phase, now - mark);
        mark = now;
    };
    static const std::string kInput = "input", kFixedUpdate = "fixed update", kUpdate = "update",
                             kLateUpdate = "late update", kRender = "render", kSceneLoad = "scene load";
    if (profile) {
        profile->BeginFrame();
        // The report lists the phases in the frame's order, whichever ran first.
        for (const std::string* name : {&kInput, &kFixedUpdate}) profile->Add(*name, {});
        for (const Phase& p : phases_) profile->Add(p.name, {});
        for (const std::string* name : {&kUpdate, &kLateUpdate, &kRender}) profile->Add(*name, {});
        mark = FrameProfile::Clock::now();
    }

    time_.frameCount++;
    // A paused frame is no game time: nothing the frame's length drives may move.
    time_.deltaTime = paused_ ? 0 : dt;
    if (!paused_) time_.time += dt;
    for (auto& hook : frameBeginHooks_) hook(time_.frameCount);
    input_.BeginFrame();
    if (paused_ && resumeWhenIdle_ && input_.idle()) {
        EndPause();
        time_.deltaTime = dt;
        time_.time += dt;
    }
    if (scene_)
        for (auto& hook : inputHooks_)
            // A hook that pauses the game keeps the later ones from seeing this frame's touch.
            if (!paused_ || hook.whilePaused) hook.run(*scene_);
    lap(kInput);

    if (paused_) {
        // Drawn as it stands; a button of the pause screen may have asked for a scene.
        if (scene_)
            for (auto& hook : renderHooks_) hook(*scene_);
        lap(kRender);
        if (pendingLoad_) {
            const std::string name = *pendingLoad_;
            pendingLoad_.reset();
            LoadSceneNow(name);
            lap(kSceneLoad);
        }
        if (profile) profile->EndFrame();
        return;
    }

    accumulator_ += dt;
    const double step = time_.fixedDeltaTime;
    while (scene_ && accumulator_ + 1e-9 >= step) {
        accumulator_ -= step;
        time_.inFixedStep = true;
        time_.fixedTime += step;
        time_.fixedStepCount++;
        scene_->FixedUpdate();
        lap(kFixedUpdate);
        for (auto& p : phases_) {
            p.run(*scene_, time_.fixedDeltaTime);
            lap(p.name);
        }
        time_.inFixedStep = false;
    }

    if (scene_) {
        scene_->Update();
        for (auto& hook : afterUpdateHooks_) hook(*scene_);
        lap(kUpdate);
        scene_->LateUpdate();
        lap(kLateUpdate);
        for (auto& hook : renderHooks_) hook(*scene_);
        scene_->EndOfFrame();
        lap(kRender);
    }
    if (pendingLoad_) {
        const std::string name = *pendingLoad_;
        pendingLoad_.reset();
        LoadSceneNow(name);
        lap(kSceneLoad);
    }
    if (profile) profile->EndFrame();
}

}  // namespace engine

// The composition root: the Engine's constructor makes every service and installs each engine
// folder's types, step phases and frame hooks; the destructor ends them; scenes are loaded through
// the content. engine/core/engine.cpp runs the frames. Nothing in the engine includes this folder.
#include "engine/core/engine.h"

#include <stdexcept>

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/camera/camera.h"
#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/root/engine_types.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_system.h"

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
    // Input hooks run in this order: colliders under the pointer, then the UI's buttons.
    InstallPhysics(*this);
    InstallPointerOverColliders(*this);
    ui::InstallUiInput(*this);
    InstallTweens(*this);
    InstallAnimation(*this);
}

// Pause and its end hold and release the audio output, a service made here.
void Engine::Pause() {
    resumeWhenIdle_ = false;
    if (paused_) return;
    paused_ = true;
    audio_->SetPaused(true);
    trace_.Emit("pause", {{"paused", true}});
}

void Engine::EndPause() {
    if (!paused_) return;
    paused_ = false;
    resumeWhenIdle_ = false;
    audio_->SetPaused(false);
    trace_.Emit("pause", {{"paused", false}});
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

void Engine::LoadScene(int buildIndex) {
    const auto& scenes = content_->scenes();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes.size())) {
        Log::Error("no scene has build index " + std::to_string(buildIndex));
        return;
    }
    pendingLoad_ = scenes[static_cast<size_t>(buildIndex)];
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

}  // namespace engine

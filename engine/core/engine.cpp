// The Engine's frames: input, fixed steps with their phases, the updates, rendering and the scene
// switch at the end of a frame. Its services are made in engine/root/engine.cpp.
#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {

void Engine::LoadScene(const std::string& name) { pendingLoad_ = name; }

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

// The stable sort keeps registration order among equals: orders 10, 20, 10 run as first, third,
// second. Do not call this from a running phase, since Frame is then iterating over phases_.
void Engine::AddStepPhase(int order, std::string name, StepPhase phase) {
    phases_.push_back({order, std::move(name), std::move(phase)});
    std::stable_sort(phases_.begin(), phases_.end(), [](const Phase& a, const Phase& b) { return a.order < b.order; });
}

void Engine::Resume() {
    if (paused_) resumeWhenIdle_ = true;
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

    // The scene asked for this frame (by the game or a pause screen's button) loads last.
    const auto endFrame = [&] {
        if (pendingLoad_) {
            const std::string name = *pendingLoad_;
            pendingLoad_.reset();
            LoadSceneNow(name);
            lap(kSceneLoad);
        }
        if (profile) profile->EndFrame();
    };

    if (paused_) {
        // Drawn as it stands; a button of the pause screen may have asked for a scene.
        if (scene_)
            for (auto& hook : renderHooks_) hook(*scene_);
        lap(kRender);
        endFrame();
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
    endFrame();
}

}  // namespace engine

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>

#include <SDL.h>

#include "app/runner.h"
#include "app/session.h"
#include "app/window_input.h"
#include "engine/core/log.h"
#include "engine/graphics/render_system.h"
#include "engine/render/renderer.h"
#include "engine/render/window_context.h"

namespace app {

namespace {

// A frame never counts for more than this, so a stall does not fling the physics.
constexpr float kMaxFrame = 0.1f;
// The fallback without a display: a picture every second of game time.
constexpr int kFallbackEvery = 60;
constexpr const char* kFallbackDir = "out/screenshots";

// The window is the virtual screen at half its size, capped to a phone-like 540 x 960.
glm::ivec2 WindowSize(engine::Vec2 virtualSize) {
    const float scale = std::min({0.5f, 960.0f / virtualSize.y, 960.0f / virtualSize.x});
    return {std::max(1, static_cast<int>(virtualSize.x * scale)), std::max(1, static_cast<int>(virtualSize.y * scale))};
}

// Why no window can be seen, or "" when a display is there. SDL falls back to its
// offscreen driver when nothing else starts; a window there is never shown.
std::string NoDisplayReason() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("SDL video does not start: ") + SDL_GetError();
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (driver == "offscreen" || driver == "dummy") return "SDL found only its \"" + driver + "\" video driver";
    return "";
}

RunResult RunHeadlessFallback(const Options& o, const std::string& reason) {
    Options headless = o;
    headless.headless = true;
    if (headless.screenshotDir.empty()) {
        headless.screenshotDir = kFallbackDir;
        headless.every = kFallbackEvery;
    }
    std::cerr << "tether: no display (" << reason << "); running headless, a screenshot every " << headless.every
              << " frames in " << headless.screenshotDir << "/\n";
    return RunHeadless(headless);
}

}  // namespace

RunResult RunWindow(const Options& o) {
    if (const std::string reason = NoDisplayReason(); !reason.empty()) return RunHeadlessFallback(o, reason);
    std::unique_ptr<engine::render::WindowContext> window;
    std::unique_ptr<engine::render::Renderer> renderer;
    try {
        engine::render::WindowSettings settings;
        settings.virtualSize = glm::ivec2(o.size);
        settings.size = WindowSize(o.size);
        window = std::make_unique<engine::render::WindowContext>(settings);
        renderer = std::make_unique<engine::render::Renderer>();
    } catch (const std::exception& e) {
        renderer.reset();
        window.reset();
        return RunHeadlessFallback(o, e.what());
    }

    Options windowed = o;
    windowed.audio = true;
    Session session(windowed, 0);
    engine::Engine& engine = session.engine();
    engine.AddRenderHook([&](engine::Scene& scene) {
        scene.Service<engine::RenderSystem>().Render(*renderer, window->Mapping());
    });
    WindowInput input([&](engine::Vec2 p) { return window->WindowToVirtual(p); },
                      [&] {
                          int w = 0, h = 0;
                          SDL_GetWindowSize(window->Window(), &w, &h);
                          return engine::Vec2(w, h);
                      });

    if (session.Start()) {
        using Clock = std::chrono::steady_clock;
        Clock::time_point last = Clock::now();
        float dt = 1.0f / 60.0f;
        for (;;) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) input.Handle(event, engine.input());
            // The render hook reads the mapping from the drawable every frame, so a resize remaps by itself.
            if (input.quitRequested() || !session.Frame(dt)) break;
            window->SwapBuffers();
            const Clock::time_point now = Clock::now();
            dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.0f, kMaxFrame);
            last = now;
        }
    }
    RunResult result = session.Finish();
    renderer.reset();
    return result;
}

}  // namespace app

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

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

// Keeps what libraries print on standard error off the terminal while it lives: probing
// for a display, SDL tries every video driver it has, and those that find nothing say so
// in their own words ("error: XDG_RUNTIME_DIR is invalid or not set"), before the game
// says what it does instead.
class QuietStandardError {
public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

// Why no window can be seen, or "" when a display is there. SDL falls back to its
// offscreen driver when nothing else starts; a window there is never shown.
std::string NoDisplayReason() {
    std::string driver;
    {
        QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("SDL video does not start: ") + SDL_GetError();
        driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (driver == "offscreen" || driver == "dummy") return "SDL found only its \"" + driver + "\" video driver";
    return "";
}

// Frames a second that the window keeps to: the display's refresh rate, or --fps
// when SDL does not know it.
double FrameCap(const engine::render::WindowContext& window, int fps) {
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window.Window());
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return std::clamp(mode.refresh_rate, 24, 240);
    return std::max(fps, 1);
}

RunResult RunHeadlessFallback(const Options& o, const std::string& reason) {
    Options headless = o;
    headless.headless = true;
    if (headless.screenshotDir.empty()) {
        headless.screenshotDir = kFallbackDir;
        headless.every = kFallbackEvery;
    }
    // The folder in full: a relative one lies wherever the player happened to start the game.
    std::error_code ec;
    std::string dir = std::filesystem::absolute(headless.screenshotDir, ec).lexically_normal().string();
    if (ec) dir = headless.screenshotDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::cerr << "tether: no display (" << reason << "); running headless, a screenshot every " << headless.every
              << " frames in " << dir << "/\n";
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
    engine.AddRenderHook(
        [&](engine::Scene& scene) { scene.Service<engine::RenderSystem>().Render(*renderer, window->Mapping()); });
    WindowInput input([&](engine::Vec2 p) { return window->WindowToVirtual(p); },
                      [&] {
                          int w = 0, h = 0;
                          SDL_GetWindowSize(window->Window(), &w, &h);
                          return engine::Vec2(w, h);
                      });

    if (session.Start()) {
        using Clock = std::chrono::steady_clock;
        const double cap = FrameCap(*window, o.fps);
        const auto minFrame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / cap));
        Clock::time_point last = Clock::now();
        float dt = 1.0f / 60.0f;
        for (;;) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) input.Handle(event, engine.input());
            // The render hook reads the mapping from the drawable every frame, so a resize remaps by itself.
            if (input.quitRequested() || !session.Frame(dt)) break;
            window->SwapBuffers();
            // Vsync holds a frame to the display's refresh; where it does not (no vsync, a
            // virtual display), the loop waits out the rest of the frame itself.
            const Clock::time_point due = last + minFrame;
            if (Clock::now() < due) std::this_thread::sleep_until(due);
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

// The game in a browser page: a WebGL 2 context on the page's canvas, the same session
// (engine, content, trace, stored level) as the window, driven by the browser's animation
// frames. Each frame's real time (clamped to 0.1 s, as in the window) goes into the engine,
// whose accumulator runs the fixed 0.02 s physics steps, so the outcome does not depend on
// the display's frame rate. The trace goes to the console, where the browser test reads it.
//
// Page parameters (the query string): `scene=NAME` starts at that scene instead of the entry
// scene; `size=WxH` fixes the virtual screen, which is otherwise 1080 wide and as tall as the
// page's shape gives between 1920 and 2520 (portrait 9:16 to 9:21), so the picture fills the
// phone's screen, and follows the page when it is resized or turned (the level framed again);
// a wider page is letterboxed as in the window; `fps=N` gives every animation frame 1/N s of game time
// instead of the real time (as the headless runner's --fps does), and `frames=N` stops after N frames
// with the last one left on screen: with both, frame N matches a headless run's frame N.
// `replay=URL` (fetched by the page into /replay.json) feeds an input script as --replay does.
// `profile=1` times each phase of every frame, as the headless runner's --profile does, and
// prints the same table on the console when the run stops.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <emscripten.h>
#include <emscripten/html5.h>

#include "app/runner.h"
#include "app/session.h"
#include "app/web/web_input.h"
#include "app/web/web_storage.h"
#include "engine/core/frame_profile.h"
#include "engine/core/log.h"
#include "engine/graphics/render_system.h"
#include "engine/render/gl_loader.h"
#include "engine/render/renderer.h"
#include "engine/render/screen_mapping.h"
#include "engine/ui/ui_draw.h"
#include "game/puller/level_framing.h"

namespace app {

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kDataDir = "/data";
constexpr const char* kContentDir = "/content";
constexpr const char* kStoragePrefix = "tether/";
constexpr float kMaxFrame = 0.1f;
// The virtual screen's heights at 1080 wide: portrait 9:16 to 9:21.
constexpr float kShortest = 1920.0f;
constexpr float kTallest = 2520.0f;
// Frame work times are reported on the console once per this many frames.
constexpr size_t kStatsFrames = 600;

EM_JS(double, PixelRatio, (), { return window.devicePixelRatio || 1; });
EM_JS(char*, QueryParameter, (const char* name), {
    var value = new URLSearchParams(window.location.search).get(UTF8ToString(name));
    if (value === null) return 0;
    var size = lengthBytesUTF8(value) + 1;
    var ptr = _malloc(size);
    stringToUTF8(value, ptr, size);
    return ptr;
});
// The page's safe-area inset at one side (0 top, 1 right, 2 bottom, 3 left), in CSS pixels.
EM_JS(double, SafeInset, (int side), { return window.tetherSafeInsets ? window.tetherSafeInsets()[side] || 0 : 0; });
// True while the page asks for the phone to be turned upright (a touch screen in landscape):
// the game waits behind that card.
EM_JS(int, TurnCardShown, (), { return window.tetherTurnCardShown && window.tetherTurnCardShown() ? 1 : 0; });
// The page's loading card: hidden at the first frame, shown again with a message when the
// game cannot start or stops.
EM_JS(void, ShowStatus, (const char* text), {
    var card = document.getElementById('loading');
    var status = document.getElementById('status');
    if (!card || !status) return;
    var message = UTF8ToString(text);
    status.textContent = message;
    card.style.display = message ? 'flex' : 'none';
    var bar = document.getElementById('bar');
    if (bar && message) bar.style.display = 'none';
});

std::string Query(const char* name) {
    char* value = QueryParameter(name);
    if (!value) return "";
    std::string text = value;
    std::free(value);
    return text;
}

glm::vec2 CssSize() {
    double w = 0, h = 0;
    emscripten_get_element_css_size(kCanvas, &w, &h);
    return {static_cast<float>(std::max(w, 1.0)), static_cast<float>(std::max(h, 1.0))};
}

engine::Vec2 VirtualSize(const std::string& query, glm::vec2 css) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    if (!query.empty() && std::sscanf(query.c_str(), "%d%c%d%c", &w, &x, &h, &extra) == 3 && (x == 'x' || x == 'X') &&
        w >= 16 && h >= 16 && w <= 8192 && h <= 8192)
        return {static_cast<float>(w), static_cast<float>(h)};
    const float tall = std::round(1080.0f * css.y / css.x);
    return {1080.0f, std::clamp(tall, kShortest, kTallest)};
}

struct WebGame {
    Options options;
    std::unique_ptr<Session> session;
    std::unique_ptr<engine::render::Renderer> renderer;
    std::unique_ptr<WebInput> input;
    WebStorage storage{kDataDir, kStoragePrefix};
    glm::ivec2 framebuffer{0};
    glm::vec2 css{1};
    float fixedFrame = 0;  // seconds per frame with `fps`, else 0 (real time)
    bool fixedSize = false;  // `size` given: the virtual screen never follows the page
    double lastTime = -1;
    bool firstFrame = true;
    std::vector<double> work;
    std::unique_ptr<engine::FrameProfile> profile;  // with `profile=1`

    engine::render::ScreenMapping Mapping() const { return engine::render::FitScreen(framebuffer, glm::ivec2(options.size)); }

    // The canvas's drawing buffer follows its CSS size at the device's pixel ratio.
    void FitCanvas() {
        css = CssSize();
        const double ratio = PixelRatio();
        const glm::ivec2 size(std::max(1, static_cast<int>(std::lround(css.x * ratio))),
                              std::max(1, static_cast<int>(std::lround(css.y * ratio))));
        if (size != framebuffer) emscripten_set_canvas_element_size(kCanvas, size.x, size.y);
        framebuffer = size;
    }

    engine::Vec2 CssToVirtual(engine::Vec2 p) const {
        const glm::vec2 density(framebuffer.x / css.x, framebuffer.y / css.y);
        return Mapping().FramebufferToVirtual({p.x * density.x, framebuffer.y - p.y * density.y});
    }
    engine::Vec2 VirtualToCss(engine::Vec2 v) const {
        const glm::vec2 pixel = Mapping().VirtualToFramebuffer(v);
        const glm::vec2 density(framebuffer.x / css.x, framebuffer.y / css.y);
        return {pixel.x / density.x, (framebuffer.y - pixel.y) / density.y};
    }

    // A page resized or turned (a phone rotated, the browser's bars shown or hidden): the
    // virtual screen takes the page's new shape, the interface lays itself out for it at the
    // next pass and the level's cameras frame the level for it, while the level goes on.
    void FollowPage() {
        FollowInsets();
        if (fixedSize) return;
        const engine::Vec2 size = VirtualSize("", css);
        engine::Engine& engine = session->engine();
        if (size == engine.screenSize()) return;
        engine.SetScreenSize(size);
        options.size = size;
        if (engine::Scene* scene = engine.activeScene())
            for (LevelFraming* framing : scene->FindObjectsOfType<LevelFraming>()) framing->Frame();
        std::printf("tether: screen %dx%d\n", static_cast<int>(size.x), static_cast<int>(size.y));
    }

    // The interface keeps clear of the phone's notch and home bar: the page's safe-area insets
    // in virtual pixels.
    void FollowInsets() {
        const float k = (framebuffer.x / css.x) / std::max(Mapping().scale, 1e-6f);
        const engine::ScreenInsets insets{static_cast<float>(SafeInset(3)) * k, static_cast<float>(SafeInset(2)) * k,
                                          static_cast<float>(SafeInset(1)) * k, static_cast<float>(SafeInset(0)) * k};
        engine::Engine& engine = session->engine();
        if (insets == engine.safeInsets()) return;
        engine.SetSafeInsets(insets);
        std::printf("tether: safe area %.0f %.0f %.0f %.0f\n", insets.top, insets.right, insets.bottom, insets.left);
    }

    void ReportWork(double ms) {
        work.push_back(ms);
        if (work.size() < kStatsFrames) return;
        std::sort(work.begin(), work.end());
        const std::string scene = session->engine().activeScene() ? session->engine().activeScene()->name() : "";
        std::printf("tether: frame work %.2f ms median, %.2f ms worst over %zu frames in %s\n", work[work.size() / 2],
                    work.back(), work.size(), scene.c_str());
        work.clear();
    }
};

WebGame* game = nullptr;

EM_BOOL Frame(double time, void*) {
    WebGame& g = *game;
    const double start = emscripten_get_now();
    float dt = g.lastTime < 0 ? 1.0f / 60.0f : std::clamp(static_cast<float>((time - g.lastTime) / 1000.0), 0.0f, kMaxFrame);
    if (g.fixedFrame > 0) dt = g.fixedFrame;
    g.lastTime = time;
    g.FitCanvas();
    g.FollowPage();
    if (TurnCardShown() && g.fixedFrame <= 0) return EM_TRUE;  // the game stands still, as on a hidden page
    const bool goOn = g.session->Frame(dt);
    g.storage.Persist();
    g.ReportWork(emscripten_get_now() - start);
    if (g.firstFrame) {
        g.firstFrame = false;
        ShowStatus("");
        std::printf("tether: first frame at %.0f ms\n", emscripten_performance_now());
    }
    if (!goOn) {
        if (g.profile) std::printf("%s", g.profile->Report().c_str());
        const RunResult result = g.session->Finish();
        if (result.error.empty()) {
            std::printf("tether: stopped after %lld frames\n", static_cast<long long>(result.frames));
            return EM_FALSE;
        }
        std::fprintf(stderr, "tether: the game stopped: %s\n", result.error.c_str());
        ShowStatus(("The game stopped: " + result.error).c_str());
        return EM_FALSE;
    }
    return EM_TRUE;
}

int Start() {
    game = new WebGame();
    WebGame& g = *game;
    g.css = CssSize();
    Options& o = g.options;
    o.trace = "-";
    o.dataDir = kDataDir;
    o.contentDir = kContentDir;
    o.audio = true;
    o.scene = Query("scene");
    if (!Query("replay").empty()) o.replay = "/replay.json";
    o.size = VirtualSize(Query("size"), g.css);
    g.fixedSize = !Query("size").empty();
    if (const int frames = std::atoi(Query("frames").c_str()); frames > 0) o.frames = frames;
    if (const int fps = std::atoi(Query("fps").c_str()); fps >= 1 && fps <= 1000) {
        g.fixedFrame = 1.0f / static_cast<float>(fps);
        o.fps = fps;  // replays are re-timed to it, as with --fps
    }

    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.antialias = EM_FALSE;  // the same pictures as the window and the headless runs
    attributes.depth = EM_TRUE;
    attributes.stencil = EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(kCanvas, &attributes);
    if (context <= 0) {
        ShowStatus("This browser has no WebGL 2, which the game needs.");
        std::fprintf(stderr, "tether: no WebGL 2 context (%d)\n", static_cast<int>(context));
        return 1;
    }
    emscripten_webgl_make_context_current(context);
    std::string error;
    const auto getProc = [](const char* name) {
        return reinterpret_cast<engine::render::GlProc>(emscripten_webgl_get_proc_address(name));
    };
    if (!engine::render::LoadGl(getProc, error)) {
        ShowStatus(error.c_str());
        return 1;
    }
    try {
        g.renderer = std::make_unique<engine::render::Renderer>();
    } catch (const std::exception& e) {
        ShowStatus((std::string("The renderer does not start: ") + e.what()).c_str());
        std::fprintf(stderr, "tether: %s\n", e.what());
        return 1;
    }

    g.storage.Restore();
    g.session = std::make_unique<Session>(o, 0);
    engine::Engine& engine = g.session->engine();
    if (Query("profile") == "1") {
        g.profile = std::make_unique<engine::FrameProfile>();
        engine.SetProfile(g.profile.get());
    }
    engine.AddRenderHook([&g](engine::Scene& scene) { scene.Service<engine::RenderSystem>().Render(*g.renderer, g.Mapping()); });
    g.input = std::make_unique<WebInput>(engine.input(), [&g](engine::Vec2 p) { return g.CssToVirtual(p); });
    g.input->Install(kCanvas);
    g.FitCanvas();
    if (!g.session->Start()) {
        const RunResult result = g.session->Finish();
        std::fprintf(stderr, "tether: the game does not start: %s\n", result.error.c_str());
        ShowStatus(("The game does not start: " + result.error).c_str());
        return 1;
    }
    emscripten_request_animation_frame_loop(Frame, nullptr);
    return 0;
}

}  // namespace

// The packed content, mounted by the page's loader.
std::string DefaultContentDir() { return kContentDir; }

}  // namespace app

extern "C" {

// The centre of a shown UI element in CSS pixels of the page ("x y"), or "" when it is not
// shown: the browser test taps there with real touch events.
EMSCRIPTEN_KEEPALIVE const char* tether_ui_point(const char* name) {
    static std::string answer;
    answer.clear();
    if (!app::game || !app::game->session) return "";
    engine::Scene* scene = app::game->session->engine().activeScene();
    if (!scene) return "";
    if (const auto centre = engine::ui::ScreenCentreOf(*scene, name)) {
        const engine::Vec2 css = app::game->VirtualToCss(*centre);
        answer = std::to_string(css.x) + " " + std::to_string(css.y);
    }
    return answer.c_str();
}

// The fingers down in the last frame, as the game sees them: "finger x y" per finger (virtual
// screen, origin bottom-left), separated by ";". The browser test checks touches with it.
EMSCRIPTEN_KEEPALIVE const char* tether_touches() {
    static std::string answer;
    answer.clear();
    if (!app::game || !app::game->session) return "";
    for (const engine::Touch& t : app::game->session->engine().input().touches()) {
        if (!answer.empty()) answer += ";";
        answer += std::to_string(t.fingerId) + " " + std::to_string(t.position.x) + " " + std::to_string(t.position.y);
    }
    return answer.c_str();
}

}

int main() {
    const int status = app::Start();
    // The page keeps running after main returns; the animation frames drive the game.
    return status;
}

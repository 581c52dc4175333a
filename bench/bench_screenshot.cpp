// What one headless screenshot costs at 1080 x 1920, part by part: drawing the game's busiest
// level into the offscreen context (until the GL has finished) and writing the PNG file straight
// from the context's buffer, as the screenshots do; for comparison, a read-back of the picture
// (ReadPixels) and one through glReadPixels, as the screenshots did before. Medians over
// --shots=N pictures (20), the thread's processor time and the wall time (the offscreen GL draws
// and the encoder deflates on threads of their own).
// Options: --scene=NAME (_Level6), --replay=FILE (drives the level for a while first).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/session.h"
#include "engine/graphics/render_system.h"
#include "engine/render/gl_loader.h"
#include "engine/render/image.h"
#include "engine/render/offscreen_context.h"
#include "engine/render/renderer.h"

namespace {

struct Clocks {
    double cpu = 0, wall = 0;
};

Clocks Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return {static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec),
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count()};
}

struct Part {
    const char* name;
    std::vector<double> cpu, wall;
    void Add(Clocks a, Clocks b) {
        cpu.push_back(1000.0 * (b.cpu - a.cpu));
        wall.push_back(1000.0 * (b.wall - a.wall));
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    int shots = 20;
    app::Options o;
    o.headless = true;
    o.scene = "_Level6";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--shots=", 8) == 0)
            shots = std::max(1, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--scene=", 8) == 0)
            o.scene = argv[i] + 8;
        else if (std::strncmp(argv[i], "--replay=", 9) == 0)
            o.replay = argv[i] + 9;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tether_bench_screenshot";
    std::filesystem::create_directories(dir);
    o.dataDir = (dir / "data").string();
    const glm::ivec2 size(1080, 1920);
    o.size = engine::Vec2(size);

    app::Session session(o, 0);
    engine::render::OffscreenContext context(size.x, size.y);
    engine::render::Renderer renderer;
    if (!session.Start()) {
        std::fprintf(stderr, "the level did not start: %s\n", session.Finish().error.c_str());
        return 1;
    }
    for (int f = 0; f < 120; ++f) session.Frame(1.0f / 60.0f);  // the level under way

    Part draw{"draw", {}, {}}, png{"write PNG", {}, {}}, read{"ReadPixels", {}, {}}, glRead{"glReadPixels", {}, {}};
    size_t bytes = 0;
    const std::string path = (dir / "shot.png").string();
    for (int s = 0; s < shots; ++s) {
        session.Frame(1.0f / 60.0f);
        engine::Engine& e = session.engine();
        context.MakeCurrent();
        const Clocks t0 = Now();
        e.activeScene()->Service<engine::RenderSystem>().Render(
            renderer, engine::render::FitScreen(size, glm::ivec2(e.screenSize())));
        engine::render::FinishGl();
        const Clocks t1 = Now();
        if (const std::string error = context.WritePng(path); !error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const Clocks t2 = Now();
        const engine::render::Bitmap image = context.ReadPixels();
        const Clocks t3 = Now();
        const std::vector<std::uint8_t> pixels = engine::render::ReadFramebufferRgba(size.x, size.y);
        const Clocks t4 = Now();
        if (pixels != image.rgba) {
            std::fprintf(stderr, "the context's buffer and glReadPixels differ\n");
            return 1;
        }
        draw.Add(t0, t1);
        png.Add(t1, t2);
        read.Add(t2, t3);
        glRead.Add(t3, t4);
        bytes = std::filesystem::file_size(path);
    }
    std::printf("screenshot %dx%d of %s, medians of %d (ms, thread time / wall time):\n", size.x, size.y,
                o.scene.c_str(), shots);
    for (const Part* p : {&draw, &png, &read, &glRead})
        std::printf("  %-18s %8.2f %8.2f\n", p->name, Median(p->cpu), Median(p->wall));
    std::printf("  %-18s %8.2f %8.2f  (draw + write PNG)\n", "one screenshot", Median(draw.cpu) + Median(png.cpu),
                Median(draw.wall) + Median(png.wall));
    std::printf("  file %zu bytes\n", bytes);
    session.Finish();
    return 0;
}

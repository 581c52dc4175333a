// Frames per second of the offscreen renderer on a 540 x 960 frame: 200 lit cubes on a ground
// plane, 20 rope tubes handed in as dynamic meshes, a line strip and a UI text run.
// Argument: 1 with the shadow map, 0 without.

#include <cmath>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/gl_loader.h"
#include "engine/render/offscreen_context.h"
#include "engine/render/renderer.h"

namespace {

using namespace engine::render;

constexpr int kWidth = 540, kHeight = 960;
constexpr int kCubes = 200, kRopes = 20, kRopePoints = 48, kSides = 8;

// Tube of `kSides` around a sagging rope between two posts, with outward normals.
DynamicMesh RopeTube(int rope, float time) {
    // Builds one ring of 8 vertices per path point, then joins neighbouring rings with two
    // triangles per side. With 48 points that gives 384 vertices and 47 * 8 * 2 = 752 triangles
    // per rope.
    DynamicMesh tube;
    const float x0 = -6.0f + 0.6f * static_cast<float>(rope), radius = 0.05f;
    for (int i = 0; i < kRopePoints; ++i) {
        // Dividing by one less than the point count makes s reach exactly 1 at the last point, so
        // the rope spans z from -2 to 4 and dips from y = 4 to about 2 halfway.
        const float s = static_cast<float>(i) / (kRopePoints - 1);
        const glm::vec3 center(x0 + 0.4f * std::sin(time + s * 3.0f), 4.0f - 2.0f * std::sin(s * 3.14159f),
                               -2.0f + 6.0f * s);
        for (int k = 0; k < kSides; ++k) {
            const float a = 6.2831853f * static_cast<float>(k) / kSides;
            // Each ring lies in the XY plane whatever the local slope, which suits a path running
            // mainly along z.
            const glm::vec3 n(std::cos(a), std::sin(a), 0.0f);
            tube.positions.push_back(center + n * radius);
            tube.normals.push_back(n);
        }
    }
    for (int i = 0; i + 1 < kRopePoints; ++i) {
        for (int k = 0; k < kSides; ++k) {
            // The modulo closes the tube: for i = 0, k = 7 the corners are a = 7, b = 0, c = 15, d
            // = 8, so the last side meets the first.
            const auto a = static_cast<std::uint32_t>(i * kSides + k),
                       b = static_cast<std::uint32_t>(i * kSides + (k + 1) % kSides);
            const std::uint32_t c = a + kSides, d = b + kSides;
            tube.indices.insert(tube.indices.end(), {a, c, b, b, c, d});
        }
    }
    tube.color = {0.9f, 0.8f, 0.2f, 1.0f};
    return tube;
}

void BM_RenderScene(benchmark::State& state) {
    // Declared before the renderer, so it is constructed first and destroyed last.
    OffscreenContext context(kWidth, kHeight);
    Renderer renderer;
    RenderFrame frame;
    frame.camera.view = glm::lookAtLH(glm::vec3(0, 9, -14), glm::vec3(0, 1, 2), glm::vec3(0, 1, 0));
    // The cast avoids integer division, which would make the aspect 0 instead of 0.5625; NO means
    // clip depth from -1 to 1, as OpenGL uses by default.
    frame.camera.projection = glm::perspectiveLH_NO(glm::radians(55.0f), float(kWidth) / kHeight, 0.1f, 100.0f);
    frame.shadows.enabled = state.range(0) != 0;
    MeshDraw ground;
    ground.mesh = renderer.PrimitiveMesh(Primitive::Plane);
    ground.model = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    ground.castsShadow = false;
    frame.meshes.push_back(ground);
    for (int i = 0; i < kCubes; ++i) {
        MeshDraw cube;
        cube.mesh = renderer.PrimitiveMesh(Primitive::Cube);
        // Two layers of 5 rows by 20 columns; cube 199 lands at about (6.3, 0.75, 0.9).
        const glm::vec3 at(-7.0f + 0.7f * static_cast<float>(i % 20), 0.25f + 0.5f * static_cast<float>(i / 100),
                           -3.0f + 0.9f * static_cast<float>((i / 20) % 5) + 0.3f * static_cast<float>(i / 100));
        cube.model = glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(0.5f));
        cube.color = {0.3f + 0.003f * i, 0.5f, 0.8f - 0.003f * i, 1.0f};
        frame.meshes.push_back(cube);
    }
    LineStrip path;
    for (int i = 0; i < 32; ++i) path.points.push_back({-5.0f + 0.3f * i, 5.0f + 0.3f * std::sin(0.5f * i), 0.0f});
    frame.lines.push_back(path);
    UiText title;
    title.text = "Level 12";
    title.rect = {0, 1700, 1080, 200};
    title.size = 96.0f;
    title.hAlign = HAlign::Center;
    frame.ui.push_back(title);
    const ScreenMapping screen = FitScreen({kWidth, kHeight});

    float time = 0.0f;
    int triangles = 0;
    for (auto _ : state) {
        // Ropes move every frame, as the solver's output would.
        frame.dynamicMeshes.clear();
        // Tube building is inside the timed loop, so its CPU cost counts towards the frame time.
        for (int r = 0; r < kRopes; ++r) frame.dynamicMeshes.push_back(RopeTube(r, time));
        time += 1.0f / 60.0f;
        const RenderReport report = renderer.Render(frame, screen);
        // Waits for the GL to finish, so an iteration covers the drawing and not just issuing the
        // commands.
        FinishGl();
        triangles = report.triangles;
        if (!report.errors.empty()) state.SkipWithError(report.errors.front().c_str());
    }
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the iteration count by elapsed time, which is wall time because of
    // UseRealTime below.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = triangles;
}
BENCHMARK(BM_RenderScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

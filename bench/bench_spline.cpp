// The spline's arc-length walk: building the table for a curve of N control
// points, and one PointAt (a binary search and one segment evaluation), as
// every spline follower does once a frame.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/spline/spline_curve.h"

namespace {

std::vector<engine::Vec3> Wave(int n) {
    std::vector<engine::Vec3> points;
    for (int i = 0; i < n; ++i)
        points.push_back({static_cast<float>(i) * 2.0f, 0, 3.0f * std::sin(static_cast<float>(i) * 0.7f)});
    return points;
}

void BM_SplineBuild(benchmark::State& state) {
    const auto points = Wave(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        engine::SplineCurve curve(points, false);
        benchmark::DoNotOptimize(curve.length());
    }
}
BENCHMARK(BM_SplineBuild)->Arg(4)->Arg(32)->Arg(256);

void BM_SplinePointAt(benchmark::State& state) {
    const engine::SplineCurve curve(Wave(static_cast<int>(state.range(0))), false);
    float s = 0;
    const float step = curve.length() / 997.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.PointAt(s));
        s += step;
        if (s > curve.length()) s = 0;
    }
}
BENCHMARK(BM_SplinePointAt)->Arg(4)->Arg(32)->Arg(256);

}  // namespace

BENCHMARK_MAIN();

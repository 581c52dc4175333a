#pragma once
// Frame times of a level played through one of its shipped replays, without rendering:
// the benches of the level kinds report theirs side by side with this.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/session.h"

namespace bench {

struct LevelTiming {
    int frames = 0;
    double medianMs = 0, worstMs = 0, meanMs = 0;
    std::string outcome;
};

// Runs `scene` through tests/replays/`replay` and times the frames from `fromFrame` on
// (the part of the level worth measuring: from the first rope, throw or drag). No frames
// (frames 0) when the level or its replay could not be started.
inline LevelTiming TimeLevel(const std::string& scene, const std::string& replay, int64_t fromFrame) {
    namespace fs = std::filesystem;
    const fs::path source = TETHER_SOURCE_DIR;
    app::Options options;
    options.headless = true;
    options.scene = scene;
    options.replay = (source / "tests" / "replays" / replay).string();
    options.untilEnd = true;
    options.frames = 3600;
    options.dataDir = (fs::temp_directory_path() / ("tether-bench-" + scene)).string();
    fs::remove_all(options.dataDir);
    app::Session session(options, 3600);
    LevelTiming t;
    if (!session.Start()) {
        t.outcome = "NOT STARTED (" + options.replay + ")";
        return t;
    }
    std::vector<double> ms;
    for (int64_t f = 0;; ++f) {
        const auto start = std::chrono::steady_clock::now();
        const bool more = session.Frame(1.0f / 60.0f);
        const double d = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (f >= fromFrame) ms.push_back(d);
        if (!more) break;
    }
    t.outcome = session.Finish().outcome;
    fs::remove_all(options.dataDir);
    if (ms.empty()) return t;
    t.frames = static_cast<int>(ms.size());
    t.worstMs = *std::max_element(ms.begin(), ms.end());
    for (double d : ms) t.meanMs += d;
    t.meanMs /= static_cast<double>(ms.size());
    std::nth_element(ms.begin(), ms.begin() + static_cast<long>(ms.size() / 2), ms.end());
    t.medianMs = ms[ms.size() / 2];
    return t;
}

}  // namespace bench

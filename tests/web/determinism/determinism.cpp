// The browser build's simulation under node, for tests/web/determinism.test.mjs:
//
//   node determinism.js workloads             the peer workloads' end-state hashes, as one JSON object
//   node determinism.js replay SCENE REPLAY DATA_DIR
//                                             plays REPLAY from SCENE to its end as check_replay.sh
//                                             does (60 fps, a minute at most) and prints its
//                                             outcome, stored level and end-state hash as JSON
//
// The same code as the page (Bullet, the game, the particle core's lanes as the page compiles them,
// or the plain-array lanes in determinism_plain.js). The workloads run on the particle core alone
// and must end with the bits pinned in tests/determinism/hashes.json. A game run's end state also
// takes in Bullet (built here from source, natively Debian's library) and the C library's
// functions, so a replay's hash is the browser build's own: both programs must give the same one.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "app/session.h"
#include "bench/peer_workloads.h"
#include "engine/audio/audio.h"

namespace app {

std::string DefaultContentDir() { return TETHER_SOURCE_CONTENT; }
// No sound under node.
std::unique_ptr<engine::AudioOutput> MakePlatformAudio() { return std::make_unique<engine::NullAudioOutput>(); }

}  // namespace app

namespace {

constexpr int kWorkloadSteps = 500;  // as tests/determinism/workload_hashes_test.cpp
constexpr int kFps = 60;

int Workloads() {
    std::string out = "{";
    for (const char* w : {"rope", "ropes50", "cloth32", "cloth64"}) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016" PRIx64, peer::RunOurs(w, kWorkloadSteps)->StateHash());
        out += std::string(out.size() > 1 ? "," : "") + "\"" + w + "\":\"" + hash + "\"";
    }
    std::printf("%s}\n", out.c_str());
    return 0;
}

int Replay(const char* scene, const char* replay, const char* dataDir) {
    app::Options o;
    o.headless = true;
    o.scene = scene;
    o.replay = replay;
    o.untilEnd = true;
    o.frames = kFps * 60;
    o.dataDir = dataDir;
    o.fps = kFps;
    app::Session session(o, 0);
    if (session.Start())
        while (session.Frame(1.0f / static_cast<float>(kFps))) {}
    const app::RunResult result = session.Finish();
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, result.stateHash);
    nlohmann::ordered_json line;
    line["scene"] = result.scene;
    line["frames"] = result.frames;
    line["outcome"] = result.outcome;
    line["levelNumber"] = result.levelNumber;
    if (!result.error.empty()) line["error"] = result.error;
    line["stateHash"] = hash;
    std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).c_str());
    return result.exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "workloads") == 0) return Workloads();
    if (argc == 5 && std::strcmp(argv[1], "replay") == 0) return Replay(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: determinism.js workloads | replay SCENE REPLAY DATA_DIR\n");
    return 2;
}

// The wall-rope levels' frame cost and a long soak of random play.
//
// 1. Frame time of Engine::Frame (no rendering) through the winning replay of the heaviest
//    wall-rope level (_Level12: the soft body of 162 particles, up to three ropes in the scene,
//    contacts with pegs and ledges), beside the same measure for the first rope-puller level.
// 2. A soak (10 minutes of game time by default; `--soak-seconds=N`) of random taps on the
//    walls and random swipes in a closed box: the body's worst stretch and squash (particle
//    distance from the centre over the rest radius), the worst rope strain, non-finite values
//    and the solver's fault reports. `--soak-only` skips the timing, `--content=DIR` reads
//    another content folder (to compare tunings of the body).
// 3. How much the body deforms through each wall-rope win (particles against their best rigid
//    fit), while a rope pulls it and over the whole replay.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/session.h"
#include "bench/level_timing.h"
#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "game/frame/event_manager.h"
#include "game/rope/tap_ropes.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec2;
using engine::Vec3;

using bench::LevelTiming;
using bench::TimeLevel;

// A closed box (front and back panes too, on layer 2 so taps pass them) with four pegs under its
// lid and no obstacle, so the play never ends.
const char* kSoakScene = R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "stage", "template": "wall_stage"},
    {"id": "solver", "template": "wall_level"},
    {"id": "body", "template": "soft_body", "parent": "solver", "transform": {"position": [0, 3, 0]}},
    {"id": "w1", "template": "wall_peg", "name": "Wall1", "transform": {"position": [-3.5, 12, 0]}},
    {"id": "w2", "template": "wall_peg", "name": "Wall2", "transform": {"position": [-1, 12.5, 0]}},
    {"id": "w3", "template": "wall_peg", "name": "Wall3", "transform": {"position": [1.5, 12, 0]}},
    {"id": "w4", "template": "wall_peg", "name": "Wall4", "transform": {"position": [3.8, 11, 0]}},
    {"id": "floor", "template": "wall_ledge", "name": "Floor", "transform": {"position": [0, -0.5, 0], "scale": [12, 1, 3]}},
    {"id": "left", "template": "wall_ledge", "name": "Left", "transform": {"position": [-5.5, 7, 0], "scale": [1, 16, 3]}},
    {"id": "right", "template": "wall_ledge", "name": "Right", "transform": {"position": [5.5, 7, 0], "scale": [1, 16, 3]}},
    {"id": "lid", "template": "wall_ledge", "name": "Lid", "transform": {"position": [0, 14.5, 0], "scale": [12, 1, 3]}},
    {"id": "front", "template": "wall_ledge", "name": "Front", "layer": 2, "transform": {"position": [0, 7, -1.6]}, "components": [{"type": "MeshRenderer", "enabled": false}, {"type": "BoxCollider", "size": [12, 16, 0.2]}]},
    {"id": "back", "template": "wall_ledge", "name": "Back", "layer": 2, "transform": {"position": [0, 7, 1.6]}, "components": [{"type": "BoxCollider", "size": [12, 16, 0.2]}]}
]})";

std::string contentDir;  // --content=DIR: another content folder (to compare tunings)

// The body's distance from rigid (RigidFitDeviation of its particles against its rest sphere),
// now, or 0 when it is not loaded.
float BodyDeviation(engine::SoftbodyActor& body) {
    if (!body.isLoaded() || !body.blueprint()) return 0;
    const int n = body.activeParticleCount();
    std::vector<glm::vec3> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = body.GetParticlePosition(i);
    std::vector<glm::vec3> rest(body.blueprint()->positions.begin(), body.blueprint()->positions.begin() + n);
    return particles::RigidFitDeviation(x, rest);
}

// The body's longest axis over its rest diameter: the largest stretch of its best linear fit
// A = Apq Aqq scaled to det 1 (power iteration on A^T A). Along the pull while a rope pulls.
float BodyStretch(engine::SoftbodyActor& body) {
    if (!body.isLoaded() || !body.blueprint()) return 1;
    const int n = body.activeParticleCount();
    glm::vec3 c(0), c0(0);
    for (int i = 0; i < n; ++i) {
        c += body.GetParticlePosition(i) / static_cast<float>(n);
        c0 += body.blueprint()->positions[static_cast<size_t>(i)] / static_cast<float>(n);
    }
    glm::mat3 apq(0), aqq(0);
    for (int i = 0; i < n; ++i) {
        const glm::vec3 q = body.blueprint()->positions[static_cast<size_t>(i)] - c0;
        apq += glm::outerProduct(body.GetParticlePosition(i) - c, q);
        aqq += glm::outerProduct(q, q);
    }
    glm::mat3 a = apq * glm::inverse(aqq);
    const float det = glm::determinant(a);
    if (!(det > 0)) return 1;
    a /= std::cbrt(det);
    const glm::mat3 m = glm::transpose(a) * a;
    glm::vec3 v(0.577f, 0.577f, 0.577f);
    for (int k = 0; k < 40; ++k) v = glm::normalize(m * v);
    return std::sqrt(glm::dot(v, m * v));
}

// How much the body deforms through a win: frames with a taut rope (strain over 1.01: the rope
// pulls it through a swing) and all frames.
struct Deformation {
    int tautFrames = 0;
    float tautMedian = 0, tautWorst = 0, worst = 0;
    float stretchMedian = 1, stretchWorst = 1;  ///< BodyStretch on the taut frames
    std::string outcome;
};

Deformation MeasureDeformation(const std::string& scene) {
    const fs::path source = TETHER_SOURCE_DIR;
    app::Options options;
    options.contentDir = contentDir;
    options.headless = true;
    options.scene = scene;
    options.replay = (source / "tests" / "replays" / (scene + ".win.json")).string();
    options.untilEnd = true;
    options.frames = 3600;
    options.dataDir = (fs::temp_directory_path() / ("tether-bench-deform" + scene)).string();
    fs::remove_all(options.dataDir);
    app::Session session(options, 3600);
    Deformation d;
    if (!session.Start()) return d;
    std::vector<float> taut, stretch;
    while (session.Frame(1.0f / 60.0f)) {
        engine::Scene* s = session.engine().activeScene();
        engine::GameObject* o = s ? s->Find("Body") : nullptr;
        auto* body = o ? o->GetComponent<engine::SoftbodyActor>() : nullptr;
        if (!body) continue;
        const float dev = BodyDeviation(*body);
        d.worst = std::max(d.worst, dev);
        float strain = 0;
        if (RopeManager* m = RopeManager::Instance.Get())
            for (const auto& r : m->ropes)
                if (engine::RopeActor* rope = r.Get(); rope && rope->isLoaded() && rope->restLength() > 0)
                    strain = std::max(strain, rope->CalculateLength() / rope->restLength());
        if (strain > 1.01f) {
            taut.push_back(dev);
            stretch.push_back(BodyStretch(*body));
        }
    }
    d.outcome = session.Finish().outcome;
    fs::remove_all(options.dataDir);
    d.tautFrames = static_cast<int>(taut.size());
    if (!taut.empty()) {
        d.tautWorst = *std::max_element(taut.begin(), taut.end());
        std::nth_element(taut.begin(), taut.begin() + static_cast<long>(taut.size() / 2), taut.end());
        d.tautMedian = taut[taut.size() / 2];
        d.stretchWorst = *std::max_element(stretch.begin(), stretch.end());
        std::nth_element(stretch.begin(), stretch.begin() + static_cast<long>(stretch.size() / 2), stretch.end());
        d.stretchMedian = stretch[stretch.size() / 2];
    }
    return d;
}

int Soak(double seconds) {
    app::Options options;
    options.contentDir = contentDir;
    options.headless = true;
    options.scene = "_Level0";
    options.dataDir = (fs::temp_directory_path() / "tether-bench-soak").string();
    fs::remove_all(options.dataDir);
    const int64_t frames = static_cast<int64_t>(seconds * 60);
    options.frames = frames + 10;
    app::Session session(options, frames + 10);
    if (!session.Start()) return 1;
    engine::Engine& e = session.engine();
    e.trace().KeepInMemory(true);
    if (!e.LoadSceneFromJson("Soak", engine::Json::parse(kSoakScene))) {
        std::fprintf(stderr, "soak scene refused: %s\n", e.loadError().c_str());
        return 1;
    }
    session.Frame(1.0f / 60.0f);
    VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    engine::Scene& s = *e.activeScene();
    auto* body = s.Find("Body")->GetComponent<engine::SoftbodyActor>();
    std::vector<Vec3> walls;
    for (const char* name : {"Wall1", "Wall2", "Wall3", "Wall4"}) walls.push_back(s.Find(name)->transform().position());
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> sx(0, 1080), sy(0, 1920), gap(0.3f, 3.0f);
    const float restRadius = 0.7f;
    float worstStretch = 0, worstSquash = 10, worstStrain = 0;
    int64_t nonFinite = 0, taps = 0, swipes = 0, cuts = 0;
    int64_t next = 30;
    // One gesture at a time: press now, release `hold` frames later.
    int64_t releaseAt = -1;
    Vec2 releasePoint{0, 0};
    for (int64_t f = 0; f < frames; ++f) {
        engine::Camera* camera = engine::Camera::main();
        if (f == next && camera) {
            Vec2 from, to;
            if (rng() % 3 != 0) {  // a tap on a wall
                const Vec3 w = walls[rng() % walls.size()] + Vec3(0, 0, -0.5f);
                const Vec3 p = camera->WorldToScreenPoint(w);
                from = to = {p.x, p.y};
                ++taps;
            } else if (rng() % 2 == 0) {  // a swipe anywhere
                from = {sx(rng), sy(rng)};
                to = {sx(rng), sy(rng)};
                ++swipes;
            } else {  // a swipe across the screen between the body and the pegs, where ropes are
                const float yb = camera->WorldToScreenPoint(s.Find("Body")->transform().position()).y;
                const float yw = camera->WorldToScreenPoint(walls[0]).y;
                const float y = yb + (yw - yb) * std::uniform_real_distribution<float>(0.2f, 0.8f)(rng);
                from = {60, y};
                to = {1020, y + sy(rng) * 0.1f - 96};
                ++swipes;
            }
            e.input().FeedPointer(engine::PointerAction::Down, from);
            releaseAt = f + 3;
            releasePoint = to;
            next = f + static_cast<int64_t>(gap(rng) * 60);
        }
        if (f == releaseAt) e.input().FeedPointer(engine::PointerAction::Up, releasePoint);
        session.Frame(1.0f / 60.0f);
        if (f % 5 != 0 || !body->isLoaded()) continue;
        const int n = body->activeParticleCount();
        Vec3 c(0);
        for (int i = 0; i < n; ++i) c += body->GetParticlePosition(i);
        c /= static_cast<float>(n);
        if (!std::isfinite(c.x + c.y + c.z)) ++nonFinite;
        float far = 0, near = 1e9f;
        for (int i = 0; i < n; ++i) {
            const float d = glm::distance(body->GetParticlePosition(i), c);
            far = std::max(far, d);
            near = std::min(near, d);
        }
        worstStretch = std::max(worstStretch, far / restRadius);
        worstSquash = std::min(worstSquash, near / restRadius);
        if (RopeManager* m = RopeManager::Instance.Get())
            for (const auto& r : m->ropes)
                if (engine::RopeActor* rope = r.Get(); rope && rope->isLoaded() && rope->restLength() > 0)
                    worstStrain = std::max(worstStrain, rope->CalculateLength() / rope->restLength());
    }
    int64_t built = 0;
    for (const auto& ev : e.trace().EventsOf("wallRope")) {
        cuts += ev["action"] == "cut by swipe";
        built += ev["action"] == "built";
    }
    const particles::Solver& solver = s.Find("WallLevel")->GetComponent<engine::ParticleSolver>()->solver();
    int faults = 0;
    for (int k = 0; k < static_cast<int>(particles::Fault::Count); ++k)
        faults += solver.FaultCount(static_cast<particles::Fault>(k));
    std::printf(
        "soak %.0f s of random play: %lld taps (%lld ropes built), %lld swipes (%lld rope cuts, torn ropes included); "
        "body particle distance from "
        "its centre %.2f..%.2f of the rest radius; worst rope strain %.3f; non-finite samples %lld; "
        "solver faults %d (non-finite particles %d)\n",
        seconds, static_cast<long long>(taps), static_cast<long long>(built), static_cast<long long>(swipes),
        static_cast<long long>(cuts), worstSquash, worstStretch, worstStrain, static_cast<long long>(nonFinite), faults,
        solver.FaultCount(particles::Fault::NonFiniteParticle));
    fs::remove_all(options.dataDir);
    return nonFinite == 0 && worstStretch < 3 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    double soakSeconds = 600;
    bool timing = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--soak-seconds=", 15) == 0) soakSeconds = std::atof(argv[i] + 15);
        if (std::strcmp(argv[i], "--soak-only") == 0) timing = false;
        if (std::strncmp(argv[i], "--content=", 10) == 0) contentDir = argv[i] + 10;
    }
    if (timing) {
        const LevelTiming wall = TimeLevel("_Level12", "_Level12.win.json", 70);
        const LevelTiming puller = TimeLevel("_Level1", "_Level1.win.json", 40);
        std::printf("%-40s %6s %10s %10s %10s  %s\n", "frame of Engine::Frame (no rendering)", "frames", "median ms",
                    "mean ms", "worst ms", "outcome");
        std::printf("%-40s %6d %10.3f %10.3f %10.3f  %s\n", "wall-rope _Level12 (soft body, ropes)", wall.frames,
                    wall.medianMs, wall.meanMs, wall.worstMs, wall.outcome.c_str());
        std::printf("%-40s %6d %10.3f %10.3f %10.3f  %s\n", "rope-puller _Level1 (crate, rope)", puller.frames,
                    puller.medianMs, puller.meanMs, puller.worstMs, puller.outcome.c_str());
        if (wall.frames == 0 || puller.frames == 0) {
            std::fprintf(stderr, "a level or its replay could not be started: no timing\n");
            return 1;
        }
    }
    std::printf(
        "deformation through the wins: distance from the best rigid fit (units; rest radius 0.7) and\n"
        "longest axis over the rest diameter, on the frames a rope pulls (strain > 1.01) and on all frames\n");
    std::printf("%-10s %6s %12s %12s %12s %12s %12s  %s\n", "win", "taut", "dev median", "dev worst", "all worst",
                "axis median", "axis worst", "outcome");
    for (const char* scene : {"_Level0", "_Level4", "_Level8", "_Level12"}) {
        const Deformation d = MeasureDeformation(scene);
        std::printf("%-10s %6d %12.3f %12.3f %12.3f %12.3f %12.3f  %s\n", scene, d.tautFrames, d.tautMedian,
                    d.tautWorst, d.worst, d.stretchMedian, d.stretchWorst, d.outcome.c_str());
    }
    return soakSeconds > 0 ? Soak(soakSeconds) : 0;
}

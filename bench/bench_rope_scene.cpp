// Frames per second of Engine::Frame (no rendering) for a scene of three 100-particle ropes, each
// pinned to a post and pulling a 1 kg box over the ground while its cursor reels it in slowly.
// Every run builds the scene afresh, so each one times the same ropes (100 particles down to 95
// over its 10 s); the figure is the median of the runs, with the lowest and highest beside it.
// Times are the thread's processor time (a shared machine's other processes do not count).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"
#include "support/rope_scene.h"

namespace {

using engine::Vec3;

// The pointers in ropes do not own the actors, which belong to the scene inside engine, so they
// are good only while that scene stays loaded.
struct RopeScene {
    engine::Engine engine;
    std::vector<engine::RopeActor*> ropes;
};

// The scene of the particle component tests (support/rope_scene.h) with a stiffer solver:
// each rope from a post to the side of a box that slides on the ground.
bool Build(RopeScene& scene) {
    engine::Engine& e = scene.engine;
    engine::RegisterParticleTypes(e.registry());
    auto doc = engine::Json::parse(testing_support::kSolverOverGround);
    auto& settings = doc["objects"][0]["components"][0];
    settings["distanceIterations"] = 8;
    settings["pinIterations"] = 4;
    if (!e.LoadSceneFromJson("Bench", doc)) {
        std::fprintf(stderr, "scene refused: %s\n", e.loadError().c_str());
        return false;
    }
    engine::Scene& s = *e.activeScene();
    auto& solver = testing_support::SolverOf(s);
    for (int k = 0; k < 3; ++k) {
        const float z = 3.0f * static_cast<float>(k);
        auto& postCollider = testing_support::AddPinPoint(s, Vec3(0, 0.05f, z));
        engine::GameObject& box = s.CreateObject("Box");
        box.transform().SetPosition(Vec3(20.5f, 0.5f, z));
        box.AddComponent<engine::BoxCollider>();
        box.AddComponent<engine::Rigidbody>().constraints = engine::RigidbodyConstraints::FreezeRotation;
        auto& boxCollider = box.AddComponent<engine::ParticleCollider>();
        boxCollider.filter = particles::MakeFilter(0xFFFE, 0x0002);
        box.AddComponent<engine::ParticleBodyCoupling>();
        auto& rope = testing_support::AddRope(s, solver, Vec3(0, 0.05f, z), Vec3(20, 0.05f, z));
        rope.gameObject().AddComponent<engine::RopeCursor>();
        testing_support::PinEnds(rope, postCollider, Vec3(0), &boxCollider, Vec3(-0.5f, -0.45f, 0));
        scene.ropes.push_back(&rope);
    }
    return true;
}

// Only the difference between two calls on the same thread means anything; time spent asleep is
// not in it.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
    const float dt = 1.0f / 60.0f;
    const int frames = 600;        // 10 s of game time
    const float reelSpeed = 0.1f;  // units per second: 20 units down to 19
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        RopeScene scene;
        if (!Build(scene)) return 1;
        const double start = ThreadSeconds();
        for (int f = 0; f < frames; ++f) {
            for (engine::RopeActor* r : scene.ropes)
                r->GetComponent<engine::RopeCursor>()->ChangeLength(r->restLength() - reelSpeed * dt);
            scene.engine.Frame(dt);
        }
        times.push_back((ThreadSeconds() - start) / frames);
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    std::printf(
        "3 ropes x 100 particles pulling boxes: %.0f frames/s (%.3f ms per frame [%.3f %.3f], median of %d x %d "
        "frames)\n",
        1.0 / median, 1000.0 * median, 1000.0 * times.front(), 1000.0 * times.back(), runs, frames);
    return 0;
}

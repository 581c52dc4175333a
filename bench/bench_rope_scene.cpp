// Frames per second of Engine::Frame (no rendering) for a scene of three 100-particle ropes, each
// pinned to a post and pulling a 1 kg box over the ground while its cursor reels it in slowly.
// Every run builds the scene afresh, so each one times the same ropes (100 particles down to 95
// over its 10 s); the figure is the median of the runs, with the lowest and highest beside it.
// Times are the thread's processor time (a shared machine's other processes do not count).

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

namespace {

using engine::Vec3;

// Both tangents lie on the line from a to b, so the path stays straight: for ends 20 units apart
// along x the out tangent is (5, 0, 0) and the in tangent (-5, 0, 0).
std::shared_ptr<particles::RopeBlueprint> StraightRope(Vec3 a, Vec3 b) {
    auto bp = std::make_shared<particles::RopeBlueprint>();
    bp->resolution = 5;
    bp->thickness = 0.05f;
    bp->pooledParticles = 20;
    particles::ControlPoint pa;
    pa.name = "A";
    pa.position = a;
    pa.outTangent = (b - a) * 0.25f;
    pa.inTangent = -pa.outTangent;
    // Copying pa carries its tangents over to the far end; only the name and position differ.
    particles::ControlPoint pb = pa;
    pb.name = "B";
    pb.position = b;
    bp->path.AddControlPoint(pa);
    bp->path.AddControlPoint(pb);
    bp->path.Flush();
    return bp;
}

// The pointers in ropes do not own the actors, which belong to the scene inside engine, so they
// are good only while that scene stays loaded.
struct RopeScene {
    engine::Engine engine;
    std::vector<engine::RopeActor*> ropes;
};

bool Build(RopeScene& scene) {
    engine::Engine& e = scene.engine;
    // The JSON below names its components by type, so the particle types are registered before it
    // is loaded.
    engine::RegisterParticleTypes(e.registry());
    const auto doc = engine::Json::parse(R"({"objects": [
        {"id": "solver", "name": "Solver", "components": [
            {"type": "ParticleSolver", "damping": 0.1, "distanceIterations": 8, "pinIterations": 4},
            {"type": "SolverUpdater", "substeps": 8, "solvers": [{"ref": "solver"}]}]},
        {"name": "Ground", "transform": {"position": [0, -0.5, 0]}, "components": [
            {"type": "BoxCollider", "size": [200, 1, 200]}, {"type": "ParticleCollider", "friction": 0.5}]}
    ]})");
    if (!e.LoadSceneFromJson("Bench", doc)) {
        std::fprintf(stderr, "scene refused: %s\n", e.loadError().c_str());
        return false;
    }
    engine::Scene& s = *e.activeScene();
    auto& solver = *s.Find("Solver")->GetComponent<engine::ParticleSolver>();
    for (int k = 0; k < 3; ++k) {
        // The three lanes sit at z = 0, 3 and 6, which keeps the ropes and boxes side by side.
        const float z = 3.0f * static_cast<float>(k);
        engine::GameObject& post = s.CreateObject("Post");
        post.transform().SetPosition(Vec3(0, 0.05f, z));
        post.AddComponent<engine::BoxCollider>().size = Vec3(0.1f);
        auto& postCollider = post.AddComponent<engine::ParticleCollider>();
        postCollider.filter = 0;
        engine::GameObject& box = s.CreateObject("Box");
        box.transform().SetPosition(Vec3(20.5f, 0.5f, z));
        box.AddComponent<engine::BoxCollider>();
        box.AddComponent<engine::Rigidbody>().constraints = engine::RigidbodyConstraints::FreezeRotation;
        auto& boxCollider = box.AddComponent<engine::ParticleCollider>();
        boxCollider.filter = particles::MakeFilter(0xFFFE, 0x0002);
        box.AddComponent<engine::ParticleBodyCoupling>();
        engine::GameObject& o = s.CreateObject("Rope");
        auto& rope = o.AddComponent<engine::RopeActor>();
        // The pins below look up the rope's solver particles, so its blueprint and its place under
        // the solver are set first.
        rope.SetBlueprint(StraightRope(Vec3(0, 0.05f, z), Vec3(20, 0.05f, z)));
        o.transform().SetParent(&solver.transform(), true);
        o.AddComponent<engine::RopeCursor>();
        engine::PinConstraintBatch batch;
        batch.AddConstraint(rope.solverIndices()[0], &postCollider, Vec3(0), engine::Quat(1, 0, 0, 0), 0, 999, 1e30f);
        // The pin offset puts the box's end of the rope where the blueprint ends: box centre
        // (20.5, 0.5) plus (-0.5, -0.45) is (20, 0.05), so nothing jerks at the start. The index
        // comes from the active count because the blueprint also asks for 20 pooled particles.
        batch.AddConstraint(rope.solverIndices()[rope.activeParticleCount() - 1], &boxCollider, Vec3(-0.5f, -0.45f, 0),
                            engine::Quat(1, 0, 0, 0), 0, 999, 1e30f);
        // This must match the number of constraints added above.
        batch.activeConstraintCount = 2;
        rope.AddPinBatch(batch);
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
    // A count of zero, a negative one or text that is no number becomes 1, so times is never empty
    // when the median is taken.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
    const float dt = 1.0f / 60.0f;
    const int frames = 600;     // 10 s of game time
    const float reelSpeed = 0.1f;  // units per second: 20 units down to 19
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        RopeScene scene;
        if (!Build(scene)) return 1;
        // The clock starts after Build, so loading the scene and making the ropes stay out of the
        // figure.
        const double start = ThreadSeconds();
        for (int f = 0; f < frames; ++f) {
            // ChangeLength is given the new total length, not a difference: each frame takes off
            // 0.1 / 60, about 0.0017 units. It runs before Frame so that the step already works
            // with the shorter rope, and its cost is timed too.
            for (engine::RopeActor* r : scene.ropes)
                r->GetComponent<engine::RopeCursor>()->ChangeLength(r->restLength() - reelSpeed * dt);
            scene.engine.Frame(dt);
        }
        times.push_back((ThreadSeconds() - start) / frames);
    }
    // The median and the front and back printed below all rely on this order.
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    // With 5 runs this is times[2]; with 4 it is the mean of times[1] and times[2].
    const double median = n % 2 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
    // The times are seconds per frame, so a median of 0.002 prints as 500 frames/s and 2.000 ms.
    std::printf("3 ropes x 100 particles pulling boxes: %.0f frames/s (%.3f ms per frame [%.3f %.3f], median of %d x %d frames)\n",
                1.0 / median, 1000.0 * median, 1000.0 * times.front(), 1000.0 * times.back(), runs, frames);
    return 0;
}

#pragma once
// A scene of ropes made in code, as the particle component tests and the rope bench build it:
// a solver stepped by its updater over a ground box, straight ropes parented under the solver,
// posts to pin them to, and their pins. Header only, with no test framework, so a bench can
// build the same scene.

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

namespace testing_support {

using engine::Vec3;

// A solver stepped by its updater (8 substeps) at the origin, and a 200 x 200 ground box whose
// top face is y = 0.
inline const char* kSolverOverGround = R"({"objects": [
    {"id": "solver", "name": "Solver", "components": [
        {"type": "ParticleSolver", "damping": 0.1},
        {"type": "SolverUpdater", "substeps": 8, "solvers": [{"ref": "solver"}]}]},
    {"id": "ground", "name": "Ground", "transform": {"position": [0, -0.5, 0]}, "components": [
        {"type": "BoxCollider", "size": [200, 1, 200]},
        {"type": "ParticleCollider", "friction": 0.5}]}
]})";

inline engine::ParticleSolver& SolverOf(engine::Scene& s) {
    return *s.Find("Solver")->GetComponent<engine::ParticleSolver>();
}

inline std::shared_ptr<particles::RopeBlueprint> StraightRope(Vec3 a, Vec3 b, float resolution, int pooled) {
    auto bp = std::make_shared<particles::RopeBlueprint>();
    bp->resolution = resolution;
    bp->thickness = 0.05f;
    bp->pooledParticles = pooled;
    const Vec3 t = (b - a) * 0.25f;
    particles::ControlPoint pa;
    pa.name = "A";
    pa.position = a;
    pa.inTangent = -t;
    pa.outTangent = t;
    particles::ControlPoint pb = pa;
    pb.name = "B";
    pb.position = b;
    bp->path.AddControlPoint(pa);
    bp->path.AddControlPoint(pb);
    bp->path.Flush();
    return bp;
}

// A rope object with the blueprint, parented under the solver (world pose kept).
inline engine::RopeActor& AddRope(engine::Scene& s, engine::ParticleSolver& solver, Vec3 a, Vec3 b,
                                  float resolution = 5, int pooled = 20, const std::string& name = "Rope") {
    engine::GameObject& o = s.CreateObject(name);
    auto& rope = o.AddComponent<engine::RopeActor>();
    rope.SetBlueprint(StraightRope(a, b, resolution, pooled));
    o.transform().SetParent(&solver.transform(), true);
    return rope;
}

// A static box that particles pin to and do not collide with.
inline engine::ParticleCollider& AddPinPoint(engine::Scene& s, Vec3 at, const std::string& name = "Post") {
    engine::GameObject& o = s.CreateObject(name);
    o.transform().SetPosition(at);
    o.AddComponent<engine::BoxCollider>().size = Vec3(0.1f);
    auto& pc = o.AddComponent<engine::ParticleCollider>();
    pc.filter = 0;
    return pc;
}

inline void PinEnds(engine::RopeActor& rope, engine::ParticleCollider& start, Vec3 startOffset,
                    engine::ParticleCollider* end, Vec3 endOffset) {
    engine::PinConstraintBatch batch;
    const auto& idx = rope.solverIndices();
    batch.AddConstraint(idx[0], &start, startOffset, engine::Quat(1, 0, 0, 0), 0, 999, 1e30f);
    if (end)
        batch.AddConstraint(idx[rope.activeParticleCount() - 1], end, endOffset, engine::Quat(1, 0, 0, 0), 0, 999,
                            1e30f);
    batch.activeConstraintCount = batch.constraintCount();
    rope.ClearPinBatches();
    rope.AddPinBatch(batch);
}

}  // namespace testing_support

#pragma once
// Shared pieces of the particle component tests: a fixture scene with a stepped solver over a
// ground box, ropes made in code, and a behaviour that records the solver's contact reports.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "particles/components/actors.h"
#include "particles/components/renderers.h"
#include "particles/components/solver_components.h"
#include "support/test_engine.h"

namespace particles_engine_test {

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

inline engine::ParticleSolver& SolverOf(engine::Scene& s) { return *s.Find("Solver")->GetComponent<engine::ParticleSolver>(); }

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
    if (end) batch.AddConstraint(idx[rope.activeParticleCount() - 1], end, endOffset, engine::Quat(1, 0, 0, 0), 0, 999, 1e30f);
    batch.activeConstraintCount = batch.constraintCount();
    rope.ClearPinBatches();
    rope.AddPinBatch(batch);
}

// Keeps a copy of every contact list the solver raises, and counts blueprint loads.
class Recorder : public engine::Behaviour {
public:
    std::vector<particles::SolverContact> lastContacts;
    int reports = 0;
    int loads = 0;

    void OnContacts(engine::ParticleSolver*, const std::vector<particles::SolverContact>* contacts) {
        lastContacts = *contacts;
        ++reports;
    }
    void OnLoaded(engine::ParticleActor*) { ++loads; }
};

inline size_t LogLinesContaining(const std::string& text) {
    size_t n = 0;
    for (const engine::LogEntry& e : engine::Log::Entries()) n += e.text.find(text) != std::string::npos;
    return n;
}

}  // namespace particles_engine_test

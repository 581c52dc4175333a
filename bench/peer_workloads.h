#pragma once
// The peer benchmark's workloads on our particle solver, shared by bench/bench_peer_softbody.cpp
// (which times them beside Bullet and a bare loop) and the determinism test (which pins the bits
// of their end state): "rope" (100 particles over 20 units from a post to a 1 kg box on the
// ground), "ropes50" (50 of them side by side), "cloth32" and "cloth64" (a 10 x 10 unit patch of
// n x n particles at y = 8, held by the two corners of one edge), stepped at 0.02 s in 8 substeps.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "particles/cloth.h"
#include "particles/rope.h"
#include "particles/solver.h"
#include "particles/state_hash.h"
#include "particles/stitcher.h"

namespace peer {

constexpr float kDt = 0.02f;
constexpr int kSteps = 3000;  // 60 s
constexpr float kG = 9.81f;
constexpr float kRopeLength = 20.0f;
constexpr int kRopeParticles = 100;
constexpr float kRopeMass = 0.1f;  // per particle, as the rope generators give
constexpr float kBoxMass = 1.0f;
constexpr float kBoxFriction = 0.5f;
constexpr float kClothSize = 10.0f;  // the patch's side
constexpr float kClothHeight = 8.0f;
constexpr float kClothParticleMass = 0.005f;
constexpr float kDamping = 0.1f;

// The rope workload's layout: a post 5 units up, a 1 kg box on the ground whose top is 20 units
// from the post, so the rope starts straight between them and settles onto the ground.
inline const glm::vec3 kPost(0.0f, 5.0f, 0.0f);
inline const float kBoxX = std::sqrt(kRopeLength * kRopeLength - 16.0f);

// ---- ours ------------------------------------------------------------------------------------

// A box body integrated by the bench on the ground plane y = 0 (rotation locked while grounded),
// exchanging its state with the solver through the coupling slot as the engine wrapper will.
struct BenchBox {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    int body = -1;
    int collider = -1;

    void Register(particles::Solver& s) {
        body = s.AddBody();
        particles::SimCollider c;
        c.shape = particles::ColliderShape::Box(glm::vec3(0.5f));
        c.body = body;
        c.filter = particles::MakeFilter(0xFFFE, 0x0002);
        c.pose.position = position;
        collider = s.AddCollider(c);
    }
    void Sync(particles::Solver& s) {
        particles::CouplingBody& b = s.GetBody(body);
        b.inverseMass = 1.0f / kBoxMass;
        b.inverseInertiaWorld = glm::mat3(0.0f);
        b.centerOfMass = position;
        b.linearVelocity = velocity;
        b.acceleration = glm::vec3(0.0f, -kG, 0.0f);
        s.GetCollider(collider).pose.position = position;
    }
    void Integrate(particles::Solver& s) {
        velocity += s.GetBody(body).deltaLinearVelocity + glm::vec3(0.0f, -kG, 0.0f) * kDt;
        if (position.y + velocity.y * kDt - 0.5f <= 0.0f) {
            velocity.y = std::max(velocity.y, -(position.y - 0.5f) / kDt);
            glm::vec2 vt(velocity.x, velocity.z);
            float speed = glm::length(vt), dv = kBoxFriction * kG * kDt;
            vt = speed > dv ? vt * (1.0f - dv / speed) : glm::vec2(0.0f);
            velocity.x = vt.x;
            velocity.z = vt.y;
        }
        position += velocity * kDt;
    }
};

struct OursScene {
    particles::Solver solver;
    std::vector<std::unique_ptr<particles::RopeSim>> ropes;
    std::vector<BenchBox> boxes;
    std::unique_ptr<particles::ClothSim> cloth;
    std::vector<std::unique_ptr<particles::GroupAttachment>> holds;
    particles::RopeBlueprint ropeBlueprint;
    particles::ClothBlueprint clothBlueprint;

    OursScene() {
        solver.parameters.damping = kDamping;
        solver.parameters.sleepThreshold = 0.001f;
        particles::SimCollider ground;
        ground.shape = particles::ColliderShape::Plane();
        ground.friction = 0.5f;
        ground.staticFriction = 0.5f;
        solver.AddCollider(ground);
    }

    void AddRope(float z) {
        glm::vec3 a = kPost + glm::vec3(0.0f, 0.0f, z), b(kBoxX, 1.0f, z);
        particles::RopeBlueprint& bp = ropeBlueprint;
        bp.path.Clear();
        particles::ControlPoint pa;
        pa.position = a;
        pa.outTangent = (b - a) * 0.25f;
        pa.inTangent = -pa.outTangent;
        pa.mass = kRopeMass;
        particles::ControlPoint pb = pa;
        pb.position = b;
        bp.path.AddControlPoint(pa);
        bp.path.AddControlPoint(pb);
        bp.resolution = static_cast<float>(kRopeParticles) / kRopeLength - 1e-4f;
        bp.thickness = 0.05f;
        bp.pooledParticles = 0;
        bp.Generate();
        auto rope = std::make_unique<particles::RopeSim>();
        rope->LoadBlueprint(solver, bp);
        BenchBox box;
        box.position = glm::vec3(kBoxX, 0.5f, z);
        box.Register(solver);
        particles::SimCollider post;
        post.shape = particles::ColliderShape::Sphere(0.01f);
        post.filter = 0;
        post.pose.position = a;
        int postIndex = solver.AddCollider(post);
        particles::PinBatch pins;
        pins.AddConstraint(rope->SolverIndices()[0], postIndex, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
        pins.AddConstraint(rope->SolverIndices()[rope->ActiveParticleCount() - 1], box.collider,
                           glm::vec3(0.0f, 0.5f, 0.0f), glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
        pins.activeConstraintCount = 2;
        rope->AddPinBatch(pins);
        ropes.push_back(std::move(rope));
        boxes.push_back(box);
    }

    void AddCloth(int n) {
        // n x n particles over a 10 x 10 unit patch, horizontal at y = 8, held by two corners.
        clothBlueprint.Generate(n, n, kClothSize / static_cast<float>(n - 1), kClothParticleMass, 0.01f);
        cloth = std::make_unique<particles::ClothSim>();
        cloth->LoadBlueprint(solver, clothBlueprint,
                             particles::Pose{glm::vec3(0.0f, kClothHeight, 0.0f), glm::quat(1, 0, 0, 0)});
        for (const char* corner : {"A1", "A2"}) {
            const particles::ParticleGroup* g = cloth->GetGroup(corner);
            auto hold = std::make_unique<particles::GroupAttachment>();
            hold->Bind(*cloth, *g,
                       particles::Pose{cloth->GetParticlePosition(g->particleIndices[0]), glm::quat(1, 0, 0, 0)});
            holds.push_back(std::move(hold));
        }
        cloth->BuildTethers();
    }

    void Step() {
        for (BenchBox& b : boxes) b.Sync(solver);
        solver.Step(kDt, 8);
        for (BenchBox& b : boxes) b.Integrate(solver);
    }

    float Stretch() const {
        const std::vector<glm::vec3>& x = solver.particles.positions;
        float worst = 0.0f;
        for (const auto& r : ropes)
            for (const particles::RopeElement& e : r->Elements())
                worst = std::max(worst, glm::length(x[e.particle2] - x[e.particle1]) / e.restLength);
        if (cloth)
            for (const particles::DistanceConstraint& d :
                 const_cast<particles::ClothSim&>(*cloth).Constraints().distances)
                worst = std::max(worst, glm::length(x[d.p1] - x[d.p0]) / d.restLength);
        return worst;
    }

    // The bits of every particle position (the benchmark's `state_ours=`): equal hashes before and
    // after a change to the solver show that it left the arithmetic alone.
    uint64_t ParticleHash() const {
        particles::StateHash h;
        h.AddParticles(solver);
        return h.value;
    }
    // The particles and then the boxes' positions and velocities (the determinism test's pin).
    uint64_t StateHash() const {
        particles::StateHash h;
        h.AddParticles(solver);
        for (const BenchBox& b : boxes) {
            h.Add(b.position);
            h.Add(b.velocity);
        }
        return h.value;
    }
};

template <class Scene>
void Build(Scene& scene, const std::string& workload) {
    if (workload == "rope")
        scene.AddRope(0.0f);
    else if (workload == "ropes50")
        for (int k = 0; k < 50; ++k) scene.AddRope(1.5f * static_cast<float>(k));
    else if (workload == "cloth32")
        scene.AddCloth(32);
    else if (workload == "cloth64")
        scene.AddCloth(64);
}

/// Builds the workload on ours, steps it `steps` times and returns the scene.
inline std::unique_ptr<OursScene> RunOurs(const std::string& workload, int steps) {
    auto scene = std::make_unique<OursScene>();
    Build(*scene, workload);
    for (int s = 0; s < steps; ++s) scene->Step();
    return scene;
}

}  // namespace peer

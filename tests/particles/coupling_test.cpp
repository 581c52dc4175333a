// Two-way coupling: bodies moved by particles through pins and contacts, and the kinematic switch.

#include <gtest/gtest.h>

#include "particle_test_support.h"

namespace particles {
namespace {

using test::kDt;

TEST(Coupling, ParticlesFallingOnABodyPushItDown) {
    Solver solver;
    solver.parameters.gravity = glm::vec3(0.0f);
    test::TestBox box;
    box.Register(solver);
    solver.GetCollider(box.collider).filter = kFilterDefault;
    int i = solver.AllocateParticle();
    solver.particles.active[i] = 1;
    solver.particles.invMasses[i] = 1.0f;  // as heavy as the box
    solver.particles.positions[i] = glm::vec3(0.0f, 1.0f, 0.0f);
    solver.particles.velocities[i] = glm::vec3(0.0f, -2.0f, 0.0f);
    for (int s = 0; s < 40; ++s) {
        test::TestBox& b = box;
        b.SyncToSolver(solver);
        solver.GetBody(b.body).acceleration = glm::vec3(0.0f);
        solver.Step(kDt, 8);
        b.velocity += solver.GetBody(b.body).deltaLinearVelocity;
        b.angularVelocity += solver.GetBody(b.body).deltaAngularVelocity;
        b.position += b.velocity * kDt;
    }
    // An inelastic hit of equal masses: both move down together. The body is handed the mean
    // velocity of the step of impact (what keeps stiff couplings stable), so of the momentum 2
    // somewhat less than all arrives: between 1.6 and 2.
    EXPECT_NEAR(box.velocity.y, solver.particles.velocities[i].y, 0.02f);
    float momentum = -(box.velocity.y + solver.particles.velocities[i].y);
    EXPECT_GT(momentum, 1.6f);
    EXPECT_LE(momentum, 2.0f + 1e-3f);
    EXPECT_NEAR(box.velocity.x, 0.0f, 1e-4f);
}

TEST(Coupling, KinematicForParticlesBodyIsNotMovedByTheRope) {
    Solver solver;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(3.0f, 5.0f, 0.0f), 20);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    test::TestBox box;
    box.position = glm::vec3(0.0f, 4.5f, 0.0f);
    box.Register(solver);
    PinBatch pins;
    pins.AddConstraint(rope.SolverIndices()[0], box.collider, glm::vec3(0.0f, 0.5f, 0.0f), glm::quat(1, 0, 0, 0), 0.0f,
                       999.0f);
    pins.activeConstraintCount = 1;
    rope.AddPinBatch(pins);
    for (int s = 0; s < 50; ++s) {
        box.SyncToSolver(solver);
        CouplingBody& b = solver.GetBody(box.body);
        b.kinematicForParticles = true;
        b.acceleration = glm::vec3(0.0f);  // the host holds the body still
        solver.Step(kDt, 8);
        EXPECT_EQ(solver.GetBody(box.body).deltaLinearVelocity, glm::vec3(0.0f));
        EXPECT_EQ(solver.GetBody(box.body).deltaAngularVelocity, glm::vec3(0.0f));
    }
    // The rope still hangs from the body.
    EXPECT_NEAR(glm::length(rope.GetParticlePosition(0) - glm::vec3(0.0f, 5.0f, 0.0f)), 0.0f, 1e-4f);
}

TEST(Coupling, PinOffCentreTurnsTheBody) {
    Solver solver;
    solver.parameters.gravity = glm::vec3(0.0f);
    test::TestBox box;
    box.Register(solver);
    int i = solver.AllocateParticle();
    solver.particles.active[i] = 1;
    solver.particles.invMasses[i] = 0.0f;  // an immovable particle
    solver.particles.positions[i] = glm::vec3(0.5f, 1.0f, 0.0f);
    // A fake actor to own the pin.
    int actor = solver.AddActor(ActorKind::Rope, nullptr);
    PinBatch pins;
    pins.AddConstraint(i, box.collider, glm::vec3(0.5f, 0.5f, 0.0f), glm::quat(1, 0, 0, 0), 1e-3f, 999.0f);
    pins.activeConstraintCount = 1;
    solver.AddPinBatch(actor, pins);
    box.SyncToSolver(solver);
    solver.GetBody(box.body).acceleration = glm::vec3(0.0f);
    solver.Step(kDt, 8);
    // The pin pulls the body's corner up: it moves up and turns about z.
    EXPECT_GT(solver.GetBody(box.body).deltaLinearVelocity.y, 0.0f);
    EXPECT_GT(std::fabs(solver.GetBody(box.body).deltaAngularVelocity.z), 0.0f);
}

}  // namespace
}  // namespace particles

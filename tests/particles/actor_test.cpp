// Actors: force modes, the solver-index table and world-space reads through the solver's transform.

#include <gtest/gtest.h>

#include "particle_test_support.h"

namespace particles {
namespace {

TEST(Actor, ForceModesActOnTheWholeActor) {
    // 10 particles of 0.1 kg: total mass 1 kg. Expected velocity change over one 0.02 s step
    // without gravity.
    struct Case {
        ActorForceMode mode;
        float value;
        float expectedDv;
    };
    const Case cases[] = {
        {ActorForceMode::Force, 5.0f, 5.0f / 1.0f * 0.02f},  // F / M over the step
        {ActorForceMode::Impulse, 5.0f, 5.0f / 1.0f},        // J / M at once
        {ActorForceMode::VelocityChange, 5.0f, 5.0f},        // the vector itself
        {ActorForceMode::Acceleration, 5.0f, 5.0f * 0.02f},  // a over the step
    };
    for (const Case& c : cases) {
        Solver solver;
        solver.parameters.gravity = glm::vec3(0.0f);
        RopeBlueprint bp;
        test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), 10);
        RopeSim rope;
        rope.LoadBlueprint(solver, bp);
        ASSERT_NEAR(rope.TotalMass(), 1.0f, 1e-4f);
        rope.AddForce(glm::vec3(0.0f, c.value, 0.0f), c.mode);
        solver.Step(test::kDt, 8);
        for (int k = 0; k < rope.ActiveParticleCount(); ++k)
            EXPECT_NEAR(rope.GetParticleVelocity(k).y, c.expectedDv, 2e-3f) << static_cast<int>(c.mode);
        solver.Step(test::kDt, 8);  // forces do not carry over to the next step
        if (c.mode == ActorForceMode::Force || c.mode == ActorForceMode::Acceleration) {
            EXPECT_NEAR(rope.GetParticleVelocity(0).y, c.expectedDv, 2e-3f);
        }
    }
}

TEST(Actor, ParticlesAreSimulatedInSolverSpaceAndReadInWorldSpace) {
    Solver solver;
    solver.transform.position = glm::vec3(10.0f, 0.0f, 0.0f);
    solver.transform.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    solver.parameters.gravity = glm::vec3(0.0f, -9.81f, 0.0f);  // world gravity
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), 2, 0);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    EXPECT_NEAR(glm::length(rope.GetParticlePosition(1) - glm::vec3(10.0f, 1.0f, 0.0f)), 0.0f, 1e-5f);
    for (int s = 0; s < 10; ++s) solver.Step(test::kDt, 8);
    // Falls along world -y whatever the solver's rotation.
    glm::vec3 v = rope.GetParticleVelocity(0);
    EXPECT_NEAR(v.x, 0.0f, 1e-3f);
    EXPECT_LT(v.y, -1.5f);
}

TEST(Actor, UnloadingFreesTheParticlesForTheNextActor) {
    Solver solver;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), 10, 5);
    {
        RopeSim rope;
        rope.LoadBlueprint(solver, bp);
        EXPECT_EQ(solver.particles.Size(), 15);
    }
    RopeSim again;
    again.LoadBlueprint(solver, bp);
    EXPECT_EQ(solver.particles.Size(), 15);
    EXPECT_EQ(solver.GetActor(again.ActorId()), &again);
}

}  // namespace
}  // namespace particles

// The solver core: free fall, the pendulum, filters, determinism and robustness.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "particle_test_support.h"

namespace particles {
namespace {

using test::kDt;

TEST(Solver, FreeFallMatchesAnalyticPath) {
    Solver solver;
    int i = solver.AllocateParticle();
    solver.particles.active[i] = 1;
    solver.particles.positions[i] = glm::vec3(0.0f, 10.0f, 0.0f);
    for (int s = 0; s < 50; ++s) solver.Step(kDt, 8);
    // Symplectic Euler over 400 substeps: y = y0 - g t^2 / 2 - g t h / 2. Velocities are rebuilt
    // from float positions, (x - x_prev) / h, which costs about 2e-3 relative here.
    float t = 1.0f, h = kDt / 8.0f;
    EXPECT_NEAR(solver.particles.positions[i].y, 10.0f - 0.5f * 9.81f * t * t - 0.5f * 9.81f * t * h, 0.03f);
    EXPECT_NEAR(solver.particles.velocities[i].y, -9.81f, 0.03f);
}

TEST(Solver, PendulumOfLengthTwoHasThePeriodOfTheFormula) {
    Solver solver;
    const float L = 2.0f, theta = 0.05f;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(L * std::sin(theta), -L * std::cos(theta), 0.0f), 2, 0);
    RopeSim rope;
    ASSERT_TRUE(rope.LoadBlueprint(solver, bp));
    ASSERT_EQ(rope.ActiveParticleCount(), 2);
    PinBatch pins;
    pins.AddConstraint(rope.SolverIndices()[0], test::AddPinPoint(solver, glm::vec3(0.0f)), glm::vec3(0.0f),
                       glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
    pins.activeConstraintCount = 1;
    rope.AddPinBatch(pins);

    int bob = rope.SolverIndices()[1];
    std::vector<float> crossings;  // times at which x changes sign from + to -
    float prevX = solver.particles.positions[bob].x;
    for (int s = 1; s <= 1000; ++s) {
        solver.Step(kDt, 8);
        float x = solver.particles.positions[bob].x;
        if (prevX > 0.0f && x <= 0.0f) crossings.push_back((s - 1 + prevX / (prevX - x)) * kDt);
        prevX = x;
    }
    ASSERT_GE(crossings.size(), 4u);
    float period = (crossings.back() - crossings.front()) / static_cast<float>(crossings.size() - 1);
    float expected = 2.0f * 3.14159265f * std::sqrt(L / 9.81f);
    EXPECT_NEAR(period, expected, 0.02f * expected);
    EXPECT_NEAR(glm::length(solver.particles.positions[bob]), L, 1e-3f);
}

TEST(Solver, FiltersCollideWhenEachMaskMeetsTheOtherCategories) {
    struct Case {
        uint32_t a, b;
        bool collide;
    };
    const Case cases[] = {
        {0xFFFF0001u, 0xFFFF0001u, true},   // everything with category 0
        {0xFFFF0001u, 0xFFFF0400u, true},   // category 0 against category 10, both masks full
        {0x00010001u, 0xFFFF0400u, false},  // a's mask lacks b's category 10
        {0x04000001u, 0x00010400u, true},   // masks name exactly the other's category
        {0x04000001u, 0x00020400u, false},  // b's mask misses a's category
        {0x00000001u, 0xFFFFFFFFu, false},  // an empty mask collides with nothing
        {0xFFFF0000u, 0xFFFFFFFFu, false},  // no categories: nothing collides with it
        {0xFFFE0002u, 0xFFFF0001u, false},  // the test box against a rope
        {0xFFFF0003u, 0x00020001u, true},   // several categories, one shared bit each way
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FiltersCollide(c.a, c.b), c.collide) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(FiltersCollide(c.b, c.a), c.collide) << "symmetric " << std::hex << c.a << " " << c.b;
    }
    EXPECT_EQ(static_cast<int32_t>(kFilterDefault), -65535);
    EXPECT_EQ(MakeFilter(0xFFFF, 0x0400), 0xFFFF0400u);
}

TEST(Solver, FreedParticleSlotsAreReusedLastFreedFirst) {
    Solver solver;
    int a = solver.AllocateParticle();
    int b = solver.AllocateParticle();
    int c = solver.AllocateParticle();
    solver.FreeParticle(a);
    solver.FreeParticle(c);
    EXPECT_EQ(solver.AllocateParticle(), c);
    EXPECT_EQ(solver.AllocateParticle(), a);
    EXPECT_EQ(solver.AllocateParticle(), 3);
    (void)b;
}

TEST(Solver, SolverSpaceConvertsPointsBothWays) {
    Solver solver;
    solver.transform.position = glm::vec3(1.0f, 2.0f, 3.0f);
    solver.transform.rotation = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f)));
    glm::vec3 p(4.0f, -5.0f, 6.0f);
    glm::vec3 back = solver.SolverToWorldPoint(solver.WorldToSolverPoint(p));
    EXPECT_NEAR(glm::length(back - p), 0.0f, 1e-5f);
}

TEST(Solver, BadStepArgumentsAreReportedOnce) {
    Solver solver;
    std::vector<std::string> messages;
    solver.log = [&messages](const std::string& m) { messages.push_back(m); };
    solver.Step(0.0f, 8);
    solver.Step(kDt, 0);
    solver.Step(std::numeric_limits<float>::quiet_NaN(), 8);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(solver.FaultCount(Fault::BadStep), 3);
}

}  // namespace
}  // namespace particles

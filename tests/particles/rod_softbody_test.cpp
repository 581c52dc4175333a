// Rods (orientations, stretch-shear, bend-twist) and shape-matching soft bodies.

#include <gtest/gtest.h>

#include "particle_test_support.h"
#include "particles/rod.h"
#include "particles/softbody.h"

namespace particles {
namespace {

using test::kDt;

TEST(Rod, OrientationsFollowThePathAndACantileverHoldsItsShape)
{
    Solver solver;
    RodBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(2.0f, 0.0f, 0.0f), 20, 0);
    ASSERT_TRUE(bp.Generate());
    ASSERT_EQ(bp.orientations.size(), bp.positions.size());
    glm::vec3 d3 = bp.orientations[5] * glm::vec3(0, 0, 1);
    EXPECT_NEAR(d3.x, 1.0f, 1e-4f);
    RodActor rod;
    rod.bendTwistCompliance = 1e-6f;
    ASSERT_TRUE(rod.LoadBlueprint(solver, bp));
    // Clamp the first two particles: a cantilever.
    for (int k = 0; k < 2; ++k)
        solver.particles.invMasses[rod.SolverIndices()[k]] = 0.0f;
    solver.particles.invRotationalMasses[rod.SolverIndices()[0]] = 0.0f;
    for (int s = 0; s < 100; ++s)
        solver.Step(kDt, 8);
    glm::vec3 tip = rod.GetParticlePosition(19);
    EXPECT_GT(tip.y, -1.0f);   // a rope would hang straight down (y = -1.9)
    EXPECT_GT(tip.x, 1.0f);
    EXPECT_NEAR(rod.CurrentLength() / rod.RestLength(), 1.0f, 0.02f);
    EXPECT_TRUE(test::AllFinite(solver));
}

TEST(Softbody, RoundBodyKeepsItsShapeOnTheGround)
{
    Solver solver;
    test::AddGround(solver);
    SoftbodyBlueprint bp;
    bp.Sphere(0.5f, 2, 1.0f, 0.05f);
    EXPECT_EQ(bp.ParticleCount(), 162);
    ASSERT_FALSE(bp.groups.empty());
    EXPECT_EQ(bp.groups[0].name, "surface");
    SoftbodyActor body;
    ASSERT_TRUE(body.LoadBlueprint(solver, bp, Pose{glm::vec3(0.0f, 1.5f, 0.0f), glm::quat(1, 0, 0, 0)}));
    for (int s = 0; s < 300; ++s) // it bounces a few times first: shape matching is elastic
        solver.Step(kDt, 8);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (int k = 0; k < body.ActiveParticleCount(); ++k) {
        lo = glm::min(lo, body.GetParticlePosition(k));
        hi = glm::max(hi, body.GetParticlePosition(k));
    }
    EXPECT_NEAR(lo.y, 0.05f, 0.02f);    // resting on the ground
    EXPECT_GT(hi.y - lo.y, 0.6f);       // squashed a little, not flat
    EXPECT_LT(hi.x - lo.x, 1.4f);
    EXPECT_TRUE(test::AllFinite(solver));
}

} // namespace
} // namespace particles

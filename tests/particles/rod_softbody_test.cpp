// Rods (orientations, stretch-shear, bend-twist) and shape-matching soft bodies.

#include <gtest/gtest.h>

#include <vector>

#include "particle_test_support.h"
#include "particles/rod.h"
#include "particles/softbody.h"

namespace particles {
namespace {

using test::kDt;
using test::kGravity;

TEST(Rod, OrientationsFollowThePathAndACantileverHoldsItsShape) {
    Solver solver;
    RodBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(2.0f, 0.0f, 0.0f), 20, 0);
    ASSERT_TRUE(bp.Generate());
    ASSERT_EQ(bp.orientations.size(), bp.positions.size());
    glm::vec3 d3 = bp.orientations[5] * glm::vec3(0, 0, 1);
    EXPECT_NEAR(d3.x, 1.0f, 1e-4f);
    RodSim rod;
    rod.bendTwistCompliance = 1e-6f;
    ASSERT_TRUE(rod.LoadBlueprint(solver, bp));
    // Clamp the first two particles: a cantilever.
    for (int k = 0; k < 2; ++k) solver.particles.invMasses[rod.SolverIndices()[k]] = 0.0f;
    solver.particles.invRotationalMasses[rod.SolverIndices()[0]] = 0.0f;
    for (int s = 0; s < 100; ++s) solver.Step(kDt, 8);
    glm::vec3 tip = rod.GetParticlePosition(19);
    EXPECT_GT(tip.y, -1.0f);  // a rope would hang straight down (y = -1.9)
    EXPECT_GT(tip.x, 1.0f);
    EXPECT_NEAR(rod.CurrentLength() / rod.RestLength(), 1.0f, 0.02f);
    EXPECT_TRUE(test::AllFinite(solver));
}

TEST(Softbody, RoundBodyKeepsItsShapeOnTheGround) {
    Solver solver;
    test::AddGround(solver);
    SoftbodyBlueprint bp;
    bp.Sphere(0.5f, 2, 1.0f, 0.05f);
    EXPECT_EQ(bp.ParticleCount(), 162);
    ASSERT_FALSE(bp.groups.empty());
    EXPECT_EQ(bp.groups[0].name, "surface");
    SoftbodySim body;
    ASSERT_TRUE(body.LoadBlueprint(solver, bp, Pose{glm::vec3(0.0f, 1.5f, 0.0f), glm::quat(1, 0, 0, 0)}));
    for (int s = 0; s < 300; ++s)  // it bounces a few times first: shape matching is elastic
        solver.Step(kDt, 8);
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (int k = 0; k < body.ActiveParticleCount(); ++k) {
        lo = glm::min(lo, body.GetParticlePosition(k));
        hi = glm::max(hi, body.GetParticlePosition(k));
    }
    EXPECT_NEAR(lo.y, 0.05f, 0.02f);  // resting on the ground
    EXPECT_GT(hi.y - lo.y, 0.6f);     // squashed a little, not flat
    EXPECT_LT(hi.x - lo.x, 1.4f);
    EXPECT_TRUE(test::AllFinite(solver));
}

// A round body of the game's size and stiffness hanging from its top particle, with and without
// linear deformations: height over width after it settles, and its distance from rigid.
struct Hanging {
    float aspect = 0.0f;     ///< extent along gravity over the extent across it
    float deviation = 0.0f;  ///< RigidFitDeviation
};

Hanging HangFromTop(Solver& solver, SoftbodySim& body, float beta) {
    solver.parameters.damping = 2.0f;
    SoftbodyBlueprint bp;
    bp.Sphere(0.7f, 2, 1.0f, 0.12f);
    body.localStiffness = 0.5f;
    body.globalStiffness = 0.2f;
    body.beta = beta;
    EXPECT_TRUE(body.LoadBlueprint(solver, bp, Pose{glm::vec3(0.0f, 3.0f, 0.0f), glm::quat(1, 0, 0, 0)}));
    int top = 0;
    for (int k = 0; k < body.ActiveParticleCount(); ++k)
        if (body.GetParticlePosition(k).y > body.GetParticlePosition(top).y) top = k;
    // Held up by its top particle, as a rope holds the game's body: a force of the body's weight.
    for (int s = 0; s < 200; ++s) {
        solver.particles.externalForces[body.SolverIndices()[top]] = glm::vec3(0.0f, kGravity, 0.0f);
        solver.Step(kDt, 8);
    }
    std::vector<glm::vec3> x, rest(bp.positions.begin(), bp.positions.end());
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (int k = 0; k < body.ActiveParticleCount(); ++k) {
        x.push_back(body.GetParticlePosition(k));
        lo = glm::min(lo, x.back());
        hi = glm::max(hi, x.back());
    }
    return Hanging{(hi.y - lo.y) / std::max(hi.x - lo.x, 1e-6f), RigidFitDeviation(x, rest)};
}

std::vector<glm::vec3> Positions(const SoftbodySim& body) {
    std::vector<glm::vec3> x;
    for (int k = 0; k < body.ActiveParticleCount(); ++k) x.push_back(body.GetParticlePosition(k));
    return x;
}

TEST(Softbody, LinearDeformationsStretchAHangingBodyAlongGravityAndItComesBack) {
    Solver rigidSolver, softSolver;
    SoftbodySim rigid, soft;
    Hanging r = HangFromTop(rigidSolver, rigid, 0.0f);
    Hanging h = HangFromTop(softSolver, soft, 0.99f);
    EXPECT_LT(r.deviation, 0.01f);          // rigid matching barely gives (0.003)
    EXPECT_GT(h.aspect, r.aspect + 0.05f);  // the linear mode stretches along the pull (1.095)
    EXPECT_GT(h.deviation, 0.03f);          // 0.048, 16 times the rigid body's
    EXPECT_LT(h.aspect, 1.5f);              // but stays a body
    EXPECT_TRUE(test::AllFinite(softSolver));
    // Let go in free fall (no force, no gravity), the body is pulled back to its rest shape.
    softSolver.parameters.gravity = glm::vec3(0.0f);
    for (int s = 0; s < 200; ++s) softSolver.Step(kDt, 8);
    SoftbodyBlueprint bp;
    bp.Sphere(0.7f, 2, 1.0f, 0.12f);
    float back = RigidFitDeviation(Positions(soft), std::vector<glm::vec3>(bp.positions.begin(), bp.positions.end()));
    EXPECT_LT(back, 0.2f * h.deviation);
}

TEST(Softbody, LinearDeformationsSurviveCrushedFlatAndMirroredBodies) {
    // Every particle on one point (A = 0), all on a plane (det A = 0), mirrored (det A < 0): the
    // goals fall back to the rotation and the body comes back to a bounded, finite shape.
    enum class Harm { Point, Plane, Mirror };
    for (float beta : {0.0f, 0.99f, 1.0f})
        for (Harm harm : {Harm::Point, Harm::Plane, Harm::Mirror}) {
            Solver solver;
            solver.parameters.gravity = glm::vec3(0.0f);
            solver.parameters.damping = 2.0f;
            SoftbodyBlueprint bp;
            bp.Sphere(0.7f, 2, 1.0f, 0.12f);
            SoftbodySim body;
            body.beta = beta;
            ASSERT_TRUE(body.LoadBlueprint(solver, bp));
            for (int i : body.SolverIndices()) {
                glm::vec3& p = solver.particles.positions[i];
                p = harm == Harm::Point ? glm::vec3(0.0f) : harm == Harm::Plane ? glm::vec3(p.x, p.y, 0.0f) : -p;
                solver.particles.previousPositions[i] = p;
            }
            for (int s = 0; s < 300; ++s) solver.Step(kDt, 8);
            ASSERT_TRUE(test::AllFinite(solver)) << beta << " " << static_cast<int>(harm);
            std::vector<glm::vec3> x = Positions(body);
            glm::vec3 c(0.0f);
            for (const glm::vec3& p : x) c += p / static_cast<float>(x.size());
            float far = 0.0f;
            for (const glm::vec3& p : x) far = std::max(far, glm::length(p - c));
            EXPECT_LT(far, 1.25f * 0.7f) << beta << " " << static_cast<int>(harm);
            EXPECT_GT(far, 0.9f * 0.7f) << beta << " " << static_cast<int>(harm);
        }
    // A flat blueprint has clusters with no volume: they stay rigid and the sheet stays finite.
    std::vector<glm::vec3> v;
    std::vector<int> f;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) v.push_back(glm::vec3(0.2f * i, 0.0f, 0.2f * j));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            int a = j * 4 + i;
            f.insert(f.end(), {a, a + 1, a + 4, a + 1, a + 5, a + 4});
        }
    Solver solver;
    SoftbodyBlueprint flat;
    flat.FromMesh(v, f, 1.0f, 0.05f);
    SoftbodySim sheet;
    sheet.beta = 1.0f;
    ASSERT_TRUE(sheet.LoadBlueprint(solver, flat, Pose{glm::vec3(0.0f, 1.0f, 0.0f), glm::quat(1, 0, 0, 0)}));
    for (const ShapeMatchingCluster& cl : sheet.Constraints().clusters) EXPECT_EQ(cl.beta, 0.0f);
    for (int s = 0; s < 100; ++s) solver.Step(kDt, 8);
    EXPECT_TRUE(test::AllFinite(solver));
}

TEST(Softbody, TheBestRigidFitFindsAnyTurnOfTheBody) {
    // The rest shape turned by up to almost half a turn about several axes: the rotation's
    // iteration, cold-started, finds it, so the fit deviation is rounding only.
    SoftbodyBlueprint bp;
    bp.Sphere(0.7f, 2, 1.0f, 0.12f);
    std::vector<glm::vec3> rest(bp.positions.begin(), bp.positions.end());
    const glm::vec3 axes[] = {{0, 0, 1}, {1, 0, 0}, glm::normalize(glm::vec3(1, 2, -3))};
    for (const glm::vec3& axis : axes)
        for (float degrees : {5.0f, 60.0f, 120.0f, 175.0f}) {
            glm::quat turn = glm::angleAxis(glm::radians(degrees), axis);
            std::vector<glm::vec3> x;
            for (const glm::vec3& p : rest) x.push_back(glm::vec3(3.0f, -2.0f, 40.0f) + turn * p);
            EXPECT_LT(RigidFitDeviation(x, rest), 1e-3f) << degrees << " degrees";
        }
}

// The body's spin about z: the mean of (x - c) x v over its particles.
float SpinZ(const Solver& solver, const SoftbodySim& body) {
    std::vector<glm::vec3> x = Positions(body);
    glm::vec3 c(0.0f), a(0.0f);
    for (const glm::vec3& p : x) c += p / static_cast<float>(x.size());
    for (int k = 0; k < body.ActiveParticleCount(); ++k)
        a += glm::cross(x[k] - c, solver.particles.velocities[body.SolverIndices()[k]]);
    return a.z / static_cast<float>(x.size());
}

TEST(Softbody, AFastSpinningBodyFarFromTheOriginKeepsItsShapeAndItsSpin) {
    // The game's body spinning at 15 rad/s (a turn in 21 steps) with no gravity, 500 units from
    // the solver's origin: each cluster's rotation keeps up with the turn from one substep to the
    // next (goals that lag behind brake the spin), and the clusters' sums lose no precision to
    // the distance.
    Solver solver;
    solver.parameters.gravity = glm::vec3(0.0f);
    SoftbodyBlueprint bp;
    bp.Sphere(0.7f, 2, 1.0f, 0.12f);
    SoftbodySim body;
    body.beta = 0.99f;
    const glm::vec3 centre(500.0f, 20.0f, -300.0f);
    ASSERT_TRUE(body.LoadBlueprint(solver, bp, Pose{centre, glm::quat(1, 0, 0, 0)}));
    const glm::vec3 spin(0.0f, 3.0f, 15.0f);
    for (int i : body.SolverIndices())
        solver.particles.velocities[i] = glm::cross(spin, solver.particles.positions[i] - centre);
    const float spinAtStart = SpinZ(solver, body);
    float worst = 0.0f;
    std::vector<glm::vec3> rest(bp.positions.begin(), bp.positions.end());
    for (int s = 0; s < 100; ++s) {
        solver.Step(kDt, 8);
        worst = std::max(worst, RigidFitDeviation(Positions(body), rest));
    }
    ASSERT_TRUE(test::AllFinite(solver));
    EXPECT_LT(worst, 0.2f);                              // 0.14
    EXPECT_GT(SpinZ(solver, body), 0.4f * spinAtStart);  // 0.45 of it after two seconds
}

}  // namespace
}  // namespace particles

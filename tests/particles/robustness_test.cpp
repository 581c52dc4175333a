// Determinism and robustness: the same input gives the same bits; bad input never gives NaN.

#include <gtest/gtest.h>

#include <limits>

#include "particle_test_support.h"
#include "particles/cloth.h"
#include "particles/stitcher.h"

namespace particles {
namespace {

using test::kDt;

// Builds the whole scene from nothing on each call, so the step count is the only input and two
// calls can be compared by hash. The rope runs from a fixed post to a grounded box, with a cloth
// in the same solver.
uint64_t RunScene(int steps) {
    Solver solver;
    solver.parameters.damping = 0.1f;
    solver.parameters.particleCollisions = true;
    test::AddGround(solver);
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f, 3.0f, 0.0f), glm::vec3(6.0f, 3.0f, 1.0f), 60);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    test::TestBox box;
    box.position = glm::vec3(6.0f, 0.5f, 1.0f);
    box.ground = true;
    box.Register(solver);
    PinBatch pins;
    pins.AddConstraint(rope.SolverIndices()[0], test::AddPinPoint(solver, glm::vec3(0.0f, 3.0f, 0.0f)), glm::vec3(0.0f),
                       glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
    // Index 59 is the last of the 60 particles asked for above. The pin sits at the centre of the
    // box's top face, (6, 1, 1), which is 6.40 from the post while the rope is 6.08 long, so the
    // rope pulls from the start.
    pins.AddConstraint(rope.SolverIndices()[59], box.collider, glm::vec3(0.0f, 0.5f, 0.0f), glm::quat(1, 0, 0, 0), 0.0f,
                       999.0f);
    pins.activeConstraintCount = 2;
    rope.AddPinBatch(pins);
    ClothBlueprint cb;
    cb.Generate(10, 10, 0.1f, 0.01f, 0.03f);
    ClothSim cloth;
    cloth.LoadBlueprint(solver, cb, Pose{glm::vec3(2.0f, 1.0f, 0.0f), glm::quat(1, 0, 0, 0)});
    RopeLengthCursor cursor(rope);
    for (int s = 0; s < steps; ++s) {
        // Runs at steps 0, 50, 100 and so on: 1000 steps ask for 20 cuts of 0.2, or 4 units in
        // all. At step 500 this happens before the tear.
        if (s % 50 == 0) cursor.ChangeLength(rope.RestLength() - 0.2f);
        if (s == 500) rope.Tear(10), rope.RebuildConstraintsFromElements();
        cloth.AddForce(glm::vec3(0.3f, 0.0f, 0.1f), ActorForceMode::Force);
        // Steps the solver as well as the box, so the loop must not call solver.Step itself.
        box.Step(solver, kDt, 8);
    }
    EXPECT_TRUE(test::AllFinite(solver));
    return test::HashState(solver);
}

TEST(Robustness, SameInputGivesTheSameStateBitForBit) {
    uint64_t a = RunScene(1000);
    uint64_t b = RunScene(1000);
    EXPECT_EQ(a, b);
    // One step fewer has to change the hash; otherwise a hash that ignored the state would pass
    // the check above.
    EXPECT_NE(a, RunScene(999));
}

TEST(Robustness, ZeroLengthRopeAndCoincidentControlPointsStayFinite) {
    Solver solver;
    test::AddGround(solver);
    RopeBlueprint zero;
    test::MakeStraightRope(zero, glm::vec3(1.0f), glm::vec3(1.0f), 10);
    RopeSim a;
    ASSERT_TRUE(a.LoadBlueprint(solver, zero));
    // Even with no length to fill, the rope keeps two particles, one for each end.
    EXPECT_EQ(a.ActiveParticleCount(), 2);
    RopeBlueprint repeated;
    ControlPoint p;
    p.position = glm::vec3(0.0f, 2.0f, 0.0f);
    repeated.path.AddControlPoint(p);
    // The path starts and ends with a doubled point, which gives two spans of no length around one
    // real span of 1 unit.
    repeated.path.AddControlPoint(p);
    p.position = glm::vec3(1.0f, 2.0f, 0.0f);
    repeated.path.AddControlPoint(p);
    repeated.path.AddControlPoint(p);
    repeated.resolution = 10.0f;
    RopeSim b;
    ASSERT_TRUE(b.LoadBlueprint(solver, repeated));
    RopeLengthCursor cursor(b);
    // Reels the whole rope in, so the steps below run on a rope with no rest length left to divide
    // by.
    cursor.ChangeLength(0.0f);
    for (int s = 0; s < 100; ++s) solver.Step(kDt, 8);
    EXPECT_TRUE(test::AllFinite(solver));
    EXPECT_NEAR(b.RestLength(), 0.0f, 1e-5f);
}

TEST(Robustness, HugeAndNonFiniteForcesAreContained) {
    Solver solver;
    int reports = 0;
    solver.log = [&reports](const std::string&) { ++reports; };
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(5.0f, 0.0f, 0.0f), 30);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    PinBatch pins;
    pins.AddConstraint(rope.SolverIndices()[0], test::AddPinPoint(solver, glm::vec3(0.0f)), glm::vec3(0.0f),
                       glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
    pins.activeConstraintCount = 1;
    rope.AddPinBatch(pins);
    for (int s = 0; s < 50; ++s) {
        rope.AddForce(glm::vec3(1e30f, -1e30f, 1e30f), ActorForceMode::Force);
        // 3e38 is still finite, but float ends near 3.4e38, so adding to it or scaling it up can
        // overflow inside the solver.
        rope.AddForce(glm::vec3(3e38f), ActorForceMode::Acceleration);
        solver.Step(kDt, 8);
    }
    // NaN and infinity each get their own step, so neither one hides how the other is handled.
    rope.AddForce(glm::vec3(std::numeric_limits<float>::quiet_NaN()), ActorForceMode::Force);
    solver.Step(kDt, 8);
    rope.AddForce(glm::vec3(std::numeric_limits<float>::infinity()), ActorForceMode::Impulse);
    solver.Step(kDt, 8);
    EXPECT_TRUE(test::AllFinite(solver));
    // Either fault will do: the bad value may be caught as a force or later, once it has reached a
    // particle.
    EXPECT_GE(solver.FaultCount(Fault::NonFiniteForce) + solver.FaultCount(Fault::NonFiniteParticle), 1);
    // Bad input arrives on dozens of steps, yet the log must not grow with them.
    EXPECT_LE(reports, static_cast<int>(Fault::Count));
    // Steps without added forces show that the rope recovers, with its first particle back at the
    // pin.
    for (int s = 0; s < 200; ++s) solver.Step(kDt, 8);
    EXPECT_TRUE(test::AllFinite(solver));
    EXPECT_NEAR(glm::length(rope.GetParticlePosition(0)), 0.0f, 1e-3f);  // still pinned
}

TEST(Robustness, PinToARemovedColliderIsIgnoredAndReported) {
    Solver solver;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(2.0f, 0.0f, 0.0f), 10);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    int post = test::AddPinPoint(solver, glm::vec3(0.0f));
    PinBatch pins;
    pins.AddConstraint(rope.SolverIndices()[0], post, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
    pins.activeConstraintCount = 1;
    rope.AddPinBatch(pins);
    solver.Step(kDt, 8);
    solver.RemoveCollider(post);
    int reused = test::AddPinPoint(solver, glm::vec3(50.0f));  // takes the freed slot
    // The collider index is recycled, so the pin's stored index is valid again but names another
    // collider. The solver has to tell the two apart.
    EXPECT_EQ(reused, post);
    for (int s = 0; s < 50; ++s) solver.Step(kDt, 8);
    EXPECT_TRUE(test::AllFinite(solver));
    // One fault for each step after the removal, not for each substep, which would make 400.
    EXPECT_EQ(solver.FaultCount(Fault::StalePin), 50);
    // One second of free fall covers about 4.9 units, so -1 leaves a wide margin; a pull towards
    // the new post at y = 0 would keep the particle higher.
    EXPECT_LT(rope.GetParticlePosition(0).y, -1.0f);  // falls instead of flying to the new collider
}

TEST(Robustness, TeleportedAndBrokenBodiesStayFinite) {
    Solver solver;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f), 30);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    test::TestBox box;
    box.position = glm::vec3(0.0f, 0.5f, 0.0f);
    box.Register(solver);
    PinBatch pins;
    pins.AddConstraint(rope.SolverIndices()[0], test::AddPinPoint(solver, glm::vec3(0.0f, 5.0f, 0.0f)), glm::vec3(0.0f),
                       glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
    pins.AddConstraint(rope.SolverIndices()[29], box.collider, glm::vec3(0.0f, 0.5f, 0.0f), glm::quat(1, 0, 0, 0), 0.0f,
                       999.0f);
    pins.activeConstraintCount = 2;
    rope.AddPinBatch(pins);
    for (int s = 0; s < 200; ++s) {
        // The box is now more than 22,000 units from the post, while the rope between them is 4
        // units long.
        if (s == 50) box.position = glm::vec3(1e4f, -3e3f, 2e4f);  // teleport
        if (s == 100) box.velocity = glm::vec3(std::numeric_limits<float>::quiet_NaN());
        // The NaN velocity has spread to the box's position by now, so the whole state is
        // replaced. The body and collider indices are carried over, which keeps the pin attached.
        // The values follow the order in which TestBox declares its fields.
        if (s == 101)
            box =
                test::TestBox{box.mass, box.halfExtents, glm::vec3(0.0f, 0.5f, 0.0f), {1, 0, 0, 0}, {}, {}, false, 0.5f,
                              box.body, box.collider};
        box.Step(solver, kDt, 8);
        // Checked on every step, so a failure stops at the first bad step and prints its number.
        ASSERT_TRUE(test::AllFinite(solver)) << s;
    }
    EXPECT_GE(solver.FaultCount(Fault::NonFiniteBody), 1);
}

}  // namespace
}  // namespace particles

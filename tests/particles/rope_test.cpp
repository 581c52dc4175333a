// Ropes: hanging shape, stiffness with a coupled load, dragging by the cursor, tearing, cursor
// length changes and stitches.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "particle_test_support.h"
#include "particles/stitcher.h"

namespace particles {
namespace {

using test::kDt;

PinBatch TwoPins(int p0, int c0, glm::vec3 o0, int p1, int c1, glm::vec3 o1) {
    PinBatch b;
    b.AddConstraint(p0, c0, o0, glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
    b.AddConstraint(p1, c1, o1, glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
    b.activeConstraintCount = 2;
    return b;
}

float LargestLinkStretch(const Solver& solver, const RopeSim& rope) {
    float worst = 0.0f;
    for (const RopeElement& e : rope.Elements())
        if (e.restLength > 0.0f)
            worst = std::max(
                worst, glm::length(solver.particles.positions[e.particle2] - solver.particles.positions[e.particle1]) /
                           e.restLength);
    return worst;
}

TEST(Rope, BlueprintGivesParticlesPerUnitLengthAndGroupsPerControlPoint) {
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(20.0f, 0.0f, 0.0f), 100, 7);
    EXPECT_EQ(bp.ParticleCount(), 100);
    EXPECT_EQ(bp.elements.size(), 99u);
    EXPECT_NEAR(bp.interParticleDistance * 99.0f, 20.0f, 1e-3f);
    ASSERT_NE(bp.GetGroup("A"), nullptr);
    ASSERT_NE(bp.GetGroup("B"), nullptr);
    EXPECT_EQ(bp.GetGroup("A")->particleIndices[0], 0);
    EXPECT_EQ(bp.GetGroup("B")->particleIndices[0], 99);

    Solver solver;
    RopeSim rope;
    bool loaded = false;
    rope.onBlueprintLoaded = [&loaded](Actor&) { loaded = true; };
    ASSERT_TRUE(rope.LoadBlueprint(solver, bp));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(rope.ActiveParticleCount(), 100);
    EXPECT_EQ(rope.PooledParticleCount(), 7);
    EXPECT_NEAR(rope.RestLength(), 20.0f, 1e-3f);
    EXPECT_NEAR(rope.CurrentLength(), 20.0f, 1e-3f);
    for (int k = 0; k < static_cast<int>(rope.SolverIndices().size()); ++k) {
        int i = rope.SolverIndices()[k];
        EXPECT_EQ(solver.particles.actorIds[i], rope.ActorId());
        EXPECT_EQ(solver.particles.actorIndices[i], k);
    }
    EXPECT_EQ(solver.GetActor(rope.ActorId()), &rope);
    EXPECT_EQ(solver.GetActorKind(rope.ActorId()), ActorKind::Rope);
}

TEST(Rope, HangingRopeSagsLikeTheCatenary) {
    // 10 units of rope, 100 particles, ends pinned 8 units apart.
    Solver solver;
    solver.parameters.damping = 0.5f;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(-5.0f, 0.0f, 0.0f), glm::vec3(5.0f, 0.0f, 0.0f), 100);
    RopeSim rope;
    rope.bending = false;  // the catenary is the shape of a perfectly flexible rope
    ASSERT_TRUE(rope.LoadBlueprint(solver, bp));
    ASSERT_EQ(rope.ActiveParticleCount(), 100);
    int left = test::AddPinPoint(solver, glm::vec3(-4.0f, 0.0f, 0.0f));
    int right = test::AddPinPoint(solver, glm::vec3(4.0f, 0.0f, 0.0f));
    rope.AddPinBatch(
        TwoPins(rope.SolverIndices()[0], left, glm::vec3(0.0f), rope.SolverIndices()[99], right, glm::vec3(0.0f)));
    for (int s = 0; s < 750; ++s) solver.Step(kDt, 8);

    // Catenary y = a cosh(x / a) with 2 a sinh(s / 2a) = L; sag = a (cosh(s / 2a) - 1).
    const double L = 10.0, span = 8.0;
    double lo = 0.1, hi = 100.0;
    for (int k = 0; k < 200; ++k) {
        double a = 0.5 * (lo + hi);
        (2.0 * a * std::sinh(span / (2.0 * a)) > L ? lo : hi) = a;
    }
    double a = 0.5 * (lo + hi);
    double sag = a * (std::cosh(span / (2.0 * a)) - 1.0);
    float lowest = 0.0f;
    for (int k = 0; k < rope.ActiveParticleCount(); ++k) lowest = std::min(lowest, rope.GetParticlePosition(k).y);
    EXPECT_NEAR(-lowest, sag, 0.05 * sag);
}

// The batched kernels (chain set-up and corrections, particle integration, plane contacts) load
// four particles with three loads when their solver indices are in a row and one by one when they
// are not; both must give the same bits. The second rope's particles are scattered backwards
// over every other slot of the solver.
TEST(Rope, ParticlesInARowAndScatteredGiveTheSameBits) {
    auto run = [](bool scattered) {
        Solver solver;
        solver.parameters.damping = 0.1f;
        solver.parameters.sleepThreshold = 0.001f;
        test::AddGround(solver);
        if (scattered) {
            std::vector<int> slots;
            for (int k = 0; k < 120; ++k) slots.push_back(solver.AllocateParticle());
            for (int k = 0; k < 120; k += 2)  // freed last is taken first: the rope runs backwards
                solver.FreeParticle(slots[k]);
        }
        RopeBlueprint bp;
        test::MakeStraightRope(bp, glm::vec3(0.0f, 3.0f, 0.0f), glm::vec3(9.0f, 0.5f, 0.0f), 37, 0);
        RopeSim rope;
        EXPECT_TRUE(rope.LoadBlueprint(solver, bp));
        int top = test::AddPinPoint(solver, glm::vec3(0.0f, 3.0f, 0.0f));
        PinBatch pin;
        pin.AddConstraint(rope.SolverIndices()[0], top, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
        pin.activeConstraintCount = 1;
        rope.AddPinBatch(pin);
        for (int s = 0; s < 150; ++s) {
            rope.AddForce(glm::vec3(0.3f * static_cast<float>(s % 4), 0.0f, 0.1f), ActorForceMode::Force);
            solver.Step(kDt, 8);
        }
        std::vector<glm::vec3> state;  // by actor index, so the two layouts compare
        for (int k = 0; k < rope.ActiveParticleCount(); ++k) {
            int i = rope.SolverIndices()[k];
            state.push_back(solver.particles.positions[i]);
            state.push_back(solver.particles.velocities[i]);
        }
        return std::make_pair(state, rope.SolverIndices()[1] - rope.SolverIndices()[0]);
    };
    auto [inRow, step1] = run(false);
    auto [apart, step2] = run(true);
    EXPECT_EQ(step1, 1);
    EXPECT_EQ(step2, -2);
    ASSERT_EQ(inRow.size(), apart.size());
    bool rests = false;  // the rope reached the ground, so the contacts took part
    for (size_t k = 0; k < inRow.size(); k += 2) rests = rests || inRow[k].y < 0.1f;
    EXPECT_TRUE(rests);
    EXPECT_EQ(0, std::memcmp(inRow.data(), apart.data(), inRow.size() * sizeof(glm::vec3)));
}

TEST(Rope, AChainStepThatCannotHoldIsDampedInsteadOfThrowingTheRope) {
    // Two links of rest length 1 held 2.4 apart, the middle particle a hair off the line: no
    // position satisfies them, and the Newton step on the straightened chain asks the middle
    // particle to move about 24 units sideways. The step is scaled down to what the links can
    // take (their rest length plus their error), so it moves at most 1.2.
    Solver solver;
    solver.parameters.gravity = glm::vec3(0.0f);
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(2.0f, 0.0f, 0.0f), 3, 0);
    RopeSim rope;
    rope.bending = false;
    ASSERT_TRUE(rope.LoadBlueprint(solver, bp));
    ASSERT_EQ(rope.ActiveParticleCount(), 3);
    const std::vector<int>& idx = rope.SolverIndices();
    const glm::vec3 middle(1.2f, 0.01f, 0.0f);
    solver.particles.positions[idx[1]] = solver.particles.previousPositions[idx[1]] = middle;
    solver.particles.positions[idx[2]] = solver.particles.previousPositions[idx[2]] = glm::vec3(2.4f, 0.0f, 0.0f);
    int left = test::AddPinPoint(solver, glm::vec3(0.0f));
    int right = test::AddPinPoint(solver, glm::vec3(2.4f, 0.0f, 0.0f));
    rope.AddPinBatch(TwoPins(idx[0], left, glm::vec3(0.0f), idx[2], right, glm::vec3(0.0f)));
    solver.Step(kDt, 1);
    EXPECT_TRUE(test::AllFinite(solver));
    EXPECT_LT(glm::length(solver.particles.positions[idx[1]] - middle), 1.25f);
}

TEST(Rope, RopeHoldingACoupledBoxStretchesLessThanOnePercent) {
    Solver solver;
    solver.parameters.damping = 0.1f;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f, 21.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f), 100);
    RopeSim rope;
    ASSERT_TRUE(rope.LoadBlueprint(solver, bp));
    test::TestBox box;
    box.position = glm::vec3(0.0f, 0.5f, 0.0f);
    box.Register(solver);
    int top = test::AddPinPoint(solver, glm::vec3(0.0f, 21.0f, 0.0f));
    int last = rope.SolverIndices()[rope.ActiveParticleCount() - 1];
    rope.AddPinBatch(
        TwoPins(rope.SolverIndices()[0], top, glm::vec3(0.0f), last, box.collider, glm::vec3(0.0f, 0.5f, 0.0f)));
    for (int s = 0; s < 250; ++s) box.Step(solver, kDt, 8);
    EXPECT_LT(rope.CurrentLength() / rope.RestLength(), 1.01f);
    EXPECT_LT(LargestLinkStretch(solver, rope), 1.05f);
    // The box hangs from the rope instead of falling.
    EXPECT_NEAR(box.position.y, 0.5f, 0.25f);
    EXPECT_LT(std::fabs(box.velocity.y), 0.1f);
}

TEST(Rope, ShorteningByTheCursorDragsTheBoxTowardsThePoint) {
    auto run = [](float reelSpeed, float& outBoxX) {
        Solver solver;
        solver.parameters.damping = 0.1f;
        test::AddGround(solver);
        RopeBlueprint bp;
        // 20 units of rope lying straight on the ground from the post to the box's side.
        test::MakeStraightRope(bp, glm::vec3(0.0f, 0.05f, 0.0f), glm::vec3(20.0f, 0.05f, 0.0f), 100, 20);
        RopeSim rope;
        rope.LoadBlueprint(solver, bp);
        test::TestBox box;
        box.position = glm::vec3(20.5f, 0.5f, 0.0f);
        box.ground = true;
        box.Register(solver);
        int post = test::AddPinPoint(solver, glm::vec3(0.0f, 0.05f, 0.0f));
        int last = rope.SolverIndices()[rope.ActiveParticleCount() - 1];
        rope.AddPinBatch(TwoPins(rope.SolverIndices()[0], post, glm::vec3(0.0f), last, box.collider,
                                 glm::vec3(-0.5f, -0.45f, 0.0f)));
        RopeLengthCursor cursor(rope);
        cursor.cursorMu = 0.0f;
        for (int s = 0; s < 300; ++s) {
            if (reelSpeed > 0.0f) cursor.ChangeLength(std::max(rope.RestLength() - reelSpeed * kDt, 4.0f));
            box.Step(solver, kDt, 8);
        }
        outBoxX = box.position.x;
        return rope.RestLength();
    };
    float still = 0.0f, pulled = 0.0f;
    run(0.0f, still);
    float rest = run(2.0f, pulled);
    EXPECT_NEAR(still, 20.5f, 0.01f);  // without reeling the box stays where it is
    EXPECT_NEAR(rest, 8.0f, 0.05f);    // 6 s at 2 units/s
    // The rope, 8 units long now, has dragged the box (centre 0.5 behind the pin) to the post.
    EXPECT_LT(pulled, 8.6f);
    EXPECT_GT(pulled, 6.0f);
}

TEST(Rope, TearSplitsTheRopeIntoTwoPiecesThatBothFall) {
    Solver solver;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(-5.0f, 0.0f, 0.0f), glm::vec3(5.0f, 0.0f, 0.0f), 50, 3);
    RopeSim rope;
    ASSERT_TRUE(rope.LoadBlueprint(solver, bp));
    int count = static_cast<int>(rope.Elements().size());
    int active = rope.ActiveParticleCount();
    int middle = count / 2;
    ASSERT_TRUE(rope.Tear(middle));
    rope.RebuildConstraintsFromElements();
    EXPECT_EQ(rope.PooledParticleCount(), 2);
    EXPECT_EQ(rope.ActiveParticleCount(), active + 1);
    EXPECT_EQ(static_cast<int>(rope.Elements().size()), count);
    EXPECT_NE(rope.Elements()[middle - 1].particle2, rope.Elements()[middle].particle1);
    // The active table still follows the rope: piece one, then piece two.
    EXPECT_EQ(rope.SolverIndices()[middle], rope.Elements()[middle - 1].particle2);
    EXPECT_EQ(rope.SolverIndices()[middle + 1], rope.Elements()[middle].particle1);

    for (int s = 0; s < 50; ++s) solver.Step(kDt, 8);
    // Both pieces fall freely (nothing holds them) and separately: no link between them.
    for (int k = 0; k < rope.ActiveParticleCount(); ++k) EXPECT_LT(rope.GetParticlePosition(k).y, -4.0f);
    EXPECT_LT(LargestLinkStretch(solver, rope), 1.01f);

    // Pinned at both ends, the two halves fall apart and hang from their pins.
    Solver hung;
    hung.parameters.damping = 0.5f;
    RopeSim rope2;
    rope2.LoadBlueprint(hung, bp);
    rope2.AddPinBatch(TwoPins(rope2.SolverIndices()[0], test::AddPinPoint(hung, glm::vec3(-5, 0, 0)), glm::vec3(0.0f),
                              rope2.SolverIndices()[49], test::AddPinPoint(hung, glm::vec3(5, 0, 0)), glm::vec3(0.0f)));
    for (int s = 0; s < 50; ++s) hung.Step(kDt, 8);
    ASSERT_TRUE(rope2.Tear(24));
    rope2.RebuildConstraintsFromElements();
    int endA = rope2.Elements()[23].particle2, endB = rope2.Elements()[24].particle1;
    for (int s = 0; s < 400; ++s) hung.Step(kDt, 8);
    EXPECT_LT(hung.particles.positions[endA].y, -4.0f);
    EXPECT_LT(hung.particles.positions[endB].y, -4.0f);
    EXPECT_LT(hung.particles.positions[endA].x, -4.0f);
    EXPECT_GT(hung.particles.positions[endB].x, 4.0f);
}

TEST(Rope, TearIsRefusedWhenThePoolIsEmpty) {
    Solver solver;
    int reports = 0;
    solver.log = [&reports](const std::string&) { ++reports; };
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(5.0f, 0.0f, 0.0f), 20, 0);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    EXPECT_FALSE(rope.Tear(9));
    EXPECT_EQ(rope.ActiveParticleCount(), 20);
    EXPECT_EQ(solver.FaultCount(Fault::PoolEmpty), 1);
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(rope.Tear(-1));
    EXPECT_FALSE(rope.Tear(19));
}

TEST(Rope, ShorteningAtCursorZeroKeepsTheFarEnd) {
    Solver solver;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(10.0f, 0.0f, 0.0f), 50, 10);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    int first = rope.SolverIndices()[0];
    int last = rope.SolverIndices()[rope.ActiveParticleCount() - 1];
    glm::vec3 farEnd = solver.particles.positions[last];
    RopeLengthCursor cursor(rope);
    cursor.cursorMu = 0.0f;
    ASSERT_TRUE(cursor.ChangeLength(7.5f));
    EXPECT_NEAR(rope.RestLength(), 7.5f, 1e-4f);
    EXPECT_EQ(rope.SolverIndices()[0], first);
    EXPECT_EQ(rope.SolverIndices()[rope.ActiveParticleCount() - 1], last);
    EXPECT_EQ(solver.particles.positions[last], farEnd);
    EXPECT_LT(rope.ActiveParticleCount(), 50);
    EXPECT_EQ(rope.ActiveParticleCount() + rope.PooledParticleCount(), 60);

    // Lengthening again takes particles from the pool and still leaves the far end alone.
    ASSERT_TRUE(cursor.ChangeLength(11.0f));
    EXPECT_NEAR(rope.RestLength(), 11.0f, 1e-4f);
    EXPECT_EQ(solver.particles.positions[last], farEnd);
    EXPECT_GT(rope.ActiveParticleCount(), 50);
    // Past the pool, the length change is refused at what the pool allows.
    EXPECT_FALSE(cursor.ChangeLength(100.0f));
    EXPECT_EQ(rope.PooledParticleCount(), 0);
    for (int s = 0; s < 10; ++s) solver.Step(kDt, 8);
    EXPECT_TRUE(test::AllFinite(solver));
}

TEST(Rope, StitchHoldsTwoActorsParticlesTogether) {
    Solver solver;
    RopeBlueprint bp1, bp2;
    test::MakeStraightRope(bp1, glm::vec3(0.0f), glm::vec3(3.0f, 0.0f, 0.0f), 20);
    test::MakeStraightRope(bp2, glm::vec3(3.0f, 0.0f, 0.0f), glm::vec3(3.0f, 0.0f, 3.0f), 20);
    RopeSim a, b;
    a.LoadBlueprint(solver, bp1);
    b.LoadBlueprint(solver, bp2);
    PinBatch pin;
    pin.AddConstraint(a.SolverIndices()[0], test::AddPinPoint(solver, glm::vec3(0.0f)), glm::vec3(0.0f),
                      glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
    pin.activeConstraintCount = 1;
    a.AddPinBatch(pin);
    StitchPairs stitcher;
    stitcher.actor1 = &a;
    stitcher.actor2 = &b;
    stitcher.AddStitch(a.ActiveParticleCount() - 1, 0);
    ASSERT_TRUE(stitcher.PushDataToSolver());
    for (int s = 0; s < 200; ++s) solver.Step(kDt, 8);
    glm::vec3 pa = a.GetParticlePosition(a.ActiveParticleCount() - 1);
    glm::vec3 pb = b.GetParticlePosition(0);
    EXPECT_LT(glm::length(pa - pb), 0.01f);
    // The second rope hangs from the first instead of falling away.
    EXPECT_GT(b.GetParticlePosition(b.ActiveParticleCount() - 1).y, -7.0f);
}

}  // namespace
}  // namespace particles

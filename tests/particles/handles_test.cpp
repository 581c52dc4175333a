// Handles and checked invariants: an actor id, stitch batch or attachment id kept after its removal
// names nothing, even once its slot has a new owner. In checked builds (Debug, sanitizer) using
// one stops the program with a message; unchecked, the call is reported and changes nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "particle_test_support.h"
#include "particles/check.h"

namespace particles {
namespace {

// A slot's former owner's id, the slot's new owner, and what a stale call must leave alone.
struct StaleCase {
    const char* name;
    std::function<void(Solver&, int&, int&)> addRemoveAdd;  // old id, new id (same slot)
    std::function<void(Solver&, int)> useStale;
    std::function<bool(Solver&, int)> newOwnerIntact;
};

const StaleCase kCases[] = {
    {"actor",
     [](Solver& s, int& old, int& now) {
         old = s.AddActor(ActorKind::Rope, nullptr);
         s.Constraints(old).distanceCompliance = 1.0f;
         s.RemoveActor(old);
         now = s.AddActor(ActorKind::Cloth, nullptr);
         s.Constraints(now).distanceCompliance = 2.0f;
     },
     [](Solver& s, int old) { s.RemoveActor(old); },
     [](Solver& s, int now) {
         return s.GetActorKind(now) == ActorKind::Cloth && s.Constraints(now).distanceCompliance == 2.0f;
     }},
    {"actor constraints",
     [](Solver& s, int& old, int& now) {
         old = s.AddActor(ActorKind::Rope, nullptr);
         s.RemoveActor(old);
         now = s.AddActor(ActorKind::Rope, nullptr);
         s.Constraints(now).distanceCompliance = 2.0f;
     },
     [](Solver& s, int old) { s.Constraints(old).distanceCompliance = 5.0f; },
     [](Solver& s, int now) { return s.Constraints(now).distanceCompliance == 2.0f; }},
    {"stitch batch",
     [](Solver& s, int& old, int& now) {
         s.AllocateParticle();
         s.AllocateParticle();
         old = s.AddStitchBatch();
         s.RemoveStitchBatch(old);
         now = s.AddStitchBatch();
         s.SetStitches(now, {StitchConstraint{0, 1}}, 0.5f);
     },
     [](Solver& s, int old) { s.RemoveStitchBatch(old); },
     [](Solver& s, int now) {
         // The new batch still takes stitches: it was not cleared or freed by the stale call.
         int before = s.FaultCount(Fault::InvalidIndex);
         s.SetStitches(now, {StitchConstraint{0, 1}}, 0.5f);
         return s.FaultCount(Fault::InvalidIndex) == before;
     }},
    {"attachment",
     [](Solver& s, int& old, int& now) {
         old = s.AddAttachment(Attachment{});
         s.RemoveAttachment(old);
         Attachment a;
         a.target.position = glm::vec3(1.0f, 2.0f, 3.0f);
         now = s.AddAttachment(a);
     },
     [](Solver& s, int old) { s.GetAttachment(old).target.position = glm::vec3(9.0f); },
     [](Solver& s, int now) { return s.GetAttachment(now).target.position == glm::vec3(1.0f, 2.0f, 3.0f); }},
    {"attachment removal",
     [](Solver& s, int& old, int& now) {
         old = s.AddAttachment(Attachment{});
         s.RemoveAttachment(old);
         now = s.AddAttachment(Attachment{});
     },
     [](Solver& s, int old) { s.RemoveAttachment(old); },
     [](Solver& s, int now) { return s.GetAttachment(now).enabled; }},
};

TEST(Handles, AStaleIdIsCaughtAndNeverReachesTheSlotsNewOwner) {
    for (const StaleCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Solver solver;
        int old = -1, now = -1;
        c.addRemoveAdd(solver, old, now);
        ASSERT_NE(old, now) << "the slot's new owner must get a new id";
        EXPECT_EQ(handle::Slot(old), handle::Slot(now)) << "the case must reuse the slot";
#if PARTICLES_CHECKS
        EXPECT_DEATH(c.useStale(solver, old), "stale or unknown");
#else
        int before = solver.FaultCount(Fault::InvalidIndex);
        c.useStale(solver, old);
        EXPECT_EQ(solver.FaultCount(Fault::InvalidIndex), before + 1) << "the stale call must be reported";
#endif
        EXPECT_TRUE(c.newOwnerIntact(solver, now));
    }
}

TEST(Handles, StaleActorIdsNameNoActor) {
    Solver solver;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), 10, 5);
    int old;
    {
        RopeSim rope;
        rope.LoadBlueprint(solver, bp);
        old = rope.ActorId();
    }
    RopeSim again;
    again.LoadBlueprint(solver, bp);
    EXPECT_NE(again.ActorId(), old);
    EXPECT_EQ(solver.GetActor(old), nullptr);
    EXPECT_EQ(solver.GetActorKind(old), ActorKind::None);
    EXPECT_EQ(solver.GetActor(again.ActorId()), &again);
    for (int i : again.SolverIndices()) EXPECT_EQ(solver.particles.actorIds[i], again.ActorId());
}

#if PARTICLES_CHECKS
TEST(Checks, ARopesLinksChangedBehindTheSolversBackStopTheStep) {
    // The chain runs are found when the links change; links edited without linksChanged would be
    // solved in the old order, which the checked step refuses.
    Solver solver;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(2.0f, 0.0f, 0.0f), 10, 0);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    solver.Step(test::kDt, 4);
    std::vector<DistanceConstraint>& links = rope.Constraints().distances;
    std::swap(links.front(), links.back());
    EXPECT_DEATH(solver.Step(test::kDt, 4), "linksChanged");
    rope.Constraints().linksChanged = true;
    solver.Step(test::kDt, 4);
}

TEST(Checks, AColliderOutOfRangeStopsTheProgram) {
    Solver solver;
    EXPECT_DEATH(solver.GetCollider(3), "out of range");
}
#endif

}  // namespace
}  // namespace particles

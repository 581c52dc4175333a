/*
 * Runs ropes in a live scene and checks how they load, tear, change length and pull on rigid
 * bodies. Most tests load the same solver scene, add a rope from code, perhaps pin its ends to
 * colliders, and step frames before comparing positions. Loading happens when a rope that has a
 * blueprint comes under a solver, and after that its particles live in solver slots and solver
 * space while the component calls speak world space. Edits to a rope's elements are followed by a
 * rebuild of its constraints.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "scene_support.h"

namespace {

using engine::Quat;
using engine::Vec3;
using namespace particles_engine_test;

TEST(RopeScene, ShorteningTheRopeDragsTheBoxAndOnlyThen) {
    struct Case {
        float reelSpeed;   // units of rest length per second
        float minX, maxX;  // where the box's centre ends after 6 s
    };
    // 6 s at 2 units/s leaves 8 units of rope: the box (its centre 0.5 behind the pin) comes to x ~ 8.5.
    const Case cases[] = {{0.0f, 20.45f, 20.55f}, {2.0f, 6.0f, 9.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reelSpeed);
        testing_support::TestEngine e;
        engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
        engine::ParticleSolver& solver = SolverOf(s);
        engine::ParticleCollider& post = AddPinPoint(s, Vec3(0, 0.05f, 0));

        engine::GameObject& boxObject = s.CreateObject("Box");
        boxObject.transform().SetPosition(Vec3(20.5f, 0.5f, 0));
        boxObject.AddComponent<engine::BoxCollider>();
        auto& body = boxObject.AddComponent<engine::Rigidbody>();
        body.mass = 1;
        // Free to rotate: pulled low along the ground, the box slides and stays upright.
        auto& boxCollider = boxObject.AddComponent<engine::ParticleCollider>();
        boxCollider.filter = particles::MakeFilter(0xFFFE, 0x0002);  // the rope (category 0) passes through
        boxObject.AddComponent<engine::ParticleBodyCoupling>();

        engine::RopeActor& rope = AddRope(s, solver, Vec3(0, 0.05f, 0), Vec3(20, 0.05f, 0), 5, 100);
        // 20 units at 5 particles per unit; the 100 pooled ones are not active yet.
        ASSERT_EQ(rope.activeParticleCount(), 100);
        // The offset is in the box's space: centre (20.5, 0.5) plus (-0.5, -0.45) is (20, 0.05),
        // exactly the rope's end, so the pin starts without a jerk.
        PinEnds(rope, post, Vec3(0), &boxCollider, Vec3(-0.5f, -0.45f, 0));
        ASSERT_EQ(rope.pinBatchCount(), 1);
        auto& cursor = rope.gameObject().AddComponent<engine::RopeCursor>();
        // Length is changed at the start of the rope, by the post, so the particle pinned to the
        // box is kept.
        cursor.cursorMu = 0;

        const float dt = 1.0f / 60.0f;
        for (int frame = 0; frame < 360; ++frame) {
            // Each frame takes 2/60, about 0.033, off the current rest length. The floor of 4 is
            // not reached, as six seconds end at 8.
            if (c.reelSpeed > 0) cursor.ChangeLength(std::max(rope.restLength() - c.reelSpeed * dt, 4.0f));
            e.Run(1);
        }
        const float x = boxObject.transform().position().x;
        EXPECT_GT(x, c.minX);
        EXPECT_LT(x, c.maxX);
        EXPECT_NEAR(rope.restLength(), 20.0f - c.reelSpeed * 6.0f, 0.1f);
        // The pinned ends are where the pins hold them.
        EXPECT_NEAR(glm::length(rope.GetParticlePosition(0) - Vec3(0, 0.05f, 0)), 0.0f, 0.02f);
        // The count is read again because reeling in removes particles, and the last index moves
        // with it.
        const Vec3 end = rope.GetParticlePosition(rope.activeParticleCount() - 1);
        EXPECT_NEAR(end.x, x - 0.5f, 0.05f);
    }
}

TEST(RopeScene, ParentingUnderTheSolverLoadsAtOnceWhereTheActorStands) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
    engine::ParticleSolver& solver = SolverOf(s);
    // The solver's space is turned and moved: particles are stored in it, the API speaks world space.
    solver.transform().SetPosition(Vec3(1, 2, 3));
    solver.transform().SetEulerAngles(Vec3(0, 90, 0));
    auto& recorder = s.CreateObject("Recorder").AddComponent<Recorder>();

    engine::GameObject& o = s.CreateObject("Rope");
    o.transform().SetPosition(Vec3(5, 1, 0));
    auto& rope = o.AddComponent<engine::RopeActor>();
    // Subscribed before the blueprint is set, so that a load coming too early would be counted.
    rope.OnBlueprintLoaded.Subscribe(engine::Listener<engine::ParticleActor*>::Bind(&recorder, &Recorder::OnLoaded));
    // 2 units at 5 per unit give 10 active particles, plus 3 in the pool.
    rope.SetBlueprint(StraightRope(Vec3(0), Vec3(2, 0, 0), 5, 3));
    EXPECT_FALSE(rope.isLoaded());  // no solver above it yet
    EXPECT_EQ(recorder.loads, 0);

    // Passing true keeps the world position, so the rope must load with its first particle at (5,
    // 1, 0) and not be moved by the solver's transform.
    o.transform().SetParent(&solver.transform(), true);
    ASSERT_TRUE(rope.isLoaded());
    EXPECT_EQ(rope.solver(), &solver);
    EXPECT_EQ(recorder.loads, 1);
    EXPECT_EQ(rope.activeParticleCount(), 10);
    // Pooled particles hold solver slots too: 10 + 3. Only the first activeParticleCount entries
    // are in use.
    ASSERT_EQ(rope.solverIndices().size(), 13u);

    const int first = rope.solverIndices()[0];
    const int last = rope.solverIndices()[9];
    EXPECT_NEAR(glm::length(rope.GetParticlePosition(0) - Vec3(5, 1, 0)), 0, 1e-4f);
    EXPECT_NEAR(glm::length(solver.GetPosition(last) - Vec3(7, 1, 0)), 0, 1e-4f);
    // In solver space the same particle is elsewhere (the space is rotated and moved).
    EXPECT_GT(glm::length(solver.solver().particles.positions[first] - Vec3(5, 1, 0)), 1.0f);
    // The map from solver slot back to actor and index has to agree with solverIndices.
    EXPECT_EQ(solver.particleToActor(first).actor, &rope);
    EXPECT_EQ(solver.particleToActor(last).indexInActor, 9);

    // Velocities are world vectors too.
    solver.SetVelocity(first, Vec3(1, 0, 0));
    EXPECT_NEAR(glm::length(solver.GetVelocity(first) - Vec3(1, 0, 0)), 0, 1e-5f);
    // A quarter turn about y takes (1, 0, 0) onto the z axis, and two unit vectors at right angles
    // are sqrt(2) apart.
    EXPECT_NEAR(glm::length(solver.solver().particles.velocities[first] - Vec3(1, 0, 0)), std::sqrt(2.0f), 1e-4f);

    e.Run(5);
    EXPECT_EQ(recorder.loads, 1);  // one load, not one per frame
}

TEST(RopeScene, TearSplitsTheRopeIntoTwoFallingPiecesAndIsRefusedWithoutPool) {
    struct Case {
        int pooled;
        bool torn;
    };
    // A tear needs a spare particle to double the one at the cut, so an empty pool means refusal.
    const Case cases[] = {{4, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pooled);
        testing_support::TestEngine e;
        engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
        engine::ParticleSolver& solver = SolverOf(s);
        engine::ParticleCollider& left = AddPinPoint(s, Vec3(-5, 10, 0), "Left");
        engine::ParticleCollider& right = AddPinPoint(s, Vec3(5, 10, 0), "Right");
        engine::RopeActor& rope = AddRope(s, solver, Vec3(-5, 10, 0), Vec3(5, 10, 0), 3, c.pooled);
        PinEnds(rope, left, Vec3(0), &right, Vec3(0));
        e.RunFor(1.0);
        const int active = rope.activeParticleCount();
        const int elements = static_cast<int>(rope.elements().size());

        engine::Log::Clear();
        // 10 units at 3 per unit are 30 particles and 29 elements, so the cut is at element 14.
        const bool torn = rope.Tear(elements / 2);
        EXPECT_EQ(torn, c.torn);
        // The pins go before the rebuild: left in place, they would hold both outer ends up and
        // the pieces would not fall.
        rope.ClearPinBatches();
        rope.DeactivateAllPins();
        rope.RebuildConstraintsFromElements();
        if (!c.torn) {
            EXPECT_EQ(LogLinesContaining("particle pool empty"), 1u);
            EXPECT_EQ(rope.activeParticleCount(), active);
            continue;
        }
        EXPECT_EQ(rope.activeParticleCount(), active + 1);
        EXPECT_EQ(rope.pinBatchCount(), 0);
        // The two pieces share no particle at the tear.
        const auto& els = rope.elements();
        // Before the cut, neighbouring elements share a particle; different ones here show that
        // the link is broken.
        EXPECT_NE(els[elements / 2 - 1].particle2, els[elements / 2].particle1);
        const float heightBefore = rope.GetParticlePosition(0).y;
        e.RunFor(0.5);
        // Both pieces fall freely: 0.5 s of fall is about 1.2 units.
        EXPECT_LT(rope.GetParticlePosition(0).y, heightBefore - 0.8f);
        EXPECT_LT(rope.GetParticlePosition(rope.activeParticleCount() - 1).y, heightBefore - 0.8f);
    }
}

TEST(RopeScene, CursorPaysOutAndReelsInAtTheStartKeepingTheFarEnd) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
    engine::RopeActor& rope = AddRope(s, SolverOf(s), Vec3(0, 0.05f, 0), Vec3(10, 0.05f, 0), 5, 20);
    auto& cursor = rope.gameObject().AddComponent<engine::RopeCursor>();
    // Remembered as a solver slot, since the index of the last particle in the rope changes with
    // its length.
    const int farEnd = rope.solverIndices()[rope.activeParticleCount() - 1];
    struct Step {
        float length;
        bool ok;
        float expected;
    };
    // 50 + 20 particles about 0.204 apart: the longest rope the pool allows is 69 x 0.204 = 14.08.
    const Step steps[] = {{7.5f, true, 7.5f}, {12.0f, true, 12.0f}, {30.0f, false, 14.08f}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.length);
        EXPECT_EQ(cursor.ChangeLength(st.length), st.ok);
        // The tolerance is a little more than one particle spacing.
        EXPECT_NEAR(rope.restLength(), st.expected, 0.25f);
        EXPECT_EQ(rope.solverIndices()[rope.activeParticleCount() - 1], farEnd);
    }
}

TEST(RopeScene, SolverWithoutUpdaterIsNotStepped) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(R"({"objects": [
        {"id": "solver", "name": "Solver", "components": [{"type": "ParticleSolver"}]},
        {"name": "Updater", "components": [{"type": "SolverUpdater", "solvers": [{"ref": "solver"}]}]}
    ]})"));
    engine::ParticleSolver& solver = SolverOf(s);
    engine::RopeActor& rope = AddRope(s, solver, Vec3(0, 5, 0), Vec3(1, 5, 0), 5, 0);
    auto* updater = s.Find("Updater")->GetComponent<engine::SolverUpdater>();
    struct Phase {
        bool updaterEnabled;
        bool falls;
    };
    // The disabled phase comes first, while the rope is still at its start height; then the same
    // rope must begin to fall.
    for (const Phase& p : {Phase{false, false}, Phase{true, true}}) {
        updater->SetEnabled(p.updaterEnabled);
        const float y = rope.GetParticlePosition(0).y;
        e.RunFor(0.2);
        // 0.2 s of fall is about 0.2 units, twice the 0.1 that counts as falling.
        EXPECT_EQ(rope.GetParticlePosition(0).y < y - 0.1f, p.falls);
    }
}

}  // namespace

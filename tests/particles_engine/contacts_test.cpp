/*
 * Checks how a running solver links particles to colliders: who is named in its contact reports,
 * and whether a collider takes part only while its component is enabled. Contacts carry bare
 * solver numbers, which ColliderAt and particleToActor turn back into scene objects. Both tests
 * read results only after the engine has run, since contacts and positions change only then.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "scene_support.h"

namespace {

using engine::Vec3;
using namespace particles_engine_test;

// The ground's top face is at -0.5 + 0.5 = 0. The ball, 50 units away, is a second collider that
// must not appear in any contact of the last report.
TEST(SolverContacts, AParticleOnTheGroundIsReportedWithItsActorAndCollider) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(R"({"objects": [
        {"id": "solver", "name": "Solver", "components": [
            {"type": "ParticleSolver"}, {"type": "SolverUpdater", "solvers": [{"ref": "solver"}]}]},
        {"name": "Ground", "transform": {"position": [0, -0.5, 0]}, "components": [
            {"type": "BoxCollider", "size": [200, 1, 200]}, {"type": "ParticleCollider"}]},
        {"name": "Ball", "transform": {"position": [50, 5, 0]}, "components": [
            {"type": "SphereCollider", "radius": 1}, {"type": "ParticleCollider"}]}
    ]})"));
    engine::ParticleSolver& solver = SolverOf(s);
    auto& recorder = s.CreateObject("Recorder").AddComponent<Recorder>();
    solver.OnCollision.Subscribe(
        engine::Listener<engine::ParticleSolver*, const std::vector<particles::SolverContact>*>::Bind(
            &recorder, &Recorder::OnContacts));
    // A short rope standing on end: only its lowest particle touches the ground.
    engine::RopeActor& rope = AddRope(s, solver, Vec3(0, 0.05f, 0), Vec3(0, 2.05f, 0), 5, 0);
    // Floats 4 units up in the same solver, so naming the right owner means telling two actors
    // apart.
    engine::RopeActor& other = AddRope(s, solver, Vec3(3, 4, 0), Vec3(4, 4, 0), 5, 0, "Other");
    ASSERT_TRUE(other.isLoaded());
    e.Run(3);
    ASSERT_GT(recorder.reports, 0);

    const engine::ParticleCollider* ground = s.Find("Ground")->GetComponent<engine::ParticleCollider>();
    int touching = 0;
    for (const particles::SolverContact& c : recorder.lastContacts) {
        EXPECT_NE(solver.ColliderAt(c.collider), s.Find("Ball")->GetComponent<engine::ParticleCollider>());
        // Reports can include pairs that are near but not touching; these are left out of the
        // ownership checks.
        if (c.distance >= 0.01f) continue;
        ++touching;
        EXPECT_EQ(solver.ColliderAt(c.collider), ground);
        const engine::ParticleInActor owner = solver.particleToActor(c.particle);
        EXPECT_EQ(owner.actor, &rope);
        // Stops the test before a negative index is used on the next line.
        ASSERT_GE(owner.indexInActor, 0);
        EXPECT_EQ(rope.solverIndices()[owner.indexInActor], c.particle);
        EXPECT_LT(rope.GetParticlePosition(owner.indexInActor).y, 0.1f);
    }
    // Without this, a report with no touching contact would skip the checks in the loop and still
    // pass.
    EXPECT_GE(touching, 1);
    // Numbers that match no particle or collider must give null.
    EXPECT_EQ(solver.particleToActor(-1).actor, nullptr);
    EXPECT_EQ(solver.ColliderAt(12345), nullptr);
}

// The order of the phases matters: the ground is first removed and then brought back, so the
// second phase shows that a collider can return.
TEST(SolverContacts, CollidersComeAndGoWithTheirComponents) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
    engine::ParticleSolver& solver = SolverOf(s);
    engine::RopeActor& rope = AddRope(s, solver, Vec3(0, 1, 0), Vec3(2, 1, 0), 5, 0);
    auto* ground = s.Find("Ground")->GetComponent<engine::ParticleCollider>();
    struct Phase {
        bool groundEnabled;
        bool restsOnGround;
    };
    // Switched off, the ground lets the rope through; switched on again it holds the next rope.
    for (const Phase& p : {Phase{false, false}, Phase{true, true}}) {
        SCOPED_TRACE(p.groundEnabled);
        ground->SetEnabled(p.groundEnabled);
        // Clears the speed left from the previous fall, so that each phase starts from rest.
        for (int i = 0; i < rope.activeParticleCount(); ++i) solver.SetVelocity(rope.solverIndices()[i], Vec3(0));
        rope.Reload();  // back at the blueprint's place above the ground
        // In 1.5 s a free fall at 9.81 covers about 11 units, far past the -2 limit, while a held
        // rope stays near y = 0.05.
        e.RunFor(1.5);
        const float y = rope.GetParticlePosition(0).y;
        if (p.restsOnGround)
            EXPECT_NEAR(y, 0.05f, 0.03f);
        else
            EXPECT_LT(y, -2.0f);
    }
}

}  // namespace

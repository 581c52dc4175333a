/*
 * Puts the particle components into broken situations and checks that they carry on and report the
 * trouble once instead of every frame. The first group removes or withholds something an actor
 * depends on, such as a collider, a solver or a blueprint, then runs frames and counts log lines.
 * The second group feeds scene JSON to the loader and checks which fields are taken over and which
 * are refused by name. Where a test clears the log just before the fault, its counts cover only
 * what the fault caused.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "scene_support.h"

namespace {

using engine::Vec3;
using namespace particles_engine_test;

TEST(ParticleRobustness, DestroyingAPinnedColliderLetsTheRopeFallWithOneLogLine) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
    engine::ParticleCollider& post = AddPinPoint(s, Vec3(0, 5, 0));
    engine::RopeActor& rope = AddRope(s, SolverOf(s), Vec3(0, 5, 0), Vec3(2, 5, 0), 5, 0);
    // Only the first end is pinned; the null collider leaves the other end free to swing.
    PinEnds(rope, post, Vec3(0), nullptr, Vec3(0));
    e.RunFor(0.5);
    EXPECT_NEAR(rope.GetParticlePosition(0).y, 5.0f, 0.01f);
    // Cleared here so that the total of warnings and errors below counts nothing from the set-up.
    engine::Log::Clear();
    s.Destroy(post.gameObject());
    e.RunFor(1.0);
    // One second of free fall is about 4.9 units, so a released end starting at y = 5 is well
    // below 3.
    EXPECT_LT(rope.GetParticlePosition(0).y, 3.0f);
    EXPECT_EQ(LogLinesContaining("pin to a removed collider"), 1u);
    // Together with the line above this proves that the pin message is the only complaint,
    // although the solver ran for a whole second.
    EXPECT_EQ(engine::Log::Count(engine::LogLevel::Warning) + engine::Log::Count(engine::LogLevel::Error), 1u);
}

TEST(ParticleRobustness, PinsToAGoneColliderAreLeftOutWithOneLogLine) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
    engine::RopeActor& rope = AddRope(s, SolverOf(s), Vec3(0, 5, 0), Vec3(2, 5, 0), 5, 0);
    engine::PinConstraintBatch batch;
    // Pins name particles by their slot in the solver, not by their index in the rope, hence the
    // lookup through solverIndices.
    batch.AddConstraint(rope.solverIndices()[0], nullptr, Vec3(0), engine::Quat(1, 0, 0, 0), 0, 0, 1e30f);
    batch.AddConstraint(rope.solverIndices()[1], nullptr, Vec3(0), engine::Quat(1, 0, 0, 0), 0, 0, 1e30f);
    // The number of constraints in use is a separate field and is set by hand to match the two
    // added.
    batch.activeConstraintCount = 2;
    engine::Log::Clear();
    rope.AddPinBatch(batch);
    // Added a second time on purpose: four dead pins over three frames must still give a single
    // log line.
    rope.AddPinBatch(batch);
    e.Run(3);
    EXPECT_EQ(LogLinesContaining("ParticleCollider that is gone"), 1u);
}

TEST(ParticleRobustness, DestroyingTheSolverUnloadsItsActorsWithOneLogLine) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
    engine::ParticleSolver& solver = SolverOf(s);
    engine::RopeActor& rope = AddRope(s, solver, Vec3(0, 5, 0), Vec3(2, 5, 0), 5, 2);
    rope.gameObject().AddComponent<engine::RopeExtrudedRenderer>();
    // The cursor, the tube and the stitcher are attached while the solver is alive, so that each
    // one holds on to the rope when the solver goes.
    auto& cursor = rope.gameObject().AddComponent<engine::RopeCursor>();
    auto& stitcher = s.CreateObject("Stitcher").AddComponent<engine::ParticleStitcher>();
    // Both sides of the stitcher are the same rope, joining its particles 0 and 1, so one
    // destroyed solver hits both actors at once.
    stitcher.actor1 = &rope;
    stitcher.actor2 = &rope;
    stitcher.AddStitch(0, 1);
    ASSERT_TRUE(stitcher.PushDataToSolver());
    e.Run(2);
    engine::Log::Clear();
    s.Destroy(solver);
    e.Run(2);
    EXPECT_FALSE(rope.isLoaded());
    EXPECT_FALSE(stitcher.isPushed());
    // The slots belonged to the destroyed solver, so the rope must not keep any of them; code that
    // indexes this list has to check isLoaded first.
    EXPECT_TRUE(rope.solverIndices().empty());
    EXPECT_EQ(LogLinesContaining("ParticleSolver was destroyed"), 1u);
    // Everything the game calls on the orphaned rope is refused quietly.
    EXPECT_FALSE(rope.Tear(1));
    EXPECT_FALSE(cursor.ChangeLength(1));
    rope.AddForce(Vec3(0, 1, 0), particles::ActorForceMode::Force);
    // Without a solver there is no particle to read, and the call falls back to the position of
    // the rope's own object.
    EXPECT_EQ(rope.GetParticlePosition(0), rope.transform().position());
    // Runs on after the refused calls, to show that none of them left work behind that a later
    // frame would trip over.
    e.Run(2);
    // The tube renderer empties its mesh, so no frozen rope stays on screen.
    EXPECT_TRUE(engine::ActorMaterial(rope.gameObject()).mesh().positions.empty());
}

TEST(ParticleRobustness, AnActorWithoutBlueprintUnderASolverLogsOnce) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
    engine::GameObject& o = s.CreateObject("Empty rope");
    auto& rope = o.AddComponent<engine::RopeActor>();
    engine::Log::Clear();
    // Parenting under a solver tries to load the actor at once, so the three rounds and the final
    // parenting make four failed attempts for one log line.
    for (int i = 0; i < 3; ++i) {
        o.transform().SetParent(&SolverOf(s).transform(), true);
        o.transform().SetParent(nullptr, true);
    }
    // Left under the solver this time, so that the frames below run with an actor that cannot
    // load.
    o.transform().SetParent(&SolverOf(s).transform(), true);
    e.Run(3);
    EXPECT_FALSE(rope.isLoaded());
    EXPECT_EQ(LogLinesContaining("\"Empty rope\": has no blueprint"), 1u);
}

// A solver object that comes first in the file is enabled before its soft body wakes: the body's
// sphere is made when the solver asks for it, with no warning.
TEST(ParticleContent, ASoftBodyWhoseSolverWakesFirstLoadsWithoutAWarning) {
    testing_support::TestEngine e;
    nlohmann::json doc = nlohmann::json::parse(kSolverOverGround);
    // Appended at the end of the list, which puts the body after the solver.
    doc["objects"].push_back(nlohmann::json::parse(
        R"({"name": "Body", "parent": "solver", "transform": {"position": [0, 3, 0]}, "components": [{"type": "SoftbodyActor"}]})"));
    engine::Scene& s = e.Load(doc);
    EXPECT_TRUE(s.Find("Body")->GetComponent<engine::ParticleActor>()->isLoaded());
    EXPECT_EQ(LogLinesContaining("has no blueprint"), 0u);
}

// A bad actor field does not stop the scene from loading: the object exists, its actor stays
// unloaded, and one log line names the field. The sizes sit outside their limits: 65 rows is one
// over 64, and a path of 2000 units at 10 particles per unit asks for 20000 particles.
TEST(ParticleContent, BadFieldsNameTheSceneObjectAndField) {
    struct Case {
        const char* component;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"type": "ClothActor", "columns": 1})", "scene \"Fixture\", object \"Thing\": ClothActor.columns"},
        {R"({"type": "ClothActor", "groups": [{"name": "G", "c0": 0, "r0": 0, "c1": 40, "r1": 0}]})",
         "scene \"Fixture\", object \"Thing\": ClothActor.groups"},
        {R"({"type": "SoftbodyActor", "subdivisions": 9})",
         "scene \"Fixture\", object \"Thing\": SoftbodyActor.subdivisions"},
        // Sizes that would cost every frame (or all the memory) are refused, not built.
        {R"({"type": "ClothActor", "columns": 100000, "rows": 100000})", "ClothActor.columns must be 2 to 64"},
        {R"({"type": "ClothActor", "columns": 8, "rows": 65})", "ClothActor.rows must be 2 to 64"},
        {R"({"type": "RopeActor", "path": [[0, 0, 0], [0, 0, 2000]], "resolution": 10})",
         "RopeActor.resolution makes a rope of 20000 particles along its path, more than 1024"},
        {R"({"type": "RopeActor", "path": [[0, 0, 0], [1, 0, 0]], "pooledParticles": 2000000000})",
         "RopeActor.pooledParticles must be 0 to 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        testing_support::TestEngine e;
        nlohmann::json doc = nlohmann::json::parse(kSolverOverGround);
        // Parented under the solver, where a valid actor would load at once, so an unloaded one
        // below is due to the refused field.
        doc["objects"].push_back(
            {{"name", "Thing"}, {"parent", "solver"}, {"components", {nlohmann::json::parse(c.component)}}});
        engine::Scene& s = e.Load(doc);
        EXPECT_EQ(LogLinesContaining(c.expected), 1u);
        EXPECT_FALSE(s.Find("Thing")->GetComponent<engine::ParticleActor>()->isLoaded());
        // The refused component stays in the scene and must get through ordinary frames.
        e.Run(2);
    }
}

TEST(ParticleContent, SceneFilesSetTheParticleFields) {
    testing_support::TestEngine e;
    nlohmann::json doc = nlohmann::json::parse(kSolverOverGround);
    doc["objects"].push_back(nlohmann::json::parse(R"({"name": "Wall", "components": [
        {"type": "BoxCollider"}, {"type": "ParticleCollider", "filter": -65535, "friction": 0.2}]})"));
    doc["objects"].push_back(
        nlohmann::json::parse(R"({"id": "hook", "name": "Hook", "transform": {"position": [0, 3, 0]}})"));
    doc["objects"].push_back(nlohmann::json::parse(
        R"({"name": "Cloth", "parent": "solver", "transform": {"position": [0, 3, 0]}, "components": [
        {"type": "ClothActor", "columns": 4, "rows": 3, "spacing": 0.5,
         "groups": [{"name": "Edge", "c0": 0, "r0": 0, "c1": 3, "r1": 0}]},
        {"type": "ParticleAttachment", "particleGroup": "Edge", "target": {"ref": "hook"}}]})"));
    engine::Scene& s = e.Load(doc);
    // The file gives the filter as a signed number and the field keeps the same 32 bits unsigned:
    // 2^32 - 65535 = 0xFFFF0001.
    EXPECT_EQ(s.Find("Wall")->GetComponent<engine::ParticleCollider>()->filter, 0xFFFF0001u);
    auto* cloth = s.Find("Cloth")->GetComponent<engine::ClothActor>();
    ASSERT_TRUE(cloth->isLoaded());
    // 4 columns times 3 rows.
    EXPECT_EQ(cloth->activeParticleCount(), 12);
    ASSERT_NE(cloth->GetGroup("Edge"), nullptr);
    // The group spans columns 0 to 3 of row 0, both ends included, so it has 4 particles.
    EXPECT_EQ(cloth->GetGroup("Edge")->particleIndices.size(), 4u);
    float lowest = 3.0f;
    // The minimum over a second is kept because the cloth swings, and its height in the last frame
    // alone would depend on the phase.
    for (int frame = 0; frame < 60; ++frame) {
        e.Run(1);
        lowest = std::min(lowest, cloth->GetParticlePosition(11).y);
    }
    // The attached edge stays; the free row swings down below it.
    auto* attachment = s.Find("Cloth")->GetComponent<engine::ParticleAttachment>();
    EXPECT_TRUE(attachment->isBound());
    EXPECT_EQ(s.FindObjectsOfType<engine::ParticleAttachment>().size(), 1u);
    EXPECT_NEAR(cloth->GetParticlePosition(cloth->GetGroup("Edge")->particleIndices[0]).y, 3.0f, 0.01f);
    // Two rows of spacing 0.5 let the free edge hang up to about 1 below y = 3, so 2.3 is reached
    // only if the cloth really swings down.
    EXPECT_LT(lowest, 2.3f);
}

TEST(ParticleContent, AFilterBeyond32BitsIsRefused) {
    testing_support::TestEngine bad;
    nlohmann::json wrong = nlohmann::json::parse(kSolverOverGround);
    // Bit 40 does not fit a 32-bit filter. The LL suffix matters, because shifting a 32-bit int by
    // 40 is undefined.
    wrong["objects"][1]["components"][1]["filter"] = 1LL << 40;
    // Unlike a bad actor field, this fails the whole scene load, so the test calls the loader
    // directly to get its result and error text.
    EXPECT_FALSE(bad->LoadSceneFromJson("Bad", wrong));
    EXPECT_NE(bad->loadError().find("filter"), std::string::npos) << bad->loadError();
}

}  // namespace

/*
 * Runs cloth, stitched ropes, a soft body and a rod in a live engine scene and judges them by
 * where their particles end up. Every test loads the same ground scene, gets its actors under the
 * solver object, adds what holds them, and only then lets time run. Start positions are read
 * before the run because they are the reference afterwards. Particle numbers are local to an
 * actor; solverIndices() turns them into the solver's numbering, which pin batches need.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/graphics/mesh_renderer.h"
#include "scene_support.h"

namespace {

using engine::Vec3;
using namespace particles_engine_test;

// A 10 x 10 cloth, 0.1 apart, flat at y = 3 under the solver.
engine::ClothActor& AddCloth(engine::Scene& s, engine::ParticleSolver& solver) {
    engine::GameObject& o = s.CreateObject("Cloth");
    o.transform().SetPosition(Vec3(0, 3, 0));
    auto& cloth = o.AddComponent<engine::ClothActor>();
    cloth.columns = 10;
    cloth.rows = 10;
    cloth.spacing = 0.1f;
    // The range includes both ends: columns 4 to 5 by rows 4 to 5 make the 4 particles the test
    // below counts.
    cloth.groups.push_back({"Middle", 4, 4, 5, 5});
    // Size, spacing and groups are the input of Generate, so they have to be set before it.
    EXPECT_TRUE(cloth.Generate());
    o.AddComponent<engine::ActorMeshRenderer>();
    // The callers check isLoaded() only after this step, once the cloth sits under its solver.
    o.transform().SetParent(&solver.transform(), true);
    return cloth;
}

// Holds the two top corners in different ways, lets the cloth hang for 3 s, then releases only the
// attached corner, so the pin and the attachment are each shown to work.
TEST(ClothScene, ClothHeldByAPinAndAnAttachmentHangsAndDrawsItsTriangles) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
    engine::ParticleSolver& solver = SolverOf(s);
    engine::ClothActor& cloth = AddCloth(s, solver);
    ASSERT_TRUE(cloth.isLoaded());
    ASSERT_EQ(cloth.activeParticleCount(), 100);
    ASSERT_NE(cloth.GetGroup("Middle"), nullptr);
    EXPECT_EQ(cloth.GetGroup("Middle")->particleIndices.size(), 4u);

    // AddCloth adds only "Middle"; the corner groups A1 and A2 come with the cloth itself. The
    // first index of each is used as that corner's particle.
    const int left = cloth.GetGroup("A2")->particleIndices[0];
    const int right = cloth.GetGroup("A1")->particleIndices[0];
    const Vec3 leftAt = cloth.GetParticlePosition(left);
    const Vec3 rightAt = cloth.GetParticlePosition(right);
    // Top left corner pinned to a static collider at its place.
    engine::ParticleCollider& post = AddPinPoint(s, leftAt);
    engine::PinConstraintBatch batch;
    batch.AddConstraint(cloth.solverIndices()[left], &post, Vec3(0), engine::Quat(1, 0, 0, 0), 0, 0, 1e30f);
    // The count is set by hand and has to match the single constraint added above.
    batch.activeConstraintCount = 1;
    cloth.AddPinBatch(batch);
    // Top right corner held by an attachment to a target object.
    engine::GameObject& hook = s.CreateObject("Hook");
    // The hook sits 0.2 above the corner, yet the corner is later expected within 0.01 of rightAt.
    // The attachment must therefore keep the offset it had when bound, not pull the particle onto
    // the target.
    hook.transform().SetPosition(rightAt + Vec3(0, 0.2f, 0));
    auto& attachment = cloth.gameObject().AddComponent<engine::ParticleAttachment>();
    attachment.particleGroup = "A1";
    attachment.SetTarget(&hook);
    cloth.BuildTethers();
    EXPECT_TRUE(attachment.isBound());
    EXPECT_EQ(attachment.group(), cloth.blueprint()->GetGroup("A1"));

    e.RunFor(3.0);
    EXPECT_NEAR(glm::length(cloth.GetParticlePosition(left) - leftAt), 0, 0.01f);
    EXPECT_NEAR(glm::length(cloth.GetParticlePosition(right) - rightAt), 0, 0.01f);
    // Nine gaps of 0.1 put the bottom edge ideally at 3 - 0.9 = 2.1. The accepted band, 1.85 to
    // 2.25, leaves room for sag and some stretch.
    float lowest = 1e9f;
    for (int i = 0; i < cloth.activeParticleCount(); ++i) lowest = std::min(lowest, cloth.GetParticlePosition(i).y);
    // Hanging from its top edge, the 0.9-unit cloth reaches about 0.9 below it (tethers limit the stretch).
    EXPECT_LT(lowest, 3.0f - 0.75f);
    EXPECT_GT(lowest, 3.0f - 1.15f);

    const auto& mesh = engine::ActorMaterial(cloth.gameObject()).mesh();
    EXPECT_EQ(mesh.positions.size(), 100u);
    EXPECT_EQ(mesh.indices.size(), cloth.cloth().Triangles().size());
    // 10 particles a side give 9 x 9 = 81 squares, each two triangles of three indices: 486.
    EXPECT_EQ(mesh.indices.size(), 9u * 9u * 2u * 3u);
    // Mesh vertices keep the particle order, so a particle's index also finds its vertex.
    EXPECT_NEAR(glm::length(mesh.positions[static_cast<size_t>(left)] - leftAt), 0, 0.01f);

    // Switching the attachment off lets that corner fall.
    attachment.SetEnabled(false);
    // Tracks the lowest height over all frames, because the corner may have swung back up by the
    // last one.
    float swing = rightAt.y;
    for (int frame = 0; frame < 120; ++frame) {
        e.Run(1);
        swing = std::min(swing, cloth.GetParticlePosition(right).y);
    }
    EXPECT_LT(swing, rightAt.y - 0.5f);  // it swings down about the pinned corner
}

// The same two ropes run with and without the stitch. The second rope is held by nothing else, so
// the unstitched case proves that the stitch is what closes the gap.
TEST(ClothScene, AStitcherHoldsTwoActorsParticlesTogether) {
    struct Case {
        bool stitched;
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.stitched);
        testing_support::TestEngine e;
        engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
        engine::ParticleSolver& solver = SolverOf(s);
        engine::ParticleCollider& post = AddPinPoint(s, Vec3(0, 8, 0));
        engine::RopeActor& first = AddRope(s, solver, Vec3(0, 8, 0), Vec3(2, 8, 0), 5, 0, "First");
        engine::RopeActor& second = AddRope(s, solver, Vec3(2.2f, 8, 0), Vec3(4, 8, 0), 5, 0, "Second");
        PinEnds(first, post, Vec3(0), nullptr, Vec3(0));
        auto& stitcher = s.CreateObject("Stitcher").AddComponent<engine::ParticleStitcher>();
        stitcher.actor1 = &first;
        stitcher.actor2 = &second;
        if (c.stitched) {
            // Joins the last particle of the first rope to the first of the second, which start
            // 0.2 apart.
            stitcher.AddStitch(first.activeParticleCount() - 1, 0);
            EXPECT_TRUE(stitcher.PushDataToSolver());
        }
        e.RunFor(2.0);
        const float gap =
            glm::length(first.GetParticlePosition(first.activeParticleCount() - 1) - second.GetParticlePosition(0));
        if (c.stitched) {
            EXPECT_LT(gap, 0.05f);
            // The ropes are 2 and 1.8 long, so hanging straight from y = 8 they reach about 8 -
            // 3.8 = 4.2, above this limit.
            EXPECT_GT(second.GetParticlePosition(second.activeParticleCount() - 1).y, 3.0f);  // hangs, not fallen
        } else {
            EXPECT_GT(gap, 1.0f);
        }
    }
}

// One subdivision gives the counts of an icosahedron split once: 12 corners + 30 edge midpoints =
// 42 particles, and 20 x 4 = 80 triangles. The ball starts about 1 unit tall, so a height above
// 0.6 after landing allows some squash but no collapse.
TEST(SoftbodyScene, ARoundBodyFallsOntoTheGroundAndKeepsItsShape) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
    engine::GameObject& o = s.CreateObject("Ball");
    o.transform().SetPosition(Vec3(0, 2, 0));
    auto& body = o.AddComponent<engine::SoftbodyActor>();
    body.radius = 0.5f;
    body.subdivisions = 1;
    body.groups.push_back({"Cap", Vec3(0, 0.5f, 0), 0.3f});
    ASSERT_TRUE(body.Generate());
    o.AddComponent<engine::ActorMeshRenderer>();
    o.transform().SetParent(&SolverOf(s).transform(), true);
    ASSERT_TRUE(body.isLoaded());
    EXPECT_EQ(body.activeParticleCount(), 42);
    ASSERT_NE(body.GetGroup("Cap"), nullptr);
    EXPECT_FALSE(body.GetGroup("Cap")->particleIndices.empty());
    e.RunFor(3.0);
    float lowest = 1e9f, highest = -1e9f;
    for (int i = 0; i < body.activeParticleCount(); ++i) {
        lowest = std::min(lowest, body.GetParticlePosition(i).y);
        highest = std::max(highest, body.GetParticlePosition(i).y);
    }
    EXPECT_NEAR(lowest, 0.1f, 0.08f);   // resting on its particles' radius
    EXPECT_GT(highest - lowest, 0.6f);  // not flattened
    const auto& mesh = engine::ActorMaterial(o).mesh();
    EXPECT_EQ(mesh.indices.size(), body.softbody().Triangles().size());
    EXPECT_EQ(mesh.indices.size(), 80u * 3u);
}

TEST(RodScene, ARodLoadsWithOrientationsAndKeepsItsLengthOnItsPin) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
    engine::ParticleSolver& solver = SolverOf(s);
    engine::GameObject& o = s.CreateObject("Rod");
    auto& rod = o.AddComponent<engine::RodActor>();
    auto bp = std::make_shared<particles::RodBlueprint>();
    // Assigning through the base reference copies only the rope part; the rod's own fields keep
    // their initial values.
    static_cast<particles::RopeBlueprint&>(*bp) = *StraightRope(Vec3(0, 5, 0), Vec3(2, 5, 0), 5, 0);
    rod.SetBlueprint(bp);
    o.transform().SetParent(&solver.transform(), true);
    ASSERT_TRUE(rod.isLoaded());
    EXPECT_EQ(rod.activeParticleCount(), 10);
    EXPECT_NEAR(rod.restLength(), 2.0f, 0.01f);
    // The segments' orientations point along the rod (their third axis is the tangent).
    const Vec3 axis = rod.GetParticleOrientation(0) * Vec3(0, 0, 1);
    // The rod runs from x = 0 to x = 2, so the rotated unit z axis should be (1, 0, 0).
    EXPECT_NEAR(axis.x, 1.0f, 1e-3f);
    engine::ParticleCollider& post = AddPinPoint(s, Vec3(0, 5, 0));
    engine::PinConstraintBatch batch;
    batch.AddConstraint(rod.solverIndices()[0], &post, Vec3(0), engine::Quat(1, 0, 0, 0), 0, 0, 1e30f);
    batch.activeConstraintCount = 1;
    rod.AddPinBatch(batch);
    e.RunFor(2.0);
    EXPECT_NEAR(glm::length(rod.GetParticlePosition(0) - Vec3(0, 5, 0)), 0, 0.02f);
    // Only one end is pinned, so the rod swings while its length may drift by at most 5 percent.
    EXPECT_NEAR(rod.CalculateLength(), 2.0f, 0.1f);
}

}  // namespace

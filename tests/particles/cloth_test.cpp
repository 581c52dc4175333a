// Cloth: the grid blueprint and its groups, rest on the ground, and tethers under two-corner pins.

#include <gtest/gtest.h>

#include "particle_test_support.h"
#include "particles/cloth.h"
#include "particles/stitcher.h"

namespace particles {
namespace {

using test::kDt;

TEST(Cloth, GridBlueprintHasNamedCornerAndLetterGroups) {
    ClothBlueprint bp;
    bp.Generate(5, 4, 0.1f, 0.01f, 0.02f);
    EXPECT_EQ(bp.ParticleCount(), 20);
    // There are 4 x 3 cells between 5 x 4 particles, each with two triangles of three indices: 72.
    EXPECT_EQ(bp.triangles.size(), 4u * 3u * 2u * 3u);
    struct Case {
        const char* name;
        int index;
    };
    // Digit 1 is the last column (4) and digit 2 the first (0). A is the top row and B the bottom
    // one (3); C lies one row below the A corner and D one column in from it.
    const Case cases[] = {{"A1", bp.Index(4, 0)}, {"A2", bp.Index(0, 0)}, {"B1", bp.Index(4, 3)},
                          {"B2", bp.Index(0, 3)}, {"C1", bp.Index(4, 1)}, {"C2", bp.Index(0, 1)},
                          {"D1", bp.Index(3, 0)}, {"D2", bp.Index(1, 0)}};
    for (const Case& c : cases) {
        const ParticleGroup* g = bp.GetGroup(c.name);
        ASSERT_NE(g, nullptr) << c.name;
        ASSERT_EQ(g->particleIndices.size(), 1u);
        EXPECT_EQ(g->particleIndices[0], c.index) << c.name;
    }
    EXPECT_GT(bp.positions[bp.Index(4, 0)].x, 0.0f);  // right is +x
    EXPECT_GT(bp.positions[bp.Index(0, 0)].z, 0.0f);  // top is +z
}

TEST(Cloth, ClothAtRestOnTheGroundStaysAtRest) {
    Solver solver;
    solver.parameters.sleepThreshold = 0.001f;
    test::AddGround(solver);
    ClothBlueprint bp;
    bp.Generate(16, 16, 0.1f, 0.01f, 0.02f);
    ClothSim cloth;
    // The height 0.02 matches the last argument of Generate, so the cloth starts on the ground; a
    // drop onto it would count as drift.
    cloth.LoadBlueprint(solver, bp, Pose{glm::vec3(0.0f, 0.02f, 0.0f), glm::quat(1, 0, 0, 0)});
    std::vector<glm::vec3> start;
    for (int k = 0; k < cloth.ActiveParticleCount(); ++k) start.push_back(cloth.GetParticlePosition(k));
    for (int s = 0; s < 3000; ++s)  // 60 s
        solver.Step(kDt, 8);
    float drift = 0.0f;
    for (int k = 0; k < cloth.ActiveParticleCount(); ++k)
        drift = std::max(drift, glm::length(cloth.GetParticlePosition(k) - start[k]));
    EXPECT_LT(drift, 1e-3f);
}

TEST(Cloth, TethersKeepAClothHungByTwoCornersFromStretching) {
    // Each call builds its own solver and cloth, so the two runs differ only in the tethers. The
    // result is the worst length over rest length: 1.25 means a link a quarter too long.
    auto stretchOf = [](bool tethers) {
        Solver solver;
        solver.parameters.damping = 0.5f;
        ClothBlueprint bp;
        bp.Generate(32, 32, 0.05f, 0.005f, 0.01f);
        ClothSim cloth;
        cloth.LoadBlueprint(solver, bp, Pose{glm::vec3(0.0f, 2.0f, 0.0f), glm::quat(1, 0, 0, 0)});
        GroupAttachment left, right;
        left.Bind(cloth, *cloth.GetGroup("A1"), Pose{cloth.GetParticlePosition(bp.Index(31, 0)), {1, 0, 0, 0}});
        right.Bind(cloth, *cloth.GetGroup("A2"), Pose{cloth.GetParticlePosition(bp.Index(0, 0)), {1, 0, 0, 0}});
        if (tethers) cloth.BuildTethers();
        for (int s = 0; s < 250; ++s) solver.Step(kDt, 8);
        float worst = 0.0f;
        // p0 and p1 are solver indices, so they index solver.particles directly and not through
        // the actor's own numbering.
        for (const DistanceConstraint& d : cloth.Constraints().distances)
            worst = std::max(
                worst, glm::length(solver.particles.positions[d.p0] - solver.particles.positions[d.p1]) / d.restLength);
        return worst;
    };
    float with = stretchOf(true), without = stretchOf(false);
    EXPECT_LT(with, without);
    EXPECT_LT(with, 1.25f);
}

TEST(Cloth, AttachmentCanBeSwitchedOff) {
    Solver solver;
    ClothBlueprint bp;
    bp.Generate(4, 4, 0.1f, 0.01f, 0.02f);
    ClothSim cloth;
    cloth.LoadBlueprint(solver, bp);
    GroupAttachment hold;
    // The target is the default pose, yet the corner is expected to stay at its blueprint
    // position: binding keeps the particle's offset from the target instead of drawing it to the
    // target's origin.
    hold.Bind(cloth, *cloth.GetGroup("A2"), Pose{});
    for (int s = 0; s < 25; ++s) solver.Step(kDt, 8);
    EXPECT_NEAR(glm::length(cloth.GetParticlePosition(0) - bp.positions[0]), 0.0f, 1e-4f);
    hold.SetEnabled(false);
    for (int s = 0; s < 25; ++s) solver.Step(kDt, 8);
    // Half a second of free fall is about 1.2 units (9.81 x 0.5^2 / 2), well past the 0.5 asked
    // for.
    EXPECT_LT(cloth.GetParticlePosition(0).y, -0.5f);
}

// The coloured runs are projected four at a time over packed particles; with the runs forgotten the
// same lists are projected one by one. Both must give the same bits, with held corners (inverse
// mass 0 in some lanes), tethers, compliant bending and ground contacts in play.
TEST(Cloth, ColouredRunsGiveTheSameBitsAsOneByOne) {
    auto run = [](bool forgetColours) {
        Solver solver;
        solver.parameters.damping = 0.1f;
        test::AddGround(solver);
        ClothBlueprint bp;
        bp.Generate(13, 11, 0.1f, 0.01f, 0.02f);
        ClothSim cloth;
        // Held at one corner, the 1.2 x 1.0 cloth reaches up to 1.56 units along its diagonal, so
        // from a height of 0.8 its lower part meets the ground.
        cloth.LoadBlueprint(solver, bp, Pose{glm::vec3(0.0f, 0.8f, 0.0f), glm::quat(1, 0, 0, 0)});
        GroupAttachment hold;
        hold.Bind(cloth, *cloth.GetGroup("A1"),
                  Pose{cloth.GetParticlePosition(bp.Index(12, 0)), glm::quat(1, 0, 0, 0)});
        cloth.BuildTethers();
        ActorConstraints& c = cloth.Constraints();
        // Without colours to forget, clearing them below would change nothing and the test would
        // compare one path with itself.
        EXPECT_GT(c.distanceColours.size(), 1u);
        EXPECT_GT(c.bendingColours.size(), 1u);
        if (forgetColours) {
            c.distanceColours.clear();
            c.bendingColours.clear();
        }
        for (int s = 0; s < 200; ++s) {
            cloth.AddForce(glm::vec3(0.2f, 0.0f, 0.1f * static_cast<float>(s % 3)), ActorForceMode::Force);
            solver.Step(kDt, 4);
        }
        // Two runs that blew up in the same way could also hash alike, so equal bits only count
        // when the state is finite.
        EXPECT_TRUE(test::AllFinite(solver));
        return test::HashState(solver);
    };
    EXPECT_EQ(run(false), run(true));
}

}  // namespace
}  // namespace particles

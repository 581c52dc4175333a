// Garment blueprints: cut from the grid, linked only where cells exist, and every one with the
// eight named hanging groups on particles it keeps.

#include <set>

#include <gtest/gtest.h>

#include "particles/garments.h"

namespace {

using namespace particles;

TEST(Garments, EveryShapeCarriesItsNamedGroupsOnParticlesItKeeps) {
    const GarmentShape shapes[] = {GarmentShape::Towel, GarmentShape::Shirt, GarmentShape::Trousers, GarmentShape::Sock,
                                   GarmentShape::Dress};
    for (GarmentShape shape : shapes) {
        ClothBlueprint bp = MakeGarment(shape, 9, 8, 0.1f, 0.01f, 0.04f);
        ASSERT_GT(bp.ParticleCount(), 0);
        for (const char* name : {"A1", "A2", "B1", "B2", "C1", "C2", "D1", "D2"}) {
            const ParticleGroup* g = bp.GetGroup(name);
            ASSERT_NE(g, nullptr) << name;
            ASSERT_EQ(g->particleIndices.size(), 1u) << name;
            EXPECT_LT(g->particleIndices[0], bp.ParticleCount());
        }
        // Right is +x, top is +z, as for every cloth.
        EXPECT_GT(bp.positions[bp.GetGroup("A1")->particleIndices[0]].x,
                  bp.positions[bp.GetGroup("A2")->particleIndices[0]].x);
        EXPECT_GT(bp.positions[bp.GetGroup("A1")->particleIndices[0]].z,
                  bp.positions[bp.GetGroup("B1")->particleIndices[0]].z);
        // Links and triangles join existing particles only, at their rest distance.
        for (const DistanceConstraint& d : bp.stretch) {
            ASSERT_LT(d.p0, bp.ParticleCount());
            ASSERT_LT(d.p1, bp.ParticleCount());
            EXPECT_NEAR(glm::distance(bp.positions[d.p0], bp.positions[d.p1]), d.restLength, 1e-5f);
        }
        for (int t : bp.triangles) ASSERT_LT(t, bp.ParticleCount());
    }
}

TEST(Garments, OutlinesCutTheGrid) {
    ClothBlueprint towel = MakeGarment(GarmentShape::Towel, 6, 5, 0.1f, 0.01f, 0.04f);
    ClothBlueprint grid;
    grid.Generate(6, 5, 0.1f, 0.01f, 0.04f);
    EXPECT_EQ(towel.ParticleCount(), 30);
    EXPECT_EQ(towel.stretch.size(), grid.stretch.size());
    EXPECT_EQ(towel.triangles, grid.triangles);
    // Trousers: a gap between the legs below the waistband, so the legs hang apart.
    ClothBlueprint trousers = MakeGarment(GarmentShape::Trousers, 7, 9, 0.1f, 0.01f, 0.04f);
    EXPECT_TRUE(trousers.HasCell(3, 0));
    EXPECT_FALSE(trousers.HasCell(3, 8));
    EXPECT_TRUE(trousers.HasCell(2, 8));
    EXPECT_TRUE(trousers.HasCell(4, 8));
    // Shirt: sleeves wider than the body; sock: a foot wider than its leg; dress: a hem wider than its shoulders.
    ClothBlueprint shirt = MakeGarment(GarmentShape::Shirt, 8, 10, 0.1f, 0.01f, 0.04f);
    EXPECT_TRUE(shirt.HasCell(0, 0));
    EXPECT_FALSE(shirt.HasCell(0, 9));
    ClothBlueprint sock = MakeGarment(GarmentShape::Sock, 8, 9, 0.1f, 0.01f, 0.04f);
    EXPECT_FALSE(sock.HasCell(7, 0));
    EXPECT_TRUE(sock.HasCell(7, 8));
    ClothBlueprint dress = MakeGarment(GarmentShape::Dress, 9, 10, 0.1f, 0.01f, 0.04f);
    EXPECT_FALSE(dress.HasCell(0, 0));
    EXPECT_TRUE(dress.HasCell(0, 9));
    // A mask with rows of different lengths, or without a particle, is refused.
    ClothBlueprint bad;
    EXPECT_FALSE(bad.GenerateShape({"##", "#"}, 0.1f, 0.01f, 0.04f));
    EXPECT_FALSE(bad.GenerateShape({"..", ".."}, 0.1f, 0.01f, 0.04f));
}

}  // namespace

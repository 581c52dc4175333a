// Rope drawing geometry and actor meshes.

#include <gtest/gtest.h>

#include "particle_test_support.h"
#include "particles/cloth.h"
#include "particles/geometry.h"

namespace particles {
namespace {

TEST(Geometry, SmootherFramesFollowAStraightRope) {
    Solver solver;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(4.0f, 0.0f, 0.0f), 41);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    PathSmoother smoother;
    smoother.decimation = 0.1f;
    smoother.Update(rope);
    ASSERT_EQ(smoother.Chunks().size(), 1u);
    EXPECT_EQ(smoother.Chunks()[0].size(), 2u);  // a straight rope decimates to its ends
    EXPECT_NEAR(smoother.SmoothLength(), 4.0f, 1e-4f);
    // The argument is a fraction of the whole length: 0.25 of 4 units is x = 1. Only the two end
    // frames are left, so this one is interpolated between them.
    RopeFrame mid = smoother.GetSectionAt(0.25f);
    EXPECT_NEAR(mid.position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(mid.tangent.x, 1.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(mid.normal, mid.tangent), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(mid.normal), 1.0f, 1e-5f);
}

TEST(Geometry, TornRopeDrawsAsTwoChunksAndTubesHaveRingsOfTheSection) {
    Solver solver;
    RopeBlueprint bp;
    test::MakeStraightRope(bp, glm::vec3(0.0f), glm::vec3(4.0f, 0.0f, 0.0f), 20);
    RopeSim rope;
    rope.LoadBlueprint(solver, bp);
    ASSERT_TRUE(rope.Tear(9));
    PathSmoother smoother;
    smoother.smoothing = 1;
    smoother.Update(rope);
    ASSERT_EQ(smoother.Chunks().size(), 2u);
    MeshBuffers tube;
    BuildRopeExtruded(smoother, RopeSection::Circle(8), 2.0f, glm::vec2(1.0f, 5.0f), glm::vec4(0, 1, 0, 1), tube);
    size_t rings = smoother.Chunks()[0].size() + smoother.Chunks()[1].size();
    // Eight sides take nine vertices per ring, as the vertex at the seam is doubled.
    EXPECT_EQ(tube.positions.size(), rings * 9u);
    // A chunk of n rings has n - 1 gaps, so two chunks have rings - 2; a tube bridging the tear
    // would have one more. Each gap is 8 quads of 6 indices: 5 and 7 rings give 10 gaps and 480
    // indices.
    EXPECT_EQ(tube.indices.size(), (rings - 2) * 8u * 6u);
    // Tube vertices lie at radius x thickness scale from the axis.
    const RopeFrame& f = smoother.Chunks()[0][0];
    // Vertex 3 is within the first nine, so it belongs to the ring around frame 0.
    EXPECT_NEAR(glm::length(tube.positions[3] - f.position), f.thickness * 2.0f, 1e-5f);
    MeshBuffers line;
    BuildRopeLine(smoother, glm::vec3(2.0f, 0.0f, -10.0f), 1.0f, glm::vec2(1.0f, 5.0f), glm::vec4(1), line);
    EXPECT_EQ(line.positions.size(), rings * 2u);
    // With two vertices per frame, index 3 is the second vertex of frame 1; its v is the distance
    // along the rope times the tiling of 5.
    EXPECT_NEAR(line.uvs[3].y, smoother.Chunks()[0][1].distance * 5.0f, 1e-5f);
}

TEST(Geometry, ClothMeshHasUpwardNormals) {
    Solver solver;
    ClothBlueprint bp;
    bp.Generate(6, 5, 0.1f, 0.01f, 0.02f);
    ClothSim cloth;
    cloth.LoadBlueprint(solver, bp);
    MeshBuffers mesh;
    BuildActorMesh(cloth, cloth.Triangles(), mesh);
    EXPECT_EQ(mesh.positions.size(), 30u);
    EXPECT_EQ(mesh.indices.size(), 5u * 4u * 2u * 3u);
    // The blueprint lies flat and no step has bent it, so each normal is +y. Triangles wound the
    // other way would give -1.
    for (const glm::vec3& n : mesh.normals) EXPECT_NEAR(n.y, 1.0f, 1e-5f);
}

}  // namespace
}  // namespace particles

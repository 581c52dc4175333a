/*
 * Checks generated shapes by geometry, not by vertex lists: bounds, enclosed volume, unit normals,
 * and winding that agrees with those normals. The renderer culls by winding and lights by normals,
 * so a triangle that fails here would vanish or be lit from the wrong side. The last test breaks a
 * valid box in one way at a time and expects ValidateMesh to name the problem.
 */
#include "engine/render/mesh_data.h"

#include <cmath>

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>

namespace engine::render {
namespace {

// Divergence theorem: sum over triangles of a . (b x c) / 6 is the enclosed volume, positive
// only when every triangle winds outwards.
float SignedVolume(const MeshData& m) {
    float volume = 0.0f;
    // The index count must be a multiple of three, as each turn reads t, t + 1 and t + 2.
    for (size_t t = 0; t < m.indices.size(); t += 3)
        volume += glm::dot(m.positions[m.indices[t]],
                           glm::cross(m.positions[m.indices[t + 1]], m.positions[m.indices[t + 2]]));
    return volume / 6.0f;
}

TEST(MeshDataTest, PrimitivesHaveTheirSizeVolumeAndOutwardWinding) {
    const float pi = glm::pi<float>();
    // Volumes are those of the ideal shapes: the capsule is a cylinder of radius 0.5 and height 1
    // plus a sphere, 0.785 + 0.524 = 1.309. The tolerance is relative; round shapes get 2 %
    // because flat facets cut off part of the volume.
    const struct {
        Primitive shape;
        glm::vec3 min, max;
        float volume;  // 0 for the open shapes
        float volumeTolerance;
    } cases[] = {
        {Primitive::Cube, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1.0f, 1e-5f},
        {Primitive::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, pi / 6.0f, 0.02f},
        {Primitive::Capsule, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, pi * 0.25f + pi / 6.0f, 0.02f},
        {Primitive::Cylinder, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, pi * 0.25f * 2.0f, 0.02f},
        {Primitive::Plane, {-5, 0, -5}, {5, 0, 5}, 0.0f, 0.0f},
        {Primitive::Quad, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const MeshData mesh = MakePrimitive(c.shape);
        const char* name = PrimitiveName(c.shape);
        EXPECT_EQ(ValidateMesh(mesh.positions, mesh.normals, mesh.indices), "") << name;
        const MeshBounds b = ComputeBounds(mesh.positions);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(b.min[axis], c.min[axis], 1e-5f) << name << " axis " << axis;
            EXPECT_NEAR(b.max[axis], c.max[axis], 1e-5f) << name << " axis " << axis;
        }
        if (c.volume > 0.0f) {
            EXPECT_NEAR(SignedVolume(mesh), c.volume, c.volume * c.volumeTolerance) << name;
        }
        for (const glm::vec3& n : mesh.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-5f) << name;
        // Each triangle's geometric normal agrees with its vertex normals.
        for (size_t t = 0; t < mesh.indices.size(); t += 3) {
            const glm::vec3 a = mesh.positions[mesh.indices[t]], b1 = mesh.positions[mesh.indices[t + 1]],
                            c1 = mesh.positions[mesh.indices[t + 2]];
            // Left unnormalised: its length is twice the triangle's area, so a collapsed triangle
            // gives zero, and the sign of the dot product below does not depend on length.
            const glm::vec3 face = glm::cross(b1 - a, c1 - a);
            ASSERT_GT(glm::length(face), 0.0f) << name << " triangle " << t / 3 << " is degenerate";
            for (int k = 0; k < 3; ++k)
                ASSERT_GT(glm::dot(face, mesh.normals[mesh.indices[t + k]]), 0.0f) << name << " triangle " << t / 3;
        }
    }
}

TEST(MeshDataTest, OpenShapesFaceTheirDocumentedSide) {
    EXPECT_EQ(MakePrimitive(Primitive::Plane).normals[0], glm::vec3(0, 1, 0));
    // The quad faces -z, towards a camera that looks along +z.
    EXPECT_EQ(MakePrimitive(Primitive::Quad).normals[0], glm::vec3(0, 0, -1));
}

TEST(MeshDataTest, ValidateMeshNamesTheFirstProblem) {
    // A box has 4 vertices per face so that each face keeps its own normal: 24 positions, and 12
    // triangles make 36 indices. The counts in the messages follow from these.
    const MeshData good = MakeBox(glm::vec3(1));
    const struct {
        const char* expected;
        MeshData mesh;
    } cases[] = {
        {"no positions", MeshData{}},
        {"23 normals for 24 positions",
         [&] {
             auto m = good;
             m.normals.pop_back();
             return m;
         }()},
        {"35 indices is not a whole number of triangles",
         [&] {
             auto m = good;
             m.indices.pop_back();
             return m;
         }()},
        {"index 4 is 24, past the 24 positions",
         [&] {
             auto m = good;
             // One past the last valid index, 23.
             m.indices[4] = 24;
             return m;
         }()},
        {"position 3 is not finite",
         [&] {
             auto m = good;
             m.positions[3].y = INFINITY;
             return m;
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(ValidateMesh(c.mesh.positions, c.mesh.normals, c.mesh.indices), c.expected);
}

}  // namespace
}  // namespace engine::render

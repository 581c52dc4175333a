/*
 * Checks the axis-aligned boxes of mesh renderers: first the local box of a primitive, then the
 * box after the object's own transform and its parent's have been applied, and last that a scene
 * with an unknown mesh name does not load. Each matrix case builds a fresh engine, registers the
 * graphics types, loads one small scene and asks the renderer for its bounds. Registration has to
 * come before the load, because the scene's JSON names its components by type.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/graphics/mesh_renderer.h"
#include "graphics_fixture.h"

namespace {

using engine::Vec3;
using nlohmann::json;

// Compares part by part with a small tolerance, since the turned boxes go through sines and
// cosines and do not come out exact.
void ExpectVec(Vec3 actual, Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(MeshRendererBounds, PrimitivesHaveTheRendererSizes) {
    struct Case {
        engine::PrimitiveMesh mesh;
        Vec3 size;
    };
    const Case cases[] = {{engine::PrimitiveMesh::Cube, {1, 1, 1}},    {engine::PrimitiveMesh::Sphere, {1, 1, 1}},
                          {engine::PrimitiveMesh::Capsule, {1, 2, 1}}, {engine::PrimitiveMesh::Cylinder, {1, 2, 1}},
                          {engine::PrimitiveMesh::Plane, {10, 0, 10}}, {engine::PrimitiveMesh::Quad, {1, 1, 0}}};
    for (const Case& c : cases) {
        // The enum has no printable name here, so a failure shows its number.
        SCOPED_TRACE(static_cast<int>(c.mesh));
        const engine::AxisBounds b = engine::PrimitiveLocalBounds(c.mesh);
        ExpectVec(b.center, {0, 0, 0});
        ExpectVec(b.size, c.size);
    }
}

TEST(MeshRendererBounds, FollowTheWorldMatrix) {
    struct Case {
        std::string name;
        json object;
        std::string mesh;
        Vec3 center, size;
    };
    const float r2 = std::sqrt(2.0f);
    const Case cases[] = {
        {"moved", {{"transform", {{"position", {1, 2, 3}}}}}, "Cube", {1, 2, 3}, {1, 1, 1}},
        {"scaled", {{"transform", {{"scale", {2, 3, 4}}}}}, "Cube", {0, 0, 0}, {2, 3, 4}},
        // A quarter turn about y swaps the x and z extents.
        {"scaled, turned about y",
         {{"transform", {{"scale", {2, 1, 1}}, {"rotation", {0, 90, 0}}}}},
         "Cube",
         {0, 0, 0},
         {1, 1, 2}},
        // An eighth turn about z: the unit square's diagonal spans sqrt(2) along x and y.
        {"turned 45 about z",
         {{"transform", {{"rotation", {0, 0, 45}}, {"position", {0, 1, 0}}}}},
         "Cube",
         {0, 1, 0},
         {r2, r2, 1}},
        // Scale first, then the turn: a 2 x 1 box at 45 degrees spans 3/sqrt(2) both ways.
        {"scaled, turned 45 about z",
         {{"transform", {{"scale", {2, 1, 1}}, {"rotation", {0, 0, 45}}}}},
         "Cube",
         {0, 0, 0},
         {3 / r2, 3 / r2, 1}},
        {"capsule lying along x", {{"transform", {{"rotation", {0, 0, 90}}}}}, "Capsule", {0, 0, 0}, {2, 1, 1}},
        {"child of a moved, scaled parent",
         {{"parent", "parent"}, {"transform", {{"position", {1, 0, 0}}}}},
         "Sphere",
         {12, 0, 0},
         {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TestEngine te;
        graphics_testing::RegisterTypes(te->registry());
        json object = c.object;
        object["id"] = "thing";
        object["name"] = "Thing";
        object["components"] = {{{"type", "MeshRenderer"}, {"mesh", c.mesh}}};
        // The parent is loaded in every case, but only the last case names it. There the child's x
        // becomes 10 + 2 * 1 = 12 and the unit sphere doubles to 2.
        json parent = {
            {"id", "parent"}, {"name", "Parent"}, {"transform", {{"position", {10, 0, 0}}, {"scale", {2, 2, 2}}}}};
        engine::Scene& scene = te.Load({{"objects", {parent, object}}});
        // No frame runs between the load and this call, so the bounds have to be right as soon as
        // the scene is loaded.
        const engine::AxisBounds b = scene.Find("Thing")->GetComponent<engine::MeshRenderer>()->bounds();
        ExpectVec(b.center, c.center);
        ExpectVec(b.size, c.size);
    }
}

TEST(MeshRendererBounds, AnUnknownMeshNameIsRefusedWithFileObjectAndField) {
    testing_support::TestEngine te;
    graphics_testing::RegisterTypes(te->registry());
    EXPECT_FALSE(te->LoadSceneFromJson(
        "Bad",
        {{"objects",
          {{{"id", "x"}, {"name", "Crate"}, {"components", {{{"type", "MeshRenderer"}, {"mesh", "Teapot"}}}}}}}}));
    const std::string& error = te->loadError();
    // The message must hold the scene, the object, the field and the refused value, and also a
    // name that would have been accepted, here Cube.
    for (const char* part : {"Bad", "Crate", "mesh", "Teapot", "Cube"})
        EXPECT_NE(error.find(part), std::string::npos) << error;
}

}  // namespace

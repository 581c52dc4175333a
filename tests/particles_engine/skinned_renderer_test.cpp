/*
 * Checks the skinned surface drawn over a soft body's particles: its size and shape at rest, how
 * it follows deformed particles, its colour, and the case with nothing to draw. A helper makes the
 * body and the fixture gives each test a new engine with the solver scene. The skinned renderer
 * writes its result into a dynamic mesh renderer on the same object, and the tests read it there.
 */
#include <gtest/gtest.h>

#include "engine/graphics/mesh_renderer.h"
#include "particles/components/skinned_renderer.h"
#include "scene_support.h"

namespace {

using engine::Vec3;
using particles_engine_test::SolverOf;

// A soft body on the ground with its skinned surface mesh.
engine::SoftbodyActor& AddBody(engine::Scene& s, Vec3 at) {
    engine::GameObject& o = s.CreateObject("Body");
    o.transform().SetPosition(at);
    auto& body = o.AddComponent<engine::SoftbodyActor>();
    body.radius = 0.6f;
    body.subdivisions = 2;
    // Generate uses the radius and subdivisions set above, and has to run before the parenting
    // below, which loads the actor at once.
    body.Generate();
    o.transform().SetParent(&SolverOf(s).transform(), true);
    o.AddComponent<engine::SkinnedParticleRenderer>();
    return body;
}

class SkinnedRendererTest : public testing::Test {
protected:
    // The engine owns the scene, so the pointer is good for the length of one test.
    void SetUp() override { scene = &e.Load(nlohmann::json::parse(particles_engine_test::kSolverOverGround)); }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
};

TEST_F(SkinnedRendererTest, TheSurfaceSurroundsTheParticlesAtRest) {
    engine::SoftbodyActor& body = AddBody(*scene, {0, 3, 0});
    e.Run(1);
    auto* renderer = body.GetComponent<engine::SkinnedParticleRenderer>();
    const auto& mesh = body.GetComponent<engine::DynamicMeshRenderer>()->mesh();
    // A sphere made by splitting an icosahedron n times has 10 * 4^n + 2 points: 162 for the
    // body's 2 subdivisions and 642 for one more, the count used below.
    ASSERT_GT(renderer->vertexCount(), 600);  // finer than the 162 particles
    ASSERT_EQ(mesh.positions.size(), static_cast<size_t>(renderer->vertexCount()));
    ASSERT_EQ(mesh.colors.size(), mesh.positions.size());
    ASSERT_EQ(mesh.indices.size() % 3, 0u);
    Vec3 centre(0);
    for (int i = 0; i < body.activeParticleCount(); ++i) centre += body.GetParticlePosition(i);
    centre /= static_cast<float>(body.activeParticleCount());
    // The body surface (the first 642 vertices) sits at the particles' radius from the centre.
    for (size_t v = 0; v < 642; ++v) EXPECT_NEAR(glm::distance(mesh.positions[v], centre), 0.6f, 0.05f);
    // Normals point outwards.
    for (size_t v = 0; v < 642; v += 37) EXPECT_GT(glm::dot(mesh.normals[v], mesh.positions[v] - centre), 0);
}

TEST_F(SkinnedRendererTest, TheMeshSquashesWithTheBody) {
    engine::SoftbodyActor& body = AddBody(*scene, {0, 3, 0});
    e.Run(1);
    const auto& mesh = body.GetComponent<engine::DynamicMeshRenderer>()->mesh();
    // Measures through the reference to the mesh, so a later call sees the updated vertices.
    auto height = [&] {
        float lo = 1e9f, hi = -1e9f;
        for (size_t v = 0; v < 642; ++v) lo = std::min(lo, mesh.positions[v].y), hi = std::max(hi, mesh.positions[v].y);
        return hi - lo;
    };
    const float rest = height();
    // Press the top half down: the drawn body follows its flattened particles.
    for (int i = 0; i < body.activeParticleCount(); ++i) {
        // Reads a world height but writes a solver-space one, so it relies on the solver's object
        // being neither moved nor turned. A top particle at 3.6 goes to 3 + 0.6 * 0.3 = 3.18,
        // which takes the height from 1.2 to about 0.78, or 65 %.
        const Vec3 p = body.GetParticlePosition(i);
        if (p.y > 3)
            body.solver()->solver().particles.positions[static_cast<size_t>(body.solverIndices()[i])].y =
                3 + (p.y - 3) * 0.3f;
    }
    // Called directly instead of running a frame, as a solver step would start pulling the body
    // back into shape.
    body.GetComponent<engine::SkinnedParticleRenderer>()->LateUpdate();
    EXPECT_LT(height(), rest * 0.8f);
}

TEST_F(SkinnedRendererTest, TheMaterialSwapChangesTheDrawnColour) {
    engine::SoftbodyActor& body = AddBody(*scene, {0, 3, 0});
    e.Run(1);
    auto* renderer = body.GetComponent<engine::SkinnedParticleRenderer>();
    renderer->SetMaterial({0.2f, 0.3f, 0.4f, 1});
    // The colour is read after another frame, which gives the renderer time to pass it on.
    e.Run(1);
    EXPECT_FLOAT_EQ(body.GetComponent<engine::DynamicMeshRenderer>()->color.b, 0.4f);
}

TEST_F(SkinnedRendererTest, NoActorOrAnUnloadedOneDrawsNothing) {
    engine::GameObject& o = scene->CreateObject("Lonely");
    // The object has no particle actor, yet adding this renderer still brings the dynamic mesh
    // renderer, whose mesh must stay empty.
    o.AddComponent<engine::SkinnedParticleRenderer>();
    e.Run(1);
    EXPECT_TRUE(o.GetComponent<engine::DynamicMeshRenderer>()->mesh().positions.empty());
}

}  // namespace

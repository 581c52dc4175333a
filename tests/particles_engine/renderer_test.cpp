/*
 * Checks the meshes that two rope renderers build, the flat camera-facing line and the extruded
 * tube, by counting and measuring vertices. A test loads a solver scene, strings a rope between x
 * = -2 and 2, runs frames and then reads the mesh through the object's actor material. Path
 * smoothing is set to 0 so that path frames and particles match one to one, which the expected
 * counts rely on. The later tests share a small fixture struct that takes the look to draw and
 * reports how far along x triangles reach.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/graphics/mesh_renderer.h"
#include "scene_support.h"

namespace {

using engine::Vec3;
using namespace particles_engine_test;

// Rope of 4 units at 5 particles per unit: 20 frames. Whole with 6 segments gives 20 * 7 = 140
// vertices and 19 * 6 * 6 = 684 indices. Torn with 8 segments, the tear adds a particle: 21 * 9 =
// 189 vertices and (21 - 2) * 8 * 6 = 912 indices.
TEST(RopeRenderers, TheTubeHasOneRingPerFrameForAWholeAndATornRope) {
    struct Case {
        int segments;
        bool tear;
        size_t pieces;
    };
    const Case cases[] = {{6, false, 1}, {8, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segments);
        testing_support::TestEngine e;
        engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
        engine::RopeActor& rope = AddRope(s, SolverOf(s), Vec3(-2, 5, 0), Vec3(2, 5, 0), 5, 4);
        auto& line = rope.gameObject().AddComponent<engine::RopeLineRenderer>();
        (void)line;
        auto& tube = rope.gameObject().AddComponent<engine::RopeExtrudedRenderer>();
        tube.section = particles::RopeSection::Circle(c.segments);
        // The test never adds a smoother itself: it comes with the renderers, so it has to be
        // looked up after they are added.
        auto* smoother = rope.gameObject().GetComponent<engine::RopePathSmoother>();
        ASSERT_NE(smoother, nullptr);
        smoother->smoothing = 0;  // one frame per particle
        auto& material = engine::ActorMaterial(rope.gameObject());
        material.color = engine::Color{1, 0, 0, 1};
        if (c.tear) {
            // Tearing takes a spare particle, so this needs the pool of 4 given to AddRope; a rope
            // with an empty pool refuses.
            ASSERT_TRUE(rope.Tear(static_cast<int>(rope.elements().size()) / 2));
            rope.RebuildConstraintsFromElements();
        }
        e.Run(1);
        ASSERT_EQ(smoother->path().Chunks().size(), c.pieces);
        // Read after the tear, because the tear raises the active count by one.
        const size_t frames = static_cast<size_t>(rope.activeParticleCount());
        const size_t ring = static_cast<size_t>(c.segments) + 1;  // the seam vertex is repeated
        const auto& mesh = material.mesh();
        EXPECT_EQ(mesh.positions.size(), frames * ring);
        EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
        // Each piece of n frames has n - 1 bands between rings, so every extra piece costs one
        // band. A band has one quad, 6 indices, per side.
        EXPECT_EQ(mesh.indices.size(), (frames - c.pieces) * (ring - 1) * 6);
        EXPECT_TRUE(material.useWorldSpace);
        // The first ring surrounds the first particle at the particle's radius.
        Vec3 centre(0);
        // The repeated seam vertex is left out: counted twice, it would pull the mean off the
        // axis.
        for (size_t v = 0; v + 1 < ring; ++v) centre += mesh.positions[v];
        centre /= static_cast<float>(ring - 1);
        EXPECT_NEAR(glm::length(centre - rope.GetParticlePosition(0)), 0, 1e-3f);
        EXPECT_NEAR(glm::length(mesh.positions[0] - rope.GetParticlePosition(0)), 0.05f, 1e-3f);
        EXPECT_EQ(material.Drawn().color.r, 1.0f);
        EXPECT_EQ(material.Drawn().color.g, 0.0f);
    }
}

TEST(RopeRenderers, TheLineFacesTheMainCamera) {
    struct Case {
        Vec3 camera;
        Vec3 across;  // the direction between a frame's two vertices
    };
    // A rope along x: seen from the front (-z) the ribbon spans y; seen from above it spans z.
    const Case cases[] = {{Vec3(0, 5, -20), Vec3(0, 1, 0)}, {Vec3(0, 30, 0), Vec3(0, 0, 1)}};
    for (const Case& c : cases) {
        testing_support::TestEngine e;
        nlohmann::json doc = nlohmann::json::parse(kSolverOverGround);
        doc["objects"].push_back({{"name", "Camera"},
                                  {"tag", "MainCamera"},
                                  {"transform", {{"position", {c.camera.x, c.camera.y, c.camera.z}}}},
                                  {"components", {{{"type", "Camera"}}}}});
        engine::Scene& s = e.Load(doc);
        engine::RopeActor& rope = AddRope(s, SolverOf(s), Vec3(-2, 5, 0), Vec3(2, 5, 0), 5, 0);
        rope.gameObject().AddComponent<engine::RopeLineRenderer>();
        rope.gameObject().GetComponent<engine::RopePathSmoother>()->smoothing = 0;
        e.Run(1);
        const auto& mesh = engine::ActorMaterial(rope.gameObject()).mesh();
        // Two vertices per frame, 40 in all, which also makes the fixed indices below valid.
        ASSERT_EQ(mesh.positions.size(), 2u * static_cast<size_t>(rope.activeParticleCount()));
        // Vertices 2i and 2i + 1 belong to frame i, so 10 and 11 are the two edges of frame 5,
        // away from the ends.
        const Vec3 middle = mesh.positions[10] - mesh.positions[11];
        // The absolute value accepts either order of the two edges; only the axis of the ribbon
        // matters.
        EXPECT_NEAR(std::abs(glm::dot(glm::normalize(middle), c.across)), 1.0f, 0.02f);
        EXPECT_NEAR(glm::length(middle), 2 * 0.05f, 1e-3f);
    }
}

}  // namespace

namespace {

// A straight tube rope of 4 m along x with one frame per particle, its look set by the caller.
struct LookedRope {
    // The smoother is fetched after the tube is added, since the tube brings it along. The pool of
    // 4 lets a test tear this rope.
    explicit LookedRope(const engine::RopeLook& look) {
        engine::Scene& s = e.Load(nlohmann::json::parse(kSolverOverGround));
        rope = &AddRope(s, SolverOf(s), Vec3(-2, 5, 0), Vec3(2, 5, 0), 5, 4);
        auto& tube = rope->gameObject().AddComponent<engine::RopeExtrudedRenderer>();
        tube.look = look;
        rope->gameObject().GetComponent<engine::RopePathSmoother>()->smoothing = 0;
    }
    const auto& Mesh() { return engine::ActorMaterial(rope->gameObject()).mesh(); }
    // The largest x of a drawn vertex (the rope runs from x = -2 to 2).
    float DrawnTo() {
        // Walks the indices, not the positions, because vertices stay in the mesh while their
        // triangles are hidden. With no indices the result stays at -1e9.
        float x = -1e9f;
        for (uint32_t i : Mesh().indices) x = std::max(x, Mesh().positions[i].x);
        return x;
    }
    testing_support::TestEngine e;
    // Owned by the scene inside the engine member, so it is valid only as long as this struct
    // lives.
    engine::RopeActor* rope = nullptr;
};

}  // namespace

TEST(RopeRenderers, StrandsShadeTheRopeBetweenGroovesAndCrownsAndTiltItsNormals) {
    struct Case {
        float shade;
        float darkest;  // expected lowest shade, to 0.02
    };
    // The darkest groove is 1 - shade, for example 1 - 0.28 = 0.72, while crowns stay at 1.
    const Case cases[] = {{0.0f, 1.0f}, {0.28f, 0.72f}, {0.5f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shade);
        engine::RopeLook look;
        look.strandShade = c.shade;
        LookedRope r(look);
        r.e.Run(1);
        const auto& mesh = r.Mesh();
        ASSERT_EQ(mesh.colors.size(), mesh.positions.size());
        float lo = 1, hi = 0, tilt = 0;
        for (size_t i = 0; i < mesh.colors.size(); ++i) {
            lo = std::min(lo, mesh.colors[i].r);
            hi = std::max(hi, mesh.colors[i].r);
            EXPECT_NEAR(glm::length(mesh.normals[i]), 1.0f, 1e-4f);
            // The rope lies along x, so a plain tube's normals have almost no x part; whatever
            // shows up here comes from the strands.
            tilt = std::max(tilt, std::abs(mesh.normals[i].x));  // along the rope
        }
        EXPECT_NEAR(hi, 1.0f, 0.02f);
        EXPECT_NEAR(lo, c.darkest, 0.02f);
        // Compares two booleans, so it also demands that an unshaded rope stays untilted.
        EXPECT_EQ(tilt > 0.05f, c.shade > 0);
    }
}

TEST(RopeRenderers, AThrownRopeGrowsFromItsStartAndATornOneSnapsBackIntoItsEnds) {
    engine::RopeLook look;
    look.revealSeconds = 0.5f;
    look.snapBackSeconds = 0.5f;
    LookedRope r(look);
    // Taken before the tear, which would change the particle count: 6 * 8 * 19 = 912 indices.
    const size_t whole = 6 * 8 * static_cast<size_t>(r.rope->activeParticleCount() - 1);  // 8 sides, 2 triangles each
    r.e.Run(1);
    EXPECT_LT(r.DrawnTo(), -1.0f);  // a few frames in: only the start shows
    // A little over 0.2 s of the 0.5 s reveal has passed, so the drawn end must be somewhere in
    // the middle.
    r.e.RunFor(0.2);
    const float mid = r.DrawnTo();
    EXPECT_GT(mid, -1.0f);
    EXPECT_LT(mid, 1.5f);
    // Brings the total past 0.6 s, beyond the reveal time, so the full index count is due.
    r.e.RunFor(0.4);
    EXPECT_EQ(r.Mesh().indices.size(), whole);

    ASSERT_TRUE(r.rope->Tear(static_cast<int>(r.rope->elements().size()) / 2));
    r.rope->RebuildConstraintsFromElements();
    r.e.Run(1);
    const size_t torn = r.Mesh().indices.size();
    // Right after the tear nearly everything is still drawn; the pieces shrink over time rather
    // than vanish at once.
    EXPECT_GT(torn, whole / 2);
    r.e.RunFor(0.25);
    const size_t snapping = r.Mesh().indices.size();
    EXPECT_LT(snapping, torn);
    EXPECT_GT(snapping, 0u);
    // 0.25 s and 0.3 s after the tear add up to more than the 0.5 s snap-back, so no triangle may
    // be left.
    r.e.RunFor(0.3);
    EXPECT_TRUE(r.Mesh().indices.empty());
    EXPECT_FALSE(r.Mesh().positions.empty());  // the pieces are still there, only not drawn
}

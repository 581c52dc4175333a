/*
 * Draws small scenes and reads single pixels back to check what reaches the picture: cubes lit and
 * unlit, two cameras side by side, hidden renderers, lines, dynamic meshes and what providers add.
 * Cube and Scene build the JSON, the fixture loads it, one frame runs, and Draw returns the image
 * with optional statistics. The camera's background is blue, so a blue centre means that nothing
 * was drawn there. Tests with a table of cases set the fixture up and tear it down around each
 * case, so that no scene or provider carries over.
 */
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/graphics/mesh_renderer.h"
#include "graphics_fixture.h"

namespace {

using graphics_testing::Bytes;
using graphics_testing::CameraObject;
using graphics_testing::GraphicsTest;
using graphics_testing::Near;
using nlohmann::json;

// An id or name given in object wins over the default; the green cube below passes only an id and
// so keeps the name Cube. No mesh is set, so the renderer's own default is what gets drawn.
json Cube(json renderer, json object = json::object()) {
    renderer["type"] = "MeshRenderer";
    object["id"] = object.value("id", "cube");
    object["name"] = object.value("name", "Cube");
    object["components"] = {renderer};
    return object;
}

json Scene(std::vector<json> objects, json settings = json::object()) {
    return {{"settings", settings}, {"objects", objects}};
}

// Covers the whole 1080 x 1920 virtual screen, so the centre pixel shows its colour wherever the
// cameras look.
engine::render::UiQuad FullScreenQuad(engine::render::Rgba color) {
    engine::render::UiQuad q;
    q.rect = {0, 0, 1080, 1920};
    q.color = color;
    return q;
}

class SceneRendering : public GraphicsTest {};

TEST_F(SceneRendering, ARedCubeFillsTheCentreAndTheCornersShowTheBackground) {
    struct Case {
        std::string name;
        bool unlit;
        glm::ivec3 centre;
    };
    // Lit: the light runs along +z onto the face that looks at the camera, so n.l = 1 and the
    // highlight is full: rgb = red * (ambient + 1) + 0.2 white = (1, 0.2, 0.2) after clamping.
    const Case cases[] = {{"unlit", true, Bytes(1, 0, 0)}, {"lit", false, Bytes(1, 0.2f, 0.2f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The sun is in both scenes, so the unlit case also proves that the light leaves an unlit
        // cube alone.
        Load(Scene({CameraObject(),
                    {{"id", "sun"}, {"name", "Sun"}, {"components", {{{"type", "Light"}, {"shadows", false}}}}},
                    Cube({{"color", {1, 0, 0, 1}}, {"unlit", c.unlit}})}));
        engine_->Run(1);
        engine::RenderStats stats;
        const auto image = Draw(&stats);
        EXPECT_EQ(stats.cameras, 1);
        EXPECT_TRUE(Near(Centre(image), c.centre));
        // The four corner pixels of the 90 x 160 image; the cube must not reach them.
        for (auto [x, y] : {std::pair{0, 0}, {89, 0}, {0, 159}, {89, 159}})
            EXPECT_TRUE(Near(At(image, x, y), Bytes(0, 0, 1))) << x << ", " << y;
        TearDown();
    }
}

TEST_F(SceneRendering, TwoCamerasDrawIntoTheirOwnRects) {
    // The left camera sees layer 0 (a red cube), the right one layer 8 (a green cube).
    json left =
        CameraObject("left", {{"rect", {0, 0, 0.5, 1}}, {"cullingMask", {0}}, {"backgroundColor", {0, 0, 1, 1}}});
    json right = CameraObject("right", {{"rect", {0.5, 0, 0.5, 1}}, {"cullingMask", {8}}, {"depth", 1}});
    right["tag"] = "Untagged";
    // The right camera is listed first but has depth 1, so the expected background at the left
    // shows that the order of drawing does not come from the order in the scene.
    Load(Scene({right, left, Cube({{"color", {1, 0, 0, 1}}, {"unlit", true}}),
                Cube({{"color", {0, 1, 0, 1}}, {"unlit", true}}, {{"id", "green"}, {"layer", 8}})},
               {{"render", {{"clearColor", {1, 1, 0, 1}}}}}));
    engine_->Run(1);
    engine::RenderStats stats;
    const auto image = Draw(&stats);
    EXPECT_EQ(stats.cameras, 2);
    // The image is 90 pixels wide and split at x = 45, which puts the middles of the halves near
    // 22 and 67.
    EXPECT_TRUE(Near(At(image, 22, 80), Bytes(1, 0, 0)));   // centre of the left rect
    EXPECT_TRUE(Near(At(image, 67, 80), Bytes(0, 1, 0)));   // centre of the right rect
    EXPECT_TRUE(Near(At(image, 2, 2), Bytes(0, 0, 1)));     // the first camera clears with its background
    EXPECT_TRUE(Near(At(image, 87, 157), Bytes(1, 1, 0)));  // later cameras clear depth only: the scene's clear colour
}

TEST_F(SceneRendering, HiddenRenderersDrawNothing) {
    struct Case {
        std::string name;
        std::vector<json> objects;
    };
    const json parent = {{"id", "parent"}, {"name", "Parent"}, {"active", false}};
    const Case cases[] = {
        {"disabled renderer", {Cube({{"color", {1, 0, 0, 1}}, {"enabled", false}})}},
        {"inactive object", {Cube({{"color", {1, 0, 0, 1}}}, {{"active", false}})}},
        {"inactive parent", {parent, Cube({{"color", {1, 0, 0, 1}}}, {{"parent", "parent"}})}},
        {"layer the camera does not see", {Cube({{"color", {1, 0, 0, 1}}}, {{"layer", 9}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::vector<json> objects = c.objects;
        // The camera sees layer 0 only. That hides the cube on layer 9, while the other cases are
        // hidden for the reason in their name.
        objects.push_back(CameraObject("cam", {{"cullingMask", {0}}}));
        Load(Scene(objects));
        engine_->Run(1);
        EXPECT_TRUE(Near(Centre(Draw()), Bytes(0, 0, 1)));
        TearDown();
    }
}

TEST_F(SceneRendering, LinesDynamicMeshesAndProvidersReachTheFrame) {
    struct Case {
        std::string name;
        json component;
        // Runs after the load and before the first frame, for cases that need code besides JSON.
        // It may be empty, so it is tested before the call.
        std::function<void(engine::Scene&)> setup;
        glm::ivec3 centre;
    };
    const Case cases[] = {
        {"line",
         {{"type", "LineRenderer"}, {"positions", {{-5, 0, 0}, {5, 0, 0}}}, {"width", 40}, {"color", {0, 1, 0, 1}}},
         nullptr,
         Bytes(0, 1, 0)},
        {"local line",
         {{"type", "LineRenderer"},
          {"positions", {{-5, 0, 0}, {5, 0, 0}}},
          {"useWorldSpace", false},
          {"width", 40},
          {"color", {1, 0, 1, 1}}},
         nullptr,
         Bytes(1, 0, 1)},
        {"dynamic mesh",
         {{"type", "DynamicMeshRenderer"}, {"color", {1, 1, 0, 1}}, {"unlit", true}},
         [](engine::Scene& s) {
             // Two triangles form a square around the origin, with one normal for each of the four
             // positions. The index order matters as well as the corners: both triangles wind the
             // same way, so they face the same side.
             auto& mesh = s.FindObjectOfType<engine::DynamicMeshRenderer>()->mesh();
             mesh.positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
             mesh.normals.assign(4, {0, 0, -1});
             mesh.indices = {0, 2, 1, 0, 3, 2};
         },
         Bytes(1, 1, 0)},
        {"camera provider",
         {{"type", "Light"}},
         [](engine::Scene& s) {
             // This kind of provider is handed a camera along with the frame, so what it adds
             // belongs to that camera's view. The light in this case is only there because the
             // table gives each object a component.
             s.Service<engine::RenderSystem>().AddProvider(
                 [](engine::Scene&, const engine::Camera&, engine::render::RenderFrame& f) {
                     f.lines.push_back({{{-5, 0, 0}, {5, 0, 0}}, {0, 1, 1, 1}, 40});
                 });
         },
         Bytes(0, 1, 1)},
        {"overlay provider",
         {{"type", "Light"}},
         [](engine::Scene& s) {
             // An overlay provider gets no camera and fills the frame's ui list, which must end up
             // over the camera's picture.
             s.Service<engine::RenderSystem>().AddOverlayProvider([](engine::Scene&, engine::render::RenderFrame& f) {
                 f.ui.push_back(FullScreenQuad({1, 0.5f, 0, 1}));
             });
         },
         Bytes(1, 0.5f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        engine::Scene& scene =
            Load(Scene({CameraObject(), {{"id", "thing"}, {"name", "Thing"}, {"components", {c.component}}}}));
        if (c.setup) c.setup(scene);
        engine_->Run(1);
        EXPECT_TRUE(Near(Centre(Draw()), c.centre));
        TearDown();
    }
}

TEST_F(SceneRendering, ARemovedProviderAddsNothing) {
    engine::Scene& scene = Load(Scene({CameraObject()}));
    auto& system = scene.Service<engine::RenderSystem>();
    const int id = system.AddOverlayProvider([](engine::Scene&, engine::render::RenderFrame& f) {
        f.ui.push_back(FullScreenQuad({1, 1, 1, 1}));
    });
    engine_->Run(1);
    EXPECT_TRUE(Near(Centre(Draw()), Bytes(1, 1, 1)));
    system.RemoveProvider(id);
    // Drawn again without running a frame: the provider must be missing from the very next
    // picture, not only after the next update.
    EXPECT_TRUE(Near(Centre(Draw()), Bytes(0, 0, 1)));
}

TEST_F(SceneRendering, NoCameraShowsTheClearColourAndBadSettingsAreNamed) {
    // Emptied first so that the count of two errors below holds for this scene alone.
    engine::Log::Clear();
    Load(Scene({Cube({{"color", {1, 0, 0, 1}}})},
               {{"render", {{"clearColor", {0, 1, 0}}, {"lightIntensity", "bright"}, {"shadows", 3}}}}));
    engine_->Run(1);
    engine::RenderStats stats;
    // The clear colour has three parts and is accepted. The red cube stays unseen because no
    // camera draws it.
    EXPECT_TRUE(Near(Centre(Draw(&stats)), Bytes(0, 1, 0)));
    EXPECT_EQ(stats.cameras, 0);
    std::vector<std::string> errors;
    for (const auto& e : engine::Log::Entries())
        if (e.level == engine::LogLevel::Error) errors.push_back(e.text);
    // Exactly two, so the valid clear colour beside the bad settings must not be reported.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("settings.render.lightIntensity"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Fixture"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("settings.render.shadows"), std::string::npos) << errors[1];
}

}  // namespace

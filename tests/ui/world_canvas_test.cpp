// World-space canvases: hit by the main camera's ray and located on screen through it.

#include "engine/camera/camera.h"
#include "engine/ui/ui_draw.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using engine::PointerAction;
using engine::Vec2;

class WorldCanvasTest : public UiTest {
protected:
    void SetUp() override {
        if (!te->registry().Find("Camera")) engine::RegisterCameraTypes(te->registry());
        // The camera 5 units behind the origin looks along +z at a 2 x 1 canvas
        // (200 x 100 units of 0.01) standing at the origin, facing it.
        json camera = {{"id", "cam"},
                       {"name", "cam"},
                       {"tag", "MainCamera"},
                       {"transform", {{"position", {0, 0, -5}}}},
                       {"components", {{{"type", "Camera"}, {"fieldOfView", 60}}}}};
        json canvas = {{"id", "world"},
                       {"name", "world"},
                       {"transform", {{"scale", {0.01, 0.01, 0.01}}}},
                       {"components",
                        {{{"type", "Canvas"}, {"renderMode", "WorldSpace"}},
                         {{"type", "RectTransform"}, {"sizeDelta", {200, 100}}}}}};
        json button = Element(
            "sign", "world", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
            {{{"type", "Image"}},
             {{"type", "Button"},
              {"onClick", {{{"target", {{"ref", "recorder"}}}, {"method", "HitWith"}, {"argument", "sign"}}}}}});
        te.Load(Scene({camera,
                       canvas,
                       button,
                       {{"id", "recorder"}, {"name", "recorder"}, {"components", {{{"type", "Recorder"}}}}}}));
    }
    void Tap(Vec2 p) {
        te->input().FeedPointer(PointerAction::Down, p);
        te->input().FeedPointer(PointerAction::Up, p);
        te.Run(1);
    }
};

TEST_F(WorldCanvasTest, TheCamerasRayHitsTheCanvasWhereItIsSeen) {
    auto& calls = Find("recorder").GetComponent<Recorder>()->calls;
    // At distance 5 a 60-degree view is 2 * 5 * tan(30) = 5.77 units tall over 1920 pixels:
    // the canvas's half-width of 1 unit spans 333 pixels either side of the centre.
    const float pixelsPerUnit = 1920 / (2 * 5 * std::tan(glm::radians(30.0f)));
    Tap({540, 960});
    Tap({540 + 0.9f * pixelsPerUnit, 960});
    Tap({540 + 1.1f * pixelsPerUnit, 960});
    Tap({540, 960 + 0.6f * pixelsPerUnit});
    EXPECT_EQ(calls, (std::vector<std::string>{"HitWith:sign", "HitWith:sign"}));
}

TEST_F(WorldCanvasTest, ScreenCentreOfAWorldElementIsItsProjection) {
    auto c = engine::ui::ScreenCentreOf(*te->activeScene(), "sign");
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->x, 540, 0.5f);
    EXPECT_NEAR(c->y, 960, 0.5f);
    // Behind the camera it cannot be pressed, so it has no centre on screen.
    Find("world").transform().SetPosition({0, 0, -10});
    EXPECT_FALSE(engine::ui::ScreenCentreOf(*te->activeScene(), "sign"));
}

}  // namespace
}  // namespace ui_test

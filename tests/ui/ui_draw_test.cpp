// Drawing the UI into the frame, and the screen centres that replays press.

#include <variant>

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_draw.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using engine::Vec2;
using engine::render::RenderFrame;
using engine::render::UiQuad;
using engine::render::UiText;

// Builds scenes as JSON, draws them into a fresh frame and reads back the quads, texts and world
// canvases that result. Several tests share this scene: a panel stretched over the canvas, an
// image fixed by its lower-left corner, and a label that fills the image. At 1080 x 1920 image and
// label both cover (100, 200, 300, 150), centre (250, 275), and many expected numbers derive from
// that. Drawing does not step the engine, so a change to an object must show in the very next
// Draw.
json PanelScene() {
    json panel =
        UiTest::Element("panel", "canvas", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}});
    json image = UiTest::Element("image", "panel",
                                 {{"anchorMin", {0, 0}},
                                  {"anchorMax", {0, 0}},
                                  {"pivot", {0, 0}},
                                  {"anchoredPosition", {100, 200}},
                                  {"sizeDelta", {300, 150}}},
                                 {{{"type", "Image"}, {"color", {1, 0, 0, 0.5}}}});
    json label =
        UiTest::Element("label", "image", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
                        {{{"type", "Text"},
                          {"text", "DRAG TO HANG \n CLOTHES"},
                          {"fontSize", 48},
                          {"alignment", "UpperRight"},
                          {"color", {0, 0, 1, 1}}}});
    return UiTest::Scene({UiTest::CanvasEntry(), panel, image, label});
}

// Starts from an empty frame each time, so repeated calls in a test do not pile up items.
RenderFrame Draw(engine::Scene& scene, Vec2 screen) {
    RenderFrame frame;
    engine::ui::AppendUi(scene, nullptr, screen, {}, frame);
    return frame;
}

struct DrawCase {
    const char* label;
    Vec2 screen;
    engine::render::Rect rect;
    float fontSize;
};

class AppendUiTest : public UiTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(AppendUiTest, MakesAQuadAndATextAtThePixelRect) {
    const DrawCase& c = GetParam();
    te.Load(PanelScene());
    RenderFrame frame = Draw(*te->activeScene(), c.screen);
    // The panel has no graphic of its own, so three elements give two items.
    ASSERT_EQ(frame.ui.size(), 2u);
    const auto* quad = std::get_if<UiQuad>(&frame.ui[0]);
    const auto* text = std::get_if<UiText>(&frame.ui[1]);
    ASSERT_TRUE(quad && text) << "the image, then the text on top of it";
    EXPECT_EQ(quad->rect, c.rect);
    EXPECT_EQ(quad->color, engine::render::Rgba(1, 0, 0, 0.5f));
    EXPECT_FALSE(quad->texture.Valid());
    EXPECT_EQ(text->rect, c.rect);
    EXPECT_EQ(text->text, "DRAG TO HANG \n CLOTHES");
    EXPECT_FLOAT_EQ(text->size, c.fontSize);
    EXPECT_EQ(text->hAlign, engine::render::HAlign::Right);
    EXPECT_EQ(text->vAlign, engine::render::VAlign::Top);
    EXPECT_TRUE(frame.worldCanvases.empty());
}

// 1080 x 1920 is scale 1. At half that in both directions the lengths halve, the font with them:
// 100 becomes 50 and 48 becomes 24.
INSTANTIATE_TEST_SUITE_P(Screens, AppendUiTest,
                         ::testing::Values(DrawCase{"reference", {1080, 1920}, {100, 200, 300, 150}, 48},
                                           DrawCase{"half_size", {540, 960}, {50, 100, 150, 75}, 24}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(UiTest, HiddenAndInvisibleElementsAreNotDrawn) {
    te.Load(PanelScene());
    Find("label").SetActive(false);
    EXPECT_EQ(Draw(*te->activeScene(), {1080, 1920}).ui.size(), 1u);
    Find("label").SetActive(true);
    // Alpha belongs to the image alone, unlike SetActive, which also takes the children away; the
    // text is thus the last item left for the hidden panel to remove.
    Find("image").GetComponent<engine::ui::Image>()->color.a = 0;
    EXPECT_EQ(Draw(*te->activeScene(), {1080, 1920}).ui.size(), 1u)
        << "a clear image draws nothing, its text still does";
    Find("panel").SetActive(false);
    EXPECT_TRUE(Draw(*te->activeScene(), {1080, 1920}).ui.empty());
}

TEST_F(UiTest, CanvasesDrawInSortingOrder) {
    // Called on the spot with red 0.9; the red channel is what tells the two quads apart after
    // sorting.
    json image = [](const std::string& id, const std::string& parent, float red) {
        return UiTest::Element(id, parent, {{"sizeDelta", {10, 10}}}, {{{"type", "Image"}, {"color", {red, 0, 0, 1}}}});
    }("high", "over", 0.9f);
    // The canvas with order 3 is listed first, so drawing in document order would fail.
    te.Load(
        Scene({CanvasEntry(3, "over"), image, CanvasEntry(0),
               Element("low", "canvas", {{"sizeDelta", {10, 10}}}, {{{"type", "Image"}, {"color", {0.1, 0, 0, 1}}}})}));
    RenderFrame frame = Draw(*te->activeScene(), {1080, 1920});
    ASSERT_EQ(frame.ui.size(), 2u);
    EXPECT_FLOAT_EQ(std::get<UiQuad>(frame.ui[0]).color.r, 0.1f);
    EXPECT_FLOAT_EQ(std::get<UiQuad>(frame.ui[1]).color.r, 0.9f);
}

TEST_F(UiTest, AWorldCanvasGoesToTheWorldCanvasList) {
    // 200 x 100 canvas units at 0.01 world units each, centred on (0, 1, 5).
    json canvas = {
        {"id", "world"},
        {"name", "world"},
        {"transform", {{"position", {0, 1, 5}}, {"scale", {0.01, 0.01, 0.01}}}},
        {"components",
         {{{"type", "Canvas"}, {"renderMode", "WorldSpace"}}, {{"type", "RectTransform"}, {"sizeDelta", {200, 100}}}}}};
    // Anchored to the right half of the canvas, so in canvas units from the lower-left corner its
    // rectangle is (100, 0, 100, 100).
    json label = Element("label", "world", {{"anchorMin", {0.5, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
                         {{{"type", "Image"}}});
    te.Load(Scene({canvas, label}));
    RenderFrame frame = Draw(*te->activeScene(), {1080, 1920});
    EXPECT_TRUE(frame.ui.empty());
    ASSERT_EQ(frame.worldCanvases.size(), 1u);
    const auto& w = frame.worldCanvases[0];
    ASSERT_EQ(w.items.size(), 1u);
    const auto& r = std::get<UiQuad>(w.items[0]).rect;
    EXPECT_NEAR(r.x, 100, 1e-3f);
    EXPECT_NEAR(r.y, 0, 1e-3f);
    EXPECT_NEAR(r.width, 100, 1e-3f);
    EXPECT_NEAR(r.height, 100, 1e-3f);
    // Canvas corners in world space: 200 x 100 units at 0.01 reach 1 and 0.5 either side of the
    // centre (0, 1, 5), so x runs from -1 to 1 and y from 0.5 to 1.5.
    const glm::vec4 lo = w.canvasToWorld * glm::vec4(0, 0, 0, 1);
    const glm::vec4 hi = w.canvasToWorld * glm::vec4(200, 100, 0, 1);
    EXPECT_NEAR(lo.x, -1, 1e-5f);
    EXPECT_NEAR(lo.y, 0.5f, 1e-5f);
    EXPECT_NEAR(hi.x, 1, 1e-5f);
    EXPECT_NEAR(hi.y, 1.5f, 1e-5f);
    EXPECT_NEAR(hi.z, 5, 1e-5f);
}

TEST_F(UiTest, ScreenCentreOfAShownElementAndNothingForAHiddenOne) {
    te.Load(PanelScene());
    auto centre = engine::ui::ScreenCentreOf(*te->activeScene(), "image");
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 250, 1e-3f);
    EXPECT_NEAR(centre->y, 275, 1e-3f);
    Find("panel").SetActive(false);
    EXPECT_FALSE(engine::ui::ScreenCentreOf(*te->activeScene(), "image")) << "hidden with its panel";
    // The panel is shown again first, so that the next empty result comes from the disabled
    // canvas.
    Find("panel").SetActive(true);
    Find("canvas").GetComponent<engine::ui::Canvas>()->SetEnabled(false);
    EXPECT_FALSE(engine::ui::ScreenCentreOf(*te->activeScene(), "image")) << "its canvas is off";
    EXPECT_FALSE(engine::ui::ScreenCentreOf(*te->activeScene(), "nothing by this name"));
}

TEST_F(UiTest, ScreenCentreFollowsTheScreenSize) {
    // ScreenCentreOf is given no size and goes by the engine's, set here before loading; the
    // centre (250, 275) halves to (125, 137.5).
    te->SetScreenSize({540, 960});
    te.Load(PanelScene());
    auto centre = engine::ui::ScreenCentreOf(*te->activeScene(), "image");
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 125, 1e-3f);
    EXPECT_NEAR(centre->y, 137.5f, 1e-3f);
}

TEST_F(UiTest, APressedButtonIsDrawnPressedDownWithItsLabelAndComesBackOnRelease) {
    json doc = PanelScene();
    // The button goes on the image's own object, so pressing it must carry the label along as its
    // child. The document has to be changed before it is loaded.
    for (auto& o : doc["objects"])
        if (o["id"] == "image") o["components"].push_back({{"type", "Button"}, {"pressedColor", {1, 1, 1, 1}}});
    te.Load(doc);
    const engine::render::Rect laidOut{100, 200, 300, 150};
    auto rects = [&] {
        RenderFrame frame = Draw(*te->activeScene(), {1080, 1920});
        return std::pair{std::get<UiQuad>(frame.ui[0]).rect, std::get<UiText>(frame.ui[1])};
    };
    EXPECT_EQ(rects().first, laidOut);
    auto* button = Find("image").GetComponent<engine::ui::Button>();
    // Pressed directly, without pointer input or a frame: the width goes from 300 to 282 and x
    // from 100 to 250 - 141 = 109, which keeps the centre.
    button->Press();
    const auto [quad, text] = rects();
    // 6 % smaller about the button's centre (250, 275), the label with it.
    EXPECT_NEAR(quad.width, 300 * 0.94f, 1e-3f);
    EXPECT_NEAR(quad.height, 150 * 0.94f, 1e-3f);
    EXPECT_NEAR(quad.x + quad.width / 2, 250, 1e-3f);
    EXPECT_NEAR(quad.y + quad.height / 2, 275, 1e-3f);
    EXPECT_EQ(text.rect, quad);
    EXPECT_NEAR(text.size, 48 * 0.94f, 1e-3f);
    // The rectangle must return exactly, with no frame run and nothing left over from the shrink.
    button->Release();
    EXPECT_EQ(rects().first, laidOut);
}

TEST_F(UiTest, AnEndCardGrowsIntoPlaceEachTimeItIsShown) {
    json doc = PanelScene();
    for (auto& o : doc["objects"])
        if (o["id"] == "image") o["components"].push_back({{"type", "PopIn"}, {"seconds", 0.2}, {"fromScale", 0.8}});
    te.Load(doc);
    auto quadWidth = [&] { return std::get<UiQuad>(Draw(*te->activeScene(), {1080, 1920}).ui[0]).rect.width; };
    auto textSize = [&] { return std::get<UiText>(Draw(*te->activeScene(), {1080, 1920}).ui[1]).size; };
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        // The image is already shown at this point, so it is hidden first to make the next call a
        // new showing; the second pass proves that the growth starts again.
        Find("image").SetActive(false);
        Find("image").SetActive(true);
        EXPECT_NEAR(quadWidth(), 300 * 0.8f, 1.0f);  // from 80 %, the label with it
        EXPECT_NEAR(textSize(), 48 * 0.8f, 0.5f);
        te.RunFor(0.1);
        EXPECT_GT(quadWidth(), 300 * 0.8f + 1);
        EXPECT_LT(quadWidth(), 300.0f);
        // 0.25 s have now passed, more than the 0.2 s of growth, so the size must be full.
        te.RunFor(0.15);
        EXPECT_FLOAT_EQ(quadWidth(), 300.0f);
        EXPECT_FLOAT_EQ(textSize(), 48.0f);
    }
}

}  // namespace
}  // namespace ui_test

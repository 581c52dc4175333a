// Layout of rectangles: anchors, pivot, scale, nesting, and the canvas's
// scaling from its reference resolution to the screen.

#include <cmath>

#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_draw.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using engine::Vec2;
using engine::render::Rect;

// x and y are the lower-left corner, with y growing upwards from the bottom of the screen. The
// tolerance of a thousandth of a pixel absorbs float rounding in the layout.
void ExpectRect(const Rect& r, const Rect& want) {
    EXPECT_NEAR(r.x, want.x, 1e-3f);
    EXPECT_NEAR(r.y, want.y, 1e-3f);
    EXPECT_NEAR(r.width, want.width, 1e-3f);
    EXPECT_NEAR(r.height, want.height, 1e-3f);
}

// rect holds just the RectTransform fields that a case sets. The centre case gives only a size, so
// it also pins the defaults: anchors and pivot in the middle.
struct PlacementCase {
    const char* label;
    json rect;
    float scale;
    Rect want;  // screen pixels on the 1080 x 1920 reference screen
};

class RectPlacement : public UiTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(RectPlacement, LandsOnTheScreenRectangle) {
    const PlacementCase& c = GetParam();
    json element = Element("e", "canvas", c.rect);
    // The scale belongs to the transform, not to the RectTransform fields, and so applies about
    // the pivot without changing sizeDelta.
    element["transform"] = {{"scale", {c.scale, c.scale, 1}}};
    te.Load(Scene({CanvasEntry(), element}));
    // Asked for straight after loading, with no frame run by the test in between.
    auto r = engine::ui::ScreenRectOf(Find("e"));
    ASSERT_TRUE(r);
    ExpectRect(*r, c.want);
}

// The pivot lands on the anchor point plus anchoredPosition, and the size is the anchors' span
// plus sizeDelta. For top_right the pivot is at (1070, 1900), so the lower-left corner is (970,
// 1850). For stretched_with_margins the width is 1080 - 40 = 1040, split into 20 on each side. For
// scaled_about_centre_pivot the size doubles to 200 x 100 around (540, 960), giving (440, 910),
// whereas a corner pivot keeps its corner at (10, 20).
INSTANTIATE_TEST_SUITE_P(
    Anchors, RectPlacement,
    ::testing::Values(PlacementCase{"centre", {{"sizeDelta", {100, 50}}}, 1, {490, 935, 100, 50}},
                      PlacementCase{"bottom_left",
                                    {{"anchorMin", {0, 0}},
                                     {"anchorMax", {0, 0}},
                                     {"pivot", {0, 0}},
                                     {"anchoredPosition", {10, 20}},
                                     {"sizeDelta", {100, 50}}},
                                    1,
                                    {10, 20, 100, 50}},
                      PlacementCase{"top_right",
                                    {{"anchorMin", {1, 1}},
                                     {"anchorMax", {1, 1}},
                                     {"pivot", {1, 1}},
                                     {"anchoredPosition", {-10, -20}},
                                     {"sizeDelta", {100, 50}}},
                                    1,
                                    {970, 1850, 100, 50}},
                      PlacementCase{"stretched_with_margins",
                                    {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {-40, -60}}},
                                    1,
                                    {20, 30, 1040, 1860}},
                      PlacementCase{"bottom_strip",
                                    {{"anchorMin", {0, 0}},
                                     {"anchorMax", {1, 0}},
                                     {"pivot", {0.5, 0}},
                                     {"anchoredPosition", {0, 100}},
                                     {"sizeDelta", {0, 200}}},
                                    1,
                                    {0, 100, 1080, 200}},
                      PlacementCase{"pivot_top_left_at_centre",
                                    {{"pivot", {0, 1}}, {"sizeDelta", {100, 50}}},
                                    1,
                                    {540, 910, 100, 50}},
                      PlacementCase{"scaled_about_centre_pivot", {{"sizeDelta", {100, 50}}}, 2, {440, 910, 200, 100}},
                      PlacementCase{"scaled_about_corner_pivot",
                                    {{"anchorMin", {0, 0}},
                                     {"anchorMax", {0, 0}},
                                     {"pivot", {0, 0}},
                                     {"anchoredPosition", {10, 20}},
                                     {"sizeDelta", {100, 50}}},
                                    0.5f,
                                    {10, 20, 50, 25}}),
    [](const auto& test) { return std::string(test.param.label); });

// Safe-area insets (a notch of 140 at the top, a home bar of 100 at the bottom, 30 at the left):
// what anchors to an edge moves inside them, the canvas scales to the smaller area, and a
// change of the insets alone lays the screen out again.
TEST_F(UiTest, EdgesAnchorInsideTheSafeAreaInsets) {
    // The two elements sit in opposite corners, so between them they touch all four edges of the
    // area.
    json top = Element("top", "canvas",
                       {{"anchorMin", {0, 1}}, {"anchorMax", {0, 1}}, {"pivot", {0, 1}}, {"sizeDelta", {100, 50}}});
    json bottom = Element("bottom", "canvas",
                          {{"anchorMin", {1, 0}}, {"anchorMax", {1, 0}}, {"pivot", {1, 0}}, {"sizeDelta", {100, 50}}});
    te.Load(Scene({CanvasEntry(), top, bottom}));
    ExpectRect(*engine::ui::ScreenRectOf(Find("top")), {0, 1870, 100, 50});
    ExpectRect(*engine::ui::ScreenRectOf(Find("bottom")), {980, 0, 100, 50});
    // The order is left, bottom, right, top. No frame is run before the rectangles are read again,
    // so the new insets must show in the very next query.
    te->SetSafeInsets({30, 100, 0, 140});
    // The area is 1050 x 1680 from (30, 100); the whole 1080 x 1920 reference fits it at 1680 / 1920.
    const float k = 1680.0f / 1920.0f;
    // k is 0.875, the smaller of the two ratios (the width would allow 1050 / 1080). The top edge
    // is at 1920 - 140 = 1780, and the element becomes 87.5 x 43.75 with its lower edge at
    // 1736.25.
    ExpectRect(*engine::ui::ScreenRectOf(Find("top")), {30, 1780 - 50 * k, 100 * k, 50 * k});
    // The right inset is 0, so the right edge stays at 1080 and x is 992.5; the bottom rests on
    // the inset of 100.
    ExpectRect(*engine::ui::ScreenRectOf(Find("bottom")), {1080 - 100 * k, 100, 100 * k, 50 * k});
}

TEST_F(UiTest, NestedRectanglesFollowTheirParentsSizeAndScale) {
    // With this pivot the panel covers x from 540 to 940 and y from 960 to 1160, which the
    // expected rectangles below are counted from.
    json panel = Element("panel", "canvas", {{"pivot", {0, 0}}, {"sizeDelta", {400, 200}}});
    json child = Element("child", "panel",
                         {{"anchorMin", {1, 1}}, {"anchorMax", {1, 1}}, {"pivot", {1, 1}}, {"sizeDelta", {100, 50}}});
    json fill = Element("fill", "panel", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {-20, -20}}});
    te.Load(Scene({CanvasEntry(), panel, child, fill}));
    // The panel's pivot (its bottom-left) sits at the screen centre.
    ExpectRect(*engine::ui::ScreenRectOf(Find("child")), {840, 1110, 100, 50});
    // 20 units less than the panel each way, centred in it: a margin of 10 on every side.
    ExpectRect(*engine::ui::ScreenRectOf(Find("fill")), {550, 970, 380, 180});
    // Halving the panel's scale halves its children about the panel's pivot.
    Find("panel").transform().SetLocalScale({0.5f, 0.5f, 1});
    // The child's corner was 300 right of and 150 above the panel's pivot; half of that is 150 and
    // 75, hence (690, 1035).
    ExpectRect(*engine::ui::ScreenRectOf(Find("child")), {690, 1035, 50, 25});
    // The margin shrinks with the rest, from 10 to 5 pixels.
    ExpectRect(*engine::ui::ScreenRectOf(Find("fill")), {545, 965, 190, 90});
}

TEST_F(UiTest, AScriptMoveOfTheTransformBecomesTheAnchoredPosition) {
    // With the default centre anchors, anchoredPosition is measured from the screen centre (540,
    // 960).
    te.Load(Scene({CanvasEntry(), Element("e", "canvas", {{"sizeDelta", {100, 100}}})}));
    te.Run(1);
    // World positions of screen-space elements are screen pixels, as a finger-following hand expects.
    Find("e").transform().SetPosition({300, 400, 0});
    // The move has to survive a frame: a layout that placed the element from its old anchored
    // position would put it back at the centre.
    te.Run(1);
    auto* rect = Find("e").GetComponent<engine::ui::RectTransform>();
    EXPECT_NEAR(rect->anchoredPosition().x, 300 - 540, 1e-3f);
    EXPECT_NEAR(rect->anchoredPosition().y, 400 - 960, 1e-3f);
    // The pivot is in the middle, so the corner lies 50 left of and below (300, 400).
    ExpectRect(*engine::ui::ScreenRectOf(Find("e")), {250, 350, 100, 100});
    // And the anchored position still drives the transform afterwards.
    rect->SetAnchoredPosition({0, 0});
    // The transform's position is read directly below, so a frame runs first to lay the element
    // out.
    te.Run(1);
    EXPECT_NEAR(Find("e").transform().position().x, 540, 1e-3f);
    EXPECT_NEAR(Find("e").transform().position().y, 960, 1e-3f);
}

// match counts only in the MatchWidthOrHeight mode, where 0 follows the width and 1 the height;
// the Expand and Shrink cases carry 0.5 without effect on their scale.
struct ScalingCase {
    const char* label;
    Vec2 screen;
    const char* mode;
    float match;
    float scale;  // screen pixels per canvas unit
};

class CanvasScaling : public UiTest, public ::testing::WithParamInterface<ScalingCase> {};

TEST_P(CanvasScaling, ScalesTheReferenceLayoutToTheScreen) {
    const ScalingCase& c = GetParam();
    // Set before the scene loads, so the canvas meets this screen from its first layout.
    te->SetScreenSize(c.screen);
    json canvas = CanvasEntry();
    // Relies on the Canvas being the first component of the entry that CanvasEntry returns.
    canvas["components"][0]["screenMatchMode"] = c.mode;
    canvas["components"][0]["matchWidthOrHeight"] = c.match;
    // A 100-unit square at the centre and a full-screen stretch.
    te.Load(Scene({canvas, Element("square", "canvas", {{"sizeDelta", {100, 100}}}),
                   Element("full", "canvas", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}})}));
    // In half_portrait the side is 50 pixels, so the square's corner is at (270 - 25, 480 - 25) =
    // (245, 455).
    const float side = 100 * c.scale;
    ExpectRect(*engine::ui::ScreenRectOf(Find("square")),
               {c.screen.x / 2 - side / 2, c.screen.y / 2 - side / 2, side, side});
    // The stretched element must fill the screen whatever the scale, so the canvas itself has to
    // take the screen's shape. In narrow_portrait_expand it is 1080 units wide but 1920 / 0.8333 =
    // 2304 high, more than the reference.
    ExpectRect(*engine::ui::ScreenRectOf(Find("full")), {0, 0, c.screen.x, c.screen.y});
}

// Expand takes the smaller of the width and height ratios, so the whole reference fits; Shrink
// takes the larger. A 1920 x 1080 screen gives 1920 / 1080 = 1.778 and 1080 / 1920 = 0.5625, which
// separates the modes, while on half_portrait both ratios are 0.5.
INSTANTIATE_TEST_SUITE_P(
    Screens, CanvasScaling,
    ::testing::Values(ScalingCase{"reference_portrait", {1080, 1920}, "Expand", 0.5f, 1.0f},
                      ScalingCase{"half_portrait", {540, 960}, "Expand", 0.5f, 0.5f},
                      ScalingCase{"narrow_portrait_expand", {900, 1920}, "Expand", 0.5f, 900.0f / 1080.0f},
                      ScalingCase{"landscape_expand", {1920, 1080}, "Expand", 0.5f, 1080.0f / 1920.0f},
                      ScalingCase{"landscape_shrink", {1920, 1080}, "Shrink", 0.5f, 1920.0f / 1080.0f},
                      ScalingCase{"landscape_match_width", {1920, 1080}, "MatchWidthOrHeight", 0, 1920.0f / 1080.0f},
                      ScalingCase{"landscape_match_height", {1920, 1080}, "MatchWidthOrHeight", 1, 1080.0f / 1920.0f},
                      // The logarithmic blend of 16/9 and 9/16 is exactly 1.
                      ScalingCase{"landscape_match_half", {1920, 1080}, "MatchWidthOrHeight", 0.5f, 1.0f}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace ui_test

// The progress bar: its value scales the fill horizontally and decreases by percent.

#include "engine/ui/progress_bar.h"
#include "engine/ui/ui_draw.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

// start and value are fractions of a full bar, while decreases are in percent, so a decrease of 25
// takes 0.25 off.
struct DecreaseCase {
    const char* label;
    float start;
    std::vector<float> decreases;  // percent, in order
    float value;
};

class ProgressBarDecrease : public UiTest, public ::testing::WithParamInterface<DecreaseCase> {};

TEST_P(ProgressBarDecrease, ScalesTheFillToTheValue) {
    const DecreaseCase& c = GetParam();
    // 400 wide and centred on the 1080-pixel screen, the bar begins at 540 - 200 = 340, the left
    // edge checked at the end.
    json bar = Element("bar", "canvas", {{"sizeDelta", {400, 40}}},
                       {{{"type", "ProgressBar"}, {"fill", {{"ref", "fill"}}}, {"value", c.start}}});
    // Stretched over the whole bar with its pivot on the left edge, so a horizontal scale pulls in
    // only the right end.
    json fill = Element("fill", "bar",
                        {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"pivot", {0, 0.5}}, {"sizeDelta", {0, 0}}},
                        {{{"type", "Image"}}});
    te.Load(Scene({CanvasEntry(), bar, fill}));
    auto* p = Find("bar").GetComponent<engine::ui::ProgressBar>();
    EXPECT_FLOAT_EQ(Find("fill").transform().localScale().x, c.start);
    // Each decrease is a share of the full bar, not of what is left: 1 less 10 and 30 percent is
    // 0.6, not 0.63. The value stops at 0, as when 50 percent is taken from 0.3.
    for (float d : c.decreases) p->Decrease(d);
    EXPECT_NEAR(p->value, c.value, 1e-6f);
    EXPECT_NEAR(Find("fill").transform().localScale().x, c.value, 1e-6f);
    EXPECT_EQ(Find("fill").transform().localScale().y, 1) << "only the width changes";
    // The fill shrinks towards its left edge, which stays where the bar begins.
    te.Run(1);
    auto r = engine::ui::ScreenRectOf(Find("fill"));
    // An empty bar must still give a rectangle, of width 0, since the never_below_empty case comes
    // through here too.
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->x, 340, 1e-3f);
    EXPECT_NEAR(r->width, 400 * c.value, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Values, ProgressBarDecrease,
                         ::testing::Values(DecreaseCase{"quarter", 1, {25}, 0.75f},
                                           DecreaseCase{"twice", 1, {10, 30}, 0.6f},
                                           DecreaseCase{"from_half", 0.5f, {20}, 0.3f},
                                           DecreaseCase{"never_below_empty", 0.3f, {50}, 0},
                                           DecreaseCase{"nothing", 0.8f, {0}, 0.8f}),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace ui_test

// The layout is redone only for what changed, and a change is in place by the end of the frame
// that made it, wherever in the frame it was made (Update, a tween, LateUpdate), without anything
// drawing or asking for a rectangle first.

#include <functional>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout_queue.h"
#include "engine/ui/rect_transform.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using engine::Vec2;
using engine::Vec3;
using engine::ui::RectTransform;

// Makes a change once, in its LateUpdate, as a script of a level would.
class Change : public engine::Behaviour {
public:
    std::function<void()> lateUpdate;
    void LateUpdate() override {
        if (auto f = std::exchange(lateUpdate, nullptr)) f();
    }
};

class LayoutQueueTest : public UiTest {
public:
    // The cases' changes reach the fixture's objects and engine.
    using UiTest::Find;
    using UiTest::te;

    // A 400 x 200 panel at the centre (pivot bottom-left), a child in its top-right corner, a
    // second panel, and a leaf at the bottom-left of the screen.
    void LoadPanels() {
        te.Load(
            Scene({CanvasEntry(), Element("panel", "canvas", {{"pivot", {0, 0}}, {"sizeDelta", {400, 200}}}),
                   Element("corner", "panel",
                           {{"anchorMin", {1, 1}}, {"anchorMax", {1, 1}}, {"pivot", {1, 1}}, {"sizeDelta", {100, 50}}}),
                   Element("other", "canvas", {{"anchoredPosition", {0, -500}}, {"sizeDelta", {200, 200}}}),
                   Element("leaf", "canvas",
                           {{"anchorMin", {0, 0}},
                            {"anchorMax", {0, 0}},
                            {"pivot", {0, 0}},
                            {"anchoredPosition", {10, 20}},
                            {"sizeDelta", {50, 50}}})}));
        te.Run(2);
    }
    engine::ui::LayoutQueue& Queue() { return te->activeScene()->Service<engine::ui::LayoutQueue>(); }
    RectTransform& Rect(const std::string& name) { return *Find(name).GetComponent<RectTransform>(); }
    Vec2 At(const std::string& name) { return Vec2(Find(name).transform().position()); }
    // Runs one frame in which `change` is made in LateUpdate.
    void InLateUpdate(std::function<void()> change) {
        Find("canvas").AddComponent<Change>().lateUpdate = std::move(change);
        te.Run(1);
    }
};

TEST_F(LayoutQueueTest, FramesWhereNothingChangesPlaceNothing) {
    LoadPanels();
    const int64_t placed = Queue().placed(), passes = Queue().passes();
    EXPECT_GT(placed, 0);
    te.Run(30);
    EXPECT_EQ(Queue().placed(), placed);
    EXPECT_EQ(Queue().passes(), passes);
    // A rotation or scale of an element applies on top of the layout: nothing to place either.
    Find("panel").transform().SetLocalScale({2, 2, 1});
    Find("leaf").transform().SetLocalEulerAngles({0, 0, 30});
    te.Run(3);
    EXPECT_EQ(Queue().placed(), placed);
}

TEST_F(LayoutQueueTest, OnlyWhatChangedAndWhatHangsFromItIsPlaced) {
    LoadPanels();
    int64_t placed = Queue().placed();
    // A move of the leaf places the leaf alone.
    Rect("leaf").SetAnchoredPosition({30, 40});
    te.Run(1);
    EXPECT_EQ(Queue().placed() - placed, 1);
    placed = Queue().placed();
    // The panel's new size places the panel and its child, not the others.
    Rect("panel").SetSizeDelta({500, 300});
    te.Run(1);
    EXPECT_EQ(Queue().placed() - placed, 2);
    placed = Queue().placed();
    // Setting a field to the value it has changes nothing (a list that sets its panels every frame).
    Rect("panel").SetSizeDelta({500, 300});
    Rect("corner").SetPivot({1, 1});
    Rect("leaf").SetAnchoredPosition({30, 40});
    te.Run(1);
    EXPECT_EQ(Queue().placed(), placed);
}

struct SameFrameCase {
    const char* label;
    std::function<void(LayoutQueueTest&)> change;  // made in LateUpdate
    const char* element;
    Vec2 want;  // world position (screen pixels) right after that frame
};

class SameFrame : public LayoutQueueTest, public ::testing::WithParamInterface<SameFrameCase> {};

// The panel's pivot sits at the screen centre (540, 960); the corner's pivot (its top-right) at
// the panel's top-right corner (940, 1160); the leaf's at (10, 20).
TEST_P(SameFrame, AChangeMadeInLateUpdateIsInPlaceWhenTheFrameEnds) {
    LoadPanels();
    ASSERT_EQ(At("corner"), Vec2(940, 1160));
    const SameFrameCase& c = GetParam();
    InLateUpdate([&] { c.change(*this); });
    const Vec2 at = At(c.element);
    EXPECT_NEAR(at.x, c.want.x, 1e-3f);
    EXPECT_NEAR(at.y, c.want.y, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SameFrame,
    ::testing::Values(
        SameFrameCase{"anchored_position",
                      [](auto& f) {
                          f.Rect("leaf").SetAnchoredPosition({110, 220});
                      },
                      "leaf",
                      {110, 220}},
        SameFrameCase{"parent_size_moves_the_child",
                      [](auto& f) {
                          f.Rect("panel").SetSizeDelta({200, 100});
                      },
                      "corner",
                      {740, 1060}},
        SameFrameCase{"parent_pivot_moves_the_child",
                      [](auto& f) {
                          f.Rect("panel").SetPivot({1, 1});
                      },
                      "corner",
                      {540, 960}},
        SameFrameCase{"anchors",
                      [](auto& f) {
                          f.Rect("corner").SetAnchorMin({0, 0}), f.Rect("corner").SetAnchorMax({0, 0});
                      },
                      "corner",
                      {540, 960}},
        SameFrameCase{"size_of_a_stretched_parent",
                      [](auto& f) {
                          f.Rect("panel").SetAnchorMin({0, 0});
                          f.Rect("panel").SetAnchorMax({1, 1});
                          f.Rect("panel").SetSizeDelta({0, 0});
                      },
                      "corner",
                      {1080, 1920}},
        SameFrameCase{"reparented_into_another_panel",
                      [](auto& f) { f.Find("corner").transform().SetParent(&f.Find("other").transform(), false); },
                      // The other panel: 200 x 200 centred at (540, 460); the corner hangs from its top-right.
                      "corner",
                      {640, 560}},
        SameFrameCase{"screen_size",
                      [](auto& f) {
                          f.te->SetScreenSize({540, 960});
                      },
                      "corner",
                      {470, 580}},
        SameFrameCase{
            "canvas_reference_resolution",
            [](auto& f) {
                f.Find("canvas").template GetComponent<engine::ui::Canvas>()->SetReferenceResolution({2160, 3840});
            },
            // Half a pixel per canvas unit: the corner is 200 x 100 pixels from the centre.
            "corner",
            {740, 1060}}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(LayoutQueueTest, ATweenOfTheAnchoredPositionIsInPlaceEveryFrame) {
    LoadPanels();
    engine::tween::AnchorPosTo(Rect("leaf"), {110, 20}, 1.0f);
    for (int f = 0; f < 5; ++f) {
        te.Run(1);
        // The tween runs after Update; the layout after LateUpdate: the transform follows at once.
        EXPECT_NEAR(At("leaf").x, Rect("leaf").anchoredPosition().x, 1e-3f) << "frame " << f;
    }
    EXPECT_GT(Rect("leaf").anchoredPosition().x, 10);
}

TEST_F(LayoutQueueTest, AnElementChangedWhileHiddenIsInPlaceWhenShown) {
    LoadPanels();
    Find("leaf").SetActive(false);
    te.Run(2);
    InLateUpdate([&] {
        Rect("leaf").SetAnchoredPosition({300, 400});
        Find("leaf").SetActive(true);
    });
    EXPECT_EQ(At("leaf"), Vec2(300, 400));
}

// Whichever was set last counts: a move of the Transform, or the anchored position.
TEST_F(LayoutQueueTest, TheLaterOfAMoveAndAnAnchoredPositionWins) {
    LoadPanels();
    InLateUpdate([&] {
        Find("leaf").transform().SetPosition({500, 600, 0});
        Rect("leaf").SetAnchoredPosition({70, 80});
    });
    EXPECT_EQ(At("leaf"), Vec2(70, 80));
    InLateUpdate([&] {
        Rect("leaf").SetAnchoredPosition({90, 100});
        Find("leaf").transform().SetPosition({500, 600, 0});
    });
    EXPECT_EQ(At("leaf"), Vec2(500, 600));
    EXPECT_EQ(Rect("leaf").anchoredPosition(), Vec2(500, 600));
}

TEST_F(LayoutQueueTest, AnElementMadeDuringTheRunIsPlacedInTheFrameItIsMade) {
    LoadPanels();
    InLateUpdate([&] {
        engine::GameObject& made = te->activeScene()->CreateObject("made");
        made.transform().SetParent(&Find("panel").transform(), false);
        RectTransform& r = made.AddComponent<RectTransform>();
        r.SetAnchorMin({1, 0});
        r.SetAnchorMax({1, 0});
        r.SetAnchoredPosition({-20, 30});
    });
    EXPECT_EQ(At("made"), Vec2(920, 990));
}

}  // namespace
}  // namespace ui_test

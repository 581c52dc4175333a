// The scroll-snap list: a drag scrolls it, a release snaps it to the nearest panel (after its
// inertia), and removing a panel closes the gap.

#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_snap.h"
#include "support/test_engine.h"

namespace {

using engine::Vec2;

// A screen-space list of four 200-unit panels, 250 units apart, in the lower half of the screen.
const char* kScene = R"({"objects": [
    {"id": "canvas", "name": "Canvas", "components": [{"type": "Canvas"}]},
    {"id": "list", "name": "List", "parent": "canvas", "components": [
        {"type": "RectTransform", "anchoredPosition": [0, -500], "sizeDelta": [1000, 300]},
        {"type": "Image", "color": [1, 1, 1, 0.1]},
        {"type": "ScrollSnap", "content": {"ref": "content"}, "spacing": 250}]},
    {"id": "content", "name": "Content", "parent": "list", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}]},
    {"id": "p0", "name": "P0", "parent": "content", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"}]},
    {"id": "p1", "name": "P1", "parent": "content", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"}]},
    {"id": "p2", "name": "P2", "parent": "content", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"}]},
    {"id": "p3", "name": "P3", "parent": "content", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"}]}
]})";

class ScrollSnapTest : public testing::Test {
protected:
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kScene));
        snap = scene->Find("List")->GetComponent<engine::ui::ScrollSnap>();
        e.Run(2);
    }
    float X(const char* name) {
        return scene->Find(name)->GetComponent<engine::ui::RectTransform>()->anchoredPosition().x;
    }
    // Drags from x0 to x1 (screen pixels, at the list's height) over `frames` frames, holding at the end if asked.
    void Drag(float x0, float x1, int frames, int hold = 0) {
        const float y = 960 - 500;
        e->input().FeedPointer(engine::PointerAction::Down, {x0, y});
        e.Run(1);
        for (int i = 1; i <= frames; ++i) {
            e->input().FeedPointer(engine::PointerAction::Move, {x0 + (x1 - x0) * i / frames, y});
            e.Run(1);
        }
        e.Run(hold);
        e->input().FeedPointer(engine::PointerAction::Up, {x1, y});
        e.Run(1);
    }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
    engine::ui::ScrollSnap* snap = nullptr;
};

TEST_F(ScrollSnapTest, AHeldDragSnapsToTheNearestPanel) {
    // Screen-space canvas units are pixels at 1080 x 1920.
    Drag(800, 800 - 340, 10, 5);
    e.RunFor(1.0);
    EXPECT_EQ(snap->currentPanel(), 1);
    EXPECT_NEAR(snap->scrollPosition(), 250, 0.5f);
    EXPECT_NEAR(X("Content"), -250, 0.5f);
    Drag(300, 300 + 80, 10, 5);  // less than half a panel back: it returns to panel 1
    e.RunFor(1.0);
    EXPECT_NEAR(snap->scrollPosition(), 250, 0.5f);
}

TEST_F(ScrollSnapTest, AFlingCarriesOnBeforeItSnaps) {
    Drag(900, 900 - 200, 4);  // released while moving fast
    e.RunFor(2.0);
    EXPECT_GE(snap->currentPanel(), 2) << "inertia took it past the panel under the finger";
    EXPECT_NEAR(snap->scrollPosition(), snap->currentPanel() * 250.0f, 0.5f);
    Drag(100, 100 + 3000, 10, 5);  // far past the first panel: it comes back to it
    e.RunFor(2.0);
    EXPECT_NEAR(snap->scrollPosition(), 0, 0.5f);
}

TEST_F(ScrollSnapTest, RemovingAPanelClosesTheGap) {
    EXPECT_NEAR(X("P2"), 500, 0.01f);
    snap->RemovePanel(1);
    snap->RemovePanel(-1);
    snap->RemovePanel(7);
    EXPECT_EQ(snap->panelCount(), 3);
    e.RunFor(1.0);
    EXPECT_EQ(scene->Find("P1"), nullptr);
    EXPECT_NEAR(X("P0"), 0, 0.02f);
    EXPECT_NEAR(X("P2"), 250, 0.02f);
    EXPECT_NEAR(X("P3"), 500, 0.02f);
    snap->GoToPanel(2);
    snap->RemovePanel(2);  // the last one, while shown: the list stays within its panels
    e.RunFor(1.0);
    EXPECT_EQ(snap->currentPanel(), 1);
    EXPECT_NEAR(snap->scrollPosition(), 250, 0.5f);
}

}  // namespace

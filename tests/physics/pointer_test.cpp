/*
 * Checks which objects hear pointer presses, drags and releases. The fixture loads a camera facing
 * a plain box, a box on layer 2 and a trigger box. Tests turn an object's position into a screen
 * point, feed pointer events there and run frames, and then compare the Probe's hooks in order.
 * Events take effect when a frame runs, so feeding alone calls nothing.
 */
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "physics_fixture.h"

namespace {

using engine::PointerAction;
using engine::Vec2;
using namespace physics_test;

// A camera at z = -10 looking along +z onto a unit box at the origin, whose
// centre lands in the middle of the 1080 x 1920 screen.
constexpr const char* kScene = R"({"objects": [
    {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -10]}, "components": [{"type": "Camera"}]},
    {"name": "Button", "components": [{"type": "BoxCollider"}, {"type": "Probe"}]},
    {"name": "Hidden", "layer": 2, "transform": {"position": [3, 0, 0]}, "components": [{"type": "BoxCollider"}, {"type": "Probe"}]},
    {"name": "Zone", "transform": {"position": [-3, 0, 0]}, "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "Probe"}]}
]})";

// Registers Probe before loading, because the scene text names it. A test makes its own copy, so
// no pressed state carries over.
struct Fixture {
    engine::Engine e;
    engine::Scene* s = nullptr;
    Fixture() {
        RegisterProbe(e);
        s = &Load(e, kScene);
    }
    Probe& probe(const char* name) { return *Find(*s, name).GetComponent<Probe>(); }
    // Drops the depth that WorldToScreenPoint returns in z; pointer events take pixels only.
    Vec2 screenOf(const char* name) {
        const auto p = engine::Camera::main()->WorldToScreenPoint(Find(*s, name).transform().position());
        return {p.x, p.y};
    }
    // Runs one frame per event, so each event's callbacks can be checked separately.
    void Feed(PointerAction a, Vec2 at) {
        e.input().FeedPointer(a, at);
        e.Frame(1 / 60.0f);
    }
};

std::vector<std::string> Hooks(const Probe& p) {
    std::vector<std::string> out;
    for (auto& h : p.heard) out.push_back(h.hook);
    return out;
}

TEST(Pointer, PressAndReleaseOverAColliderCallDownAndUp) {
    Fixture f;
    const Vec2 at = f.screenOf("Button");
    EXPECT_NEAR(at.x, 540, 1e-3f);
    f.Feed(PointerAction::Down, at);
    EXPECT_EQ(Hooks(f.probe("Button")), (std::vector<std::string>{"MouseDown"}));
    f.Feed(PointerAction::Up, at);
    EXPECT_EQ(Hooks(f.probe("Button")), (std::vector<std::string>{"MouseDown", "MouseUp"}));
}

TEST(Pointer, DragFollowsThePressedObjectAfterThePointerLeavesIt) {
    Fixture f;
    f.Feed(PointerAction::Down, f.screenOf("Button"));
    f.Feed(PointerAction::Move, Vec2(10, 10));
    // A frame with no new event still drags: the hook comes once per frame while the press is
    // held. The move gives the first MouseDrag and this frame the second; the press and release
    // frames add none.
    f.e.Frame(1 / 60.0f);
    f.Feed(PointerAction::Up, Vec2(10, 10));
    EXPECT_EQ(Hooks(f.probe("Button")), (std::vector<std::string>{"MouseDown", "MouseDrag", "MouseDrag", "MouseUp"}));
}

// (10, 10) is near a screen corner, away from every box. "Hidden" is on layer 2, which presses
// pass over although its collider is an ordinary one.
TEST(Pointer, PressesThatMissOrHitTheIgnoredLayerCallNothing) {
    Fixture f;
    f.Feed(PointerAction::Down, Vec2(10, 10));
    f.Feed(PointerAction::Up, Vec2(10, 10));
    f.Feed(PointerAction::Down, f.screenOf("Hidden"));
    f.Feed(PointerAction::Up, f.screenOf("Hidden"));
    for (const char* n : {"Button", "Hidden", "Zone"}) EXPECT_TRUE(f.probe(n).heard.empty()) << n;
}

TEST(Pointer, TriggersTakePresses) {
    Fixture f;
    // Both events are fed before a single frame, so a quick tap must not lose its press: they are
    // handled in order, with no drag between them.
    f.e.input().FeedPointer(PointerAction::Down, f.screenOf("Zone"));
    f.e.input().FeedPointer(PointerAction::Up, f.screenOf("Zone"));
    f.e.Frame(1 / 60.0f);
    EXPECT_EQ(Hooks(f.probe("Zone")), (std::vector<std::string>{"MouseDown", "MouseUp"}));
}

}  // namespace

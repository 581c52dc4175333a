/*
 * Feeds mouse and touch input to a scene with a camera and checks which objects hear down, drag
 * and up. An object's world position is projected to the screen to find where to press, the event
 * is queued on the engine's input, and the next Frame delivers it to the object under the pointer
 * or the one already held. The probes' hook lists are compared whole, so an extra or misplaced
 * call fails as well as a missing one.
 */
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "physics_fixture.h"

namespace {

using engine::PointerAction;
using engine::TouchPhase;
using engine::Vec2;
using namespace physics_test;

// A camera at z = -10 looking along +z onto a unit box at the origin, whose
// centre lands in the middle of the 1080 x 1920 screen.
constexpr const char* kScene = R"({"objects": [
    {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 0, -10]}, "components": [{"type": "Camera"}]},
    {"name": "Button", "components": [{"type": "BoxCollider"}, {"type": "Probe"}]},
    {"name": "Hidden", "layer": 2, "transform": {"position": [3, 0, 0]}, "components": [{"type": "BoxCollider"}, {"type": "Probe"}]},
    {"name": "Zone", "transform": {"position": [-3, 0, 0]}, "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "Probe"}]},
    {"name": "Ground", "transform": {"position": [0, -3, 0]}, "components": [{"type": "BoxCollider"}]}
]})";

struct Fixture {
    engine::Engine e;
    engine::Scene* s = nullptr;
    Fixture() {
        RegisterProbe(e);
        s = &Load(e, kScene);
    }
    Probe& probe(const char* name) { return *Find(*s, name).GetComponent<Probe>(); }
    // Drops the depth, leaving the pixel at which the object's centre appears. Needs an enabled
    // main camera.
    Vec2 screenOf(const char* name) {
        const auto p = engine::Camera::main()->WorldToScreenPoint(Find(*s, name).transform().position());
        return {p.x, p.y};
    }
    void Feed(PointerAction a, Vec2 at) {
        e.input().FeedPointer(a, at);
        e.Frame(1 / 60.0f);
    }
    // Only queues the touch; the caller runs the frame, so that several fingers can act in the
    // same one.
    void Touch(int finger, TouchPhase phase, Vec2 at) { e.input().FeedTouch(finger, phase, at); }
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
    // This frame drags though the pointer has left the button, and the next drags again without
    // any new input. The frame of the release calls up and no drag, hence two drags in all.
    f.Feed(PointerAction::Move, Vec2(10, 10));
    f.e.Frame(1 / 60.0f);
    f.Feed(PointerAction::Up, Vec2(10, 10));
    EXPECT_EQ(Hooks(f.probe("Button")), (std::vector<std::string>{"MouseDown", "MouseDrag", "MouseDrag", "MouseUp"}));
}

TEST(Pointer, PressesThatMissOrHitTheIgnoredLayerCallNothing) {
    Fixture f;
    f.Feed(PointerAction::Down, Vec2(10, 10));
    f.Feed(PointerAction::Up, Vec2(10, 10));
    // Hidden has a collider and a probe, but sits on layer 2, which pointer presses pass over.
    f.Feed(PointerAction::Down, f.screenOf("Hidden"));
    f.Feed(PointerAction::Up, f.screenOf("Hidden"));
    for (const char* n : {"Button", "Hidden", "Zone"}) EXPECT_TRUE(f.probe(n).heard.empty()) << n;
}

TEST(Pointer, TriggersTakePresses) {
    Fixture f;
    // Both events go in before one frame, which must deliver each in order rather than just the
    // last state.
    f.e.input().FeedPointer(PointerAction::Down, f.screenOf("Zone"));
    f.e.input().FeedPointer(PointerAction::Up, f.screenOf("Zone"));
    f.e.Frame(1 / 60.0f);
    EXPECT_EQ(Hooks(f.probe("Zone")), (std::vector<std::string>{"MouseDown", "MouseUp"}));
}

// Two fingers: each acts on what it touches. A finger resting on nothing does not keep a
// second one from pressing and dragging an object (the pointer follows the second finger to
// its lift, whichever lifts first); a finger holding an object keeps it, and a second finger's
// landing presses nothing else.
TEST(Pointer, EachFingerActsOnWhatItTouches) {
    struct Case {
        const char* name;
        const char* first;   // where finger 1 rests (null: on nothing)
        const char* second;  // where finger 2 lands
        bool firstLiftsFirst;
        std::vector<std::string> button, zone;
    };
    // What the second finger causes frame by frame: down on landing, a drag when it moves, a drag
    // in the frame where it rests, up when it lifts.
    const std::vector<std::string> press{"MouseDown", "MouseDrag", "MouseDrag", "MouseUp"};
    // In the hold case the first finger presses a frame earlier, so the button gets one drag more:
    // for the landing, the move and the resting frame of the other finger.
    const std::vector<Case> cases{
        {"rest on nothing, drag the button", nullptr, "Button", false, press, {}},
        {"rest on nothing, drag the button, the rest lifts first", nullptr, "Button", true, press, {}},
        {"rest on nothing, press the trigger", nullptr, "Zone", false, {}, press},
        {"rest on the ground (no behaviour hears it), drag the button", "Ground", "Button", false, press, {}},
        {"hold the button, land on the trigger",
         "Button",
         "Zone",
         false,
         {"MouseDown", "MouseDrag", "MouseDrag", "MouseDrag", "MouseUp"},
         {}},
        {"rest on nothing, land on nothing", nullptr, nullptr, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const Vec2 rest = c.first ? f.screenOf(c.first) : Vec2(10, 10);
        const Vec2 land = c.second ? f.screenOf(c.second) : Vec2(1000, 1800);
        f.Touch(1, TouchPhase::Began, rest);
        f.e.Frame(1 / 60.0f);
        f.Touch(2, TouchPhase::Began, land);
        f.e.Frame(1 / 60.0f);
        const Vec2 moved = land + Vec2(30, 40);
        f.Touch(2, TouchPhase::Moved, moved);
        f.e.Frame(1 / 60.0f);
        // If the first finger holds nothing that listens, the pointer moves over to a second one
        // that landed on an object. If that landed on nothing either, it stays with the first.
        if (!c.first || std::string(c.first) == "Ground") {
            EXPECT_EQ(f.e.input().mousePosition(), c.second ? moved : rest);
        }
        if (c.firstLiftsFirst) f.Touch(1, TouchPhase::Ended, rest);
        f.e.Frame(1 / 60.0f);
        f.Touch(2, TouchPhase::Ended, moved);
        if (!c.firstLiftsFirst) f.Touch(1, TouchPhase::Ended, rest);
        f.e.Frame(1 / 60.0f);
        // One idle frame more, so that a late drag or up would be caught.
        f.e.Frame(1 / 60.0f);
        EXPECT_EQ(Hooks(f.probe("Button")), c.button);
        EXPECT_EQ(Hooks(f.probe("Zone")), c.zone);
        EXPECT_TRUE(f.probe("Hidden").heard.empty());
    }
}

}  // namespace

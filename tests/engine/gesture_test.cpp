// The gesture layer: global finger events, the selection of the pressed selectable, dragging
// along a bounded plane; the first finger driving the pointer; the camera's screen-to-plane point.

#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "engine/gesture/gesture.h"
#include "support/test_engine.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using engine::gesture::Gestures;

// The camera looks along +z from 10 units back; a box to drag at the origin, its vertical plane
// bounded to x in [-2, 2] and y in [-1, 3]; a second, horizontal plane at y = -1.
const char* kScene = R"({"objects": [
    {"id": "cam", "name": "MainCamera", "tag": "MainCamera", "transform": {"position": [0, 0, -10]},
     "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"id": "plane", "name": "Plane", "components": [{"type": "DragPlane", "minX": -2, "maxX": 2, "minY": -1, "maxY": 3}]},
    {"id": "floor", "name": "Floor", "transform": {"position": [0, -1, 0], "rotation": [90, 0, 0]},
     "components": [{"type": "DragPlane", "minX": -5, "maxX": 5, "minY": -5, "maxY": 5}]},
    {"id": "box", "name": "Box", "components": [{"type": "BoxCollider", "size": [1, 1, 1]},
        {"type": "PlaneDragger", "dragPlane": {"ref": "plane", "component": "DragPlane"}}]}
]})";

// Sits on the box and writes down each gesture event as text, so a test can compare the order of
// events from the four sources in one list.
struct Recorder : engine::Behaviour {
    std::vector<std::string> log;
    void Down(Vec2) { log.push_back("down"); }
    void Up(Vec2) { log.push_back("up"); }
    void Selected(engine::GameObject* o) { log.push_back("selected " + o->name()); }
    void Deselected(engine::GameObject* o) { log.push_back("deselected " + o->name()); }
};

class GestureTest : public testing::Test {
protected:
    // The gesture events are static and outlive the fixture's engine, so what is subscribed here
    // has to come off again in TearDown.
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kScene));
        camera = scene->Find("MainCamera")->GetComponent<engine::Camera>();
        box = scene->Find("Box");
        rec = &box->AddComponent<Recorder>();
        Gestures::OnFingerDown.Subscribe(engine::Listener<Vec2>::Bind(rec, &Recorder::Down));
        Gestures::OnFingerUp.Subscribe(engine::Listener<Vec2>::Bind(rec, &Recorder::Up));
        Gestures::OnSelected.Subscribe(engine::Listener<engine::GameObject*>::Bind(rec, &Recorder::Selected));
        Gestures::OnDeselected.Subscribe(engine::Listener<engine::GameObject*>::Bind(rec, &Recorder::Deselected));
        e.Run(1);
    }
    // Runs before the engine member is destroyed, while rec is still alive. The listeners are
    // built anew, so Unsubscribe must match them by object and method; one left behind would point
    // at a Recorder that is gone.
    void TearDown() override {
        Gestures::OnFingerDown.Unsubscribe(engine::Listener<Vec2>::Bind(rec, &Recorder::Down));
        Gestures::OnFingerUp.Unsubscribe(engine::Listener<Vec2>::Bind(rec, &Recorder::Up));
        Gestures::OnSelected.Unsubscribe(engine::Listener<engine::GameObject*>::Bind(rec, &Recorder::Selected));
        Gestures::OnDeselected.Unsubscribe(engine::Listener<engine::GameObject*>::Bind(rec, &Recorder::Deselected));
    }
    // Lets a test say where the finger is in world units: gives the pixel at which the camera sees
    // w. The depth in p.z is dropped.
    Vec2 Screen(Vec3 w) const {
        const Vec3 p = camera->WorldToScreenPoint(w);
        return {p.x, p.y};
    }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
    engine::Camera* camera = nullptr;
    engine::GameObject* box = nullptr;
    Recorder* rec = nullptr;
};

// The finger presses the centre of the box, so from then on the box's position and the finger's
// point on the plane can be compared directly.
TEST_F(GestureTest, TheSelectedObjectFollowsTheFingerAlongItsPlaneWithinTheBounds) {
    auto& in = e->input();
    in.FeedTouch(3, engine::TouchPhase::Began, Screen({0, 0, 0}));
    e.Run(1);
    EXPECT_EQ(Gestures::selected(), box);
    struct Case {
        Vec3 finger, expected;
    };
    // A finger past the bounds is clamped per axis: (5, 1) gives (2, 1), as maxX is 2, and (-1,
    // -4) gives (-1, -1), as minY is -1.
    const Case cases[] = {
        {{1, 1, 0}, {1, 1, 0}}, {{5, 1, 0}, {2, 1, 0}}, {{-1, -4, 0}, {-1, -1, 0}}, {{0.5f, 2.5f, 0}, {0.5f, 2.5f, 0}}};
    for (const Case& c : cases) {
        in.FeedTouch(3, engine::TouchPhase::Moved, Screen(c.finger));
        e.Run(1);
        EXPECT_LT(glm::distance(box->transform().position(), c.expected), 1e-3f) << c.finger.x << ", " << c.finger.y;
    }
    // The plane may change under the finger: the box goes on along the floor.
    scene->Find("Plane")->GetComponent<engine::gesture::DragPlane>()->CopyFrom(
        *scene->Find("Floor")->GetComponent<engine::gesture::DragPlane>());
    // The dragger still refers to the same DragPlane, now with the floor's values: y = -1, with 5
    // units of room each way along x and z. The point (1, -1, 2) is on it.
    in.FeedTouch(3, engine::TouchPhase::Moved, Screen({1, -1, 2}));
    e.Run(1);
    EXPECT_LT(glm::distance(box->transform().position(), Vec3(1, -1, 2)), 1e-3f);
    in.FeedTouch(3, engine::TouchPhase::Ended, Screen({1, -1, 2}));
    e.Run(1);
    EXPECT_EQ(Gestures::selected(), nullptr);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"down", "selected Box", "up", "deselected Box"}));
}

// Selection and dragging are separate: switching off PlaneDragger stops the movement, not the
// selection. The press comes from the pointer here, which selects just as a touch does.
TEST_F(GestureTest, ADisabledDraggerIsSelectedButStaysPut) {
    box->GetComponent<engine::gesture::PlaneDragger>()->SetEnabled(false);
    auto& in = e->input();
    in.FeedPointer(engine::PointerAction::Down, Screen({0, 0, 0}));
    e.Run(1);
    in.FeedPointer(engine::PointerAction::Move, Screen({1, 1, 0}));
    e.Run(1);
    EXPECT_EQ(Gestures::selected(), box);
    EXPECT_LT(glm::length(box->transform().position()), 1e-5f);
    // A press that misses every selectable selects nothing but is still a finger down.
    in.FeedPointer(engine::PointerAction::Up, Screen({1, 1, 0}));
    e.Run(1);
    // The box reaches only 0.5 from the origin along each axis, so a press at (4, 4) misses it.
    in.FeedPointer(engine::PointerAction::Down, Screen({4, 4, 0}));
    e.Run(1);
    EXPECT_EQ(Gestures::selected(), nullptr);
    EXPECT_EQ(rec->log.back(), "down");
}

// Calls BeginFrame directly instead of running the engine, as only the state of Input is read.
TEST_F(GestureTest, TheFirstFingerDrivesThePointerUntilItIsLifted) {
    auto& in = e->input();
    in.FeedTouch(7, engine::TouchPhase::Began, {100, 200});
    in.BeginFrame();
    EXPECT_TRUE(in.GetMouseButtonDown());
    EXPECT_EQ(in.mousePosition(), Vec2(100, 200));
    in.FeedTouch(8, engine::TouchPhase::Began, {500, 500});  // a second finger does not take over
    in.FeedTouch(7, engine::TouchPhase::Moved, {120, 220});
    in.BeginFrame();
    EXPECT_FALSE(in.GetMouseButtonDown());
    EXPECT_TRUE(in.GetMouseButton());
    EXPECT_EQ(in.mousePosition(), Vec2(120, 220));
    in.FeedTouch(7, engine::TouchPhase::Ended, {130, 230});
    in.BeginFrame();
    EXPECT_TRUE(in.GetMouseButtonUp());
    EXPECT_FALSE(in.GetMouseButton());
    // Finger 7 still counts in the frame it ends, and finger 8 is still down.
    EXPECT_EQ(in.touchCount(), 2);
    // The pointer's own finger 0 is not counted twice.
    in.FeedPointer(engine::PointerAction::Down, {10, 10});
    in.BeginFrame();
    in.FeedPointer(engine::PointerAction::Up, {10, 10});
    in.BeginFrame();
    EXPECT_TRUE(in.GetMouseButtonUp());
    // Finger 8 was never lifted, but it does not hold the button.
    in.BeginFrame();
    EXPECT_FALSE(in.GetMouseButton());
}

// The arguments after the pixel are a point on the plane and its normal. In the first two calls
// the pixel comes from a known world point on that plane, so hit must give the point back.
TEST_F(GestureTest, ScreenPointToPlaneMeetsThePlaneInFrontOfTheCamera) {
    Vec3 hit;
    ASSERT_TRUE(camera->ScreenPointToPlane(Screen({1.5f, -0.5f, 4}), {0, 0, 4}, {0, 0, 1}, hit));
    EXPECT_LT(glm::distance(hit, Vec3(1.5f, -0.5f, 4)), 1e-3f);
    ASSERT_TRUE(camera->ScreenPointToPlane(Screen({2, -1, 3}), {0, -1, 0}, {0, 1, 0}, hit));
    EXPECT_LT(glm::distance(hit, Vec3(2, -1, 3)), 1e-3f);
    // Parallel to the plane, or the plane behind the camera: no point.
    EXPECT_FALSE(camera->ScreenPointToPlane(Screen({0, 0, 0}), {0, 5, 0}, {1, 0, 0}, hit));
    // The camera is at z = -10 and looks along +z, so this plane at z = -20 could only be met
    // backwards.
    EXPECT_FALSE(camera->ScreenPointToPlane(Screen({0, 0, 0}), {0, 0, -20}, {0, 0, 1}, hit));
    // Screen-to-world at a depth lands on the ray through the same pixel.
    const Vec3 w = camera->ScreenToWorldPoint({Screen({1, 1, 0}).x, Screen({1, 1, 0}).y, 10});
    // The depth of 10 runs from the camera at z = -10 to z = 0.
    EXPECT_LT(glm::distance(w, Vec3(1, 1, 0)), 1e-3f);
}

}  // namespace

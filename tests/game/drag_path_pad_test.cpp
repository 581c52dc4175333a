/*
 * Feeds pointer and pad input to the engine and checks dragging over a plane, pad movement, and
 * drawing a path that a mover follows. Tests name world points; these are projected to the screen
 * through a camera looking straight down, and the controls cast them back onto the colliders.
 * Input acts only after the start tap, so most tests raise that event first.
 */
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "engine/path/path_movement.h"
#include "game/controls/drag_along_plane.h"
#include "game/controls/path_draw.h"
#include "game/controls/player_pad_control.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "support/test_engine.h"

namespace {

using engine::PointerAction;
using engine::Vec2;
using engine::Vec3;
using VESK_CONTROLS::DragAlongPlane;
using VESK_CONTROLS::PathDraw;

// A camera looking straight down on a 20 x 20 drag plane (and a 10 x 10 floor for
// drawn paths), with a draggable box at the centre.
const char* kField = R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "cam", "name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 30, 0], "rotation": [90, 0, 0]},
     "components": [{"type": "Camera"}]},
    {"id": "plane", "name": "DragPlane", "layer": 2, "transform": {"position": [0, 1, 0]},
     "components": [{"type": "BoxCollider", "size": [20, 0.1, 20]}]},
    {"id": "floor", "name": "Floor", "layer": 2, "components": [{"type": "BoxCollider", "size": [10, 0.1, 10]}]},
    {"id": "box", "name": "Box", "transform": {"position": [0, 1, 0]}, "components": [
        {"type": "BoxCollider", "size": [1, 1, 1]},
        {"type": "DragAlongPlane", "dragPlane": {"ref": "plane"}, "DefaultLayer": 0, "IgnoreRaycastLayer": 2}]},
    {"id": "pad", "name": "Pad", "transform": {"position": [30, 0, 0]}, "components": [
        {"type": "PlayerPadControl", "speed": 4, "minZ": -2, "maxZ": 2}]}
]})";

// Loads the drag and pad field and offers helpers for input. The path tests reuse the helpers with
// a scene of their own, in which Drag() has no box to find.
class ControlsTest : public testing::Test {
protected:
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kField));
        e.Run(2);
    }
    void Start() { VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START); }
    // Drops the depth and keeps the pixel position; it needs an active main camera in the scene.
    Vec2 ScreenOf(Vec3 world) { return Vec2(engine::Camera::main()->WorldToScreenPoint(world)); }
    // Runs a frame after each event, so a press, a move and a release are seen one after the other
    // and not in the same frame.
    void Pointer(PointerAction a, Vec3 world) {
        e->input().FeedPointer(a, ScreenOf(world));
        e.Run(1);
    }
    DragAlongPlane& Drag() { return *scene->Find("Box")->GetComponent<DragAlongPlane>(); }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
};

TEST_F(ControlsTest, APressBeforeTheStartTapStartsNoDrag) {
    Pointer(PointerAction::Down, {0, 1, 0});
    Pointer(PointerAction::Move, {4, 1, 0});
    EXPECT_FALSE(Drag().FollowingCursor);
    EXPECT_EQ(Drag().transform().position(), Vec3(0, 1, 0));
    EXPECT_EQ(scene->Find("Box")->layer(), 0);
    Pointer(PointerAction::Up, {4, 1, 0});
}

TEST_F(ControlsTest, TheObjectFollowsThePointerOverThePlaneAndWaitsWhereTheRayMissesIt) {
    Start();
    Pointer(PointerAction::Down, {0, 1, 0});
    ASSERT_TRUE(Drag().FollowingCursor);
    // The press swaps the two layers, so the ray passes through the box, which would otherwise
    // hide the plane below the pointer. The release swaps them back.
    EXPECT_EQ(scene->Find("Box")->layer(), 2);
    EXPECT_EQ(scene->Find("DragPlane")->layer(), 0);
    Pointer(PointerAction::Move, {4, 1, 3});
    // The ray is aimed at height 1 but meets the top face at 1.05, so x comes out near 3.993, well
    // within the tolerance.
    EXPECT_NEAR(Drag().transform().position().x, 4.0f, 0.05f);
    EXPECT_NEAR(Drag().transform().position().z, 3.0f, 0.05f);
    // Plane height 1 plus half its thickness of 0.1.
    EXPECT_NEAR(Drag().transform().position().y, 1.05f, 0.01f);  // on the plane's top face
    // Off the plane's edge the ray meets nothing: the object stays where it was.
    Pointer(PointerAction::Move, {14, 1, 3});
    EXPECT_NEAR(Drag().transform().position().x, 4.0f, 0.05f);
    // Back over the plane the drag carries on without a new press, because missing the plane did
    // not end it.
    Pointer(PointerAction::Move, {-6, 1, -2});
    EXPECT_NEAR(Drag().transform().position().x, -6.0f, 0.05f);
    Pointer(PointerAction::Up, {-6, 1, -2});
    EXPECT_FALSE(Drag().FollowingCursor);
    EXPECT_EQ(scene->Find("Box")->layer(), 0);
    EXPECT_EQ(scene->Find("DragPlane")->layer(), 2);
}

// Once the level is over the controls ignore the pointer, so neither the move nor the release has
// an effect and the drag flag stays set until it is ended explicitly.
TEST_F(ControlsTest, ADragUnderWayWhenTheLevelEndsFreezes) {
    Start();
    Pointer(PointerAction::Down, {0, 1, 0});
    // Read after the press, which may already have put the box on the plane's surface.
    const Vec3 held = Drag().transform().position();
    VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
    Pointer(PointerAction::Move, {4, 1, 3});
    Pointer(PointerAction::Up, {4, 1, 3});
    EXPECT_TRUE(Drag().FollowingCursor);
    EXPECT_EQ(Drag().transform().position(), held);
    Drag().StopDragging();  // callable in any state
    EXPECT_FALSE(Drag().FollowingCursor);
}

TEST_F(ControlsTest, ThePadMovesInTheObjectsOwnAxesAndStopsAtTheZBand) {
    engine::Transform& pad = scene->Find("Pad")->transform();
    // Fed once and held: the same axis value still drives the pad after the start tap below.
    e->input().FeedPadAxis({0, 1});
    e.RunFor(1);
    EXPECT_EQ(pad.position(), Vec3(30, 0, 0));  // the level has not started
    Start();
    // 2 s at speed 4.
    e.RunFor(2);  // 8 units forward asked, 2 allowed
    EXPECT_NEAR(pad.position().z, 2.0f, 1e-5f);
    EXPECT_NEAR(pad.position().x, 30.0f, 1e-5f);
    pad.SetEulerAngles({0, 90, 0});  // facing +x: its right is -z
    e->input().FeedPadAxis({1, 0});
    // 4 units along -z take it from 2 to -2, the other edge of the band.
    e.RunFor(1);
    EXPECT_NEAR(pad.position().z, -2.0f, 1e-4f);
    e->input().FeedPadAxis({0, 1});
    // Half a second at speed 4 adds 2 units to x, which the z band does not limit.
    e.RunFor(0.5);
    EXPECT_NEAR(pad.position().x, 32.0f, 0.05f);
}

// A drawing surface and a mover that follows finished strokes.
const char* kDrawing = R"({"objects": [
    {"id": "frame", "template": "level_frame"},
    {"id": "cam", "name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 30, 0], "rotation": [90, 0, 0]},
     "components": [{"type": "Camera"}]},
    {"id": "floor", "name": "Floor", "components": [{"type": "BoxCollider", "size": [10, 0.1, 10]}]},
    {"id": "draw", "name": "Draw", "components": [{"type": "LineRenderer"}, {"type": "PathDraw"}]},
    {"id": "mover", "name": "Mover", "components": [{"type": "PathMovement", "speed": 10}, {"type": "PathMover"}]}
]})";

class PathDrawTest : public ControlsTest {
protected:
    // Does not call the base version, which would load the drag field instead. The listener copies
    // the path, so a test can inspect it after the stroke has ended.
    void SetUp() override {
        scene = &e.Load(nlohmann::json::parse(kDrawing));
        e.Run(2);
        Draw().AddOnNewPathCreated([this](const std::vector<Vec3>& p) {
            ++handed;
            last = p;
        });
    }
    PathDraw& Draw() { return *scene->Find("Draw")->GetComponent<PathDraw>(); }
    // Counts the calls, which tells an empty path that was handed over from no path at all.
    int handed = 0;
    std::vector<Vec3> last;
};

TEST_F(PathDrawTest, PointsMoreThanOneUnitApartMakeThePathAndTheLine) {
    Start();
    Pointer(PointerAction::Down, {0, 0, 0});
    Pointer(PointerAction::Move, {0.5f, 0, 0});  // too close to the first: no point
    EXPECT_EQ(Draw().points.size(), 1u);
    Pointer(PointerAction::Move, {2, 0, 0});
    // Measured from the last point kept, this is 3 units away and so becomes the third point.
    Pointer(PointerAction::Move, {2, 0, 3});
    ASSERT_EQ(Draw().points.size(), 3u);
    EXPECT_EQ(Draw().lineRenderer->positionCount(), 3);
    EXPECT_EQ(Draw().lineRenderer->GetPosition(2), Draw().points[2]);
    // The release happens on the last point and adds none, so three points are handed over.
    Pointer(PointerAction::Up, {2, 0, 3});
    ASSERT_EQ(handed, 1);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_NEAR(last[1].x, 2.0f, 0.02f);
    // The mover on the same scene took the path.
    auto& movement = *scene->Find("Mover")->GetComponent<engine::PathMovement>();
    ASSERT_EQ(movement.path().size(), 3u);
    EXPECT_EQ(movement.path()[2].position, last[2]);
    // The path is about 2 + 3 = 5 units long; at speed 10 that takes half a second, so the mover
    // has reached the end.
    e.RunFor(1);
    EXPECT_NEAR(movement.transform().position().z, 3.0f, 0.05f);
}

// Draws one good stroke and then one off the floor, which reaches only 5 units from the centre.
// The second press has to drop the old points even though it hits nothing, or its release would
// hand over the first path again.
TEST_F(PathDrawTest, AStrokeOverNothingHandsOverAnEmptyPathAndTheNextPressClears) {
    Start();
    Pointer(PointerAction::Down, {0, 0, 0});
    Pointer(PointerAction::Move, {3, 0, 0});
    Pointer(PointerAction::Up, {3, 0, 0});
    ASSERT_EQ(handed, 1);
    EXPECT_EQ(last.size(), 2u);
    Pointer(PointerAction::Down, {20, 0, 20});  // off the floor
    EXPECT_TRUE(Draw().points.empty());
    Pointer(PointerAction::Move, {25, 0, 20});
    Pointer(PointerAction::Up, {25, 0, 20});
    EXPECT_EQ(handed, 2);
    EXPECT_TRUE(last.empty());
}

// Without the start tap even the release stays silent: the listener is not called, not even with
// an empty path.
TEST_F(PathDrawTest, NothingIsDrawnBeforeTheStartTap) {
    Pointer(PointerAction::Down, {0, 0, 0});
    Pointer(PointerAction::Move, {3, 0, 0});
    Pointer(PointerAction::Up, {3, 0, 0});
    EXPECT_EQ(handed, 0);
    EXPECT_TRUE(Draw().points.empty());
}

}  // namespace

/*
 * Checks the level's camera behaviours against a small scene that is loaded afresh for each test.
 * Triggered level events switch which of three camera objects is active, while frames of chosen
 * length move a rig between two view points so its position can be compared with hand-worked
 * values. Billboards are judged by the x of their forward vector, which tells which camera they
 * align with.
 */
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "game/frame/cameras.h"
#include "support/test_engine.h"

namespace {

using namespace VESK_COMMON;

// Only the start camera begins active. The main camera's yaw of 90 makes its forward +x, and the
// two views lie 10 apart on x, so one coordinate is enough for each check.
const char* kScene = R"({"objects": [{"id": "frame", "template": "level_frame"},
    {"id": "start", "name": "StartCam"},
    {"id": "main", "name": "MainCam", "active": false, "tag": "MainCamera", "transform": {"rotation": [0, 90, 0]}},
    {"id": "end", "name": "EndCam", "active": false},
    {"id": "far", "name": "Far", "transform": {"position": [0, 0, 0]}},
    {"id": "near", "name": "Near", "transform": {"position": [10, 0, 0]}},
    {"name": "Rig", "transform": {"position": [0, 0, 0]},
     "components": [{"type": "CameraController", "view": [{"ref": "far"}, {"ref": "near"}], "transitionSpeed": 2}]},
    {"name": "Cams", "components": [{"type": "CameraManager", "startCam": {"ref": "start"}, "mainCam": {"ref": "main"},
                                     "endCam": {"ref": "end"}}]}
]})";

class CamerasTest : public testing::Test {
protected:
    void SetUp() override { scene = &e.Load(nlohmann::json::parse(kScene)); }
    // Walks the whole object list because Scene::Find sees active objects only; a name that is not
    // there also gives false.
    bool Active(const char* name) {
        for (auto& o : scene->objects())
            if (o->name() == name) return o->activeSelf();
        return false;
    }
    testing_support::TestEngine e;
    engine::Scene* scene = nullptr;
};

TEST_F(CamerasTest, SwitchesWithTheLevelEvents) {
    EXPECT_TRUE(Active("StartCam"));
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    EXPECT_FALSE(Active("StartCam"));
    EXPECT_TRUE(Active("MainCam"));
    EXPECT_FALSE(Active("EndCam"));
    EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
    EXPECT_FALSE(Active("MainCam"));
    EXPECT_TRUE(Active("EndCam"));
}

TEST_F(CamerasTest, ControllerCoversItsFractionOfTheRemainingDistanceEachFrame) {
    e->Frame(0.02f);  // Start picks view 0, which is where the rig stands
    scene->Find("Rig")->GetComponent<CameraController>()->ZoomIn();
    e->Frame(0.02f);  // 0.02 s at speed 2 covers 4 % of the way
    EXPECT_NEAR(scene->Find("Rig")->transform().position().x, 0.4f, 1e-5f);
    e->Frame(0.02f);
    // The step shrinks with the distance left: 10 - 0.4 = 9.6, and 4 % of that is 0.384, giving
    // 0.784.
    EXPECT_NEAR(scene->Find("Rig")->transform().position().x, 0.4f + 9.6f * 0.04f, 1e-5f);
    // 0.6 x 2 = 1.2, yet the rig must stop at 10 and not overshoot.
    e->Frame(0.6f);  // frame time x speed >= 1 jumps onto the view point
    EXPECT_NEAR(scene->Find("Rig")->transform().position().x, 10.0f, 1e-5f);
}

TEST_F(CamerasTest, BillboardKeepsItsForwardAlongTheMainCamera) {
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);  // the main camera is active, so it can be found
    auto& marker = scene->CreateObject("Marker").AddComponent<Billboard>();
    e.Run(1);
    EXPECT_NEAR(marker.transform().forward().x, 1.0f, 1e-5f);
}

TEST_F(CamerasTest, BillboardMadeBeforeTheStartTapFacesTheShownCameraThenTheMainOne) {
    // A puller's badge wakes with the level, while only the start camera is on.
    engine::GameObject* start = scene->Find("StartCam");
    // Opposite to the main camera's yaw, so the sign of the marker's forward x tells the two
    // cameras apart.
    start->transform().SetEulerAngles({0, -90, 0});
    start->AddComponent<engine::Camera>();
    auto& marker = scene->CreateObject("Marker").AddComponent<Billboard>();
    e.Run(1);
    EXPECT_NEAR(marker.transform().forward().x, -1.0f, 1e-5f);
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    e.Run(1);
    EXPECT_NEAR(marker.transform().forward().x, 1.0f, 1e-5f);
}

}  // namespace

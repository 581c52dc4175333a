#pragma once
// Camera switching with the level's events, a camera easing between view
// points, and billboards that keep flat markers facing along the camera.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "game/frame/event_manager.h"

namespace VESK_COMMON {

class CameraManager : public engine::Behaviour {
public:
    static inline engine::Ref<CameraManager> Instance;

    Action onStarted, onCleared, onGameOver;
    engine::Ref<engine::GameObject> startCam;
    engine::Ref<engine::GameObject> mainCam;
    engine::Ref<engine::GameObject> endCam;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void Started();
    void Cleared();
    void GameOver();
};

class Billboard : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> cam;

    void Start() override;
    void LateUpdate() override;
};

}  // namespace VESK_COMMON

class CameraController : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> view;
    float transitionSpeed = 0;
    engine::Ref<engine::GameObject> currentView;

    void Start() override;
    void LateUpdate() override;
    void ZoomIn();
    void ZoomOut();
};

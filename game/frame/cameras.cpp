#include "game/frame/cameras.h"

#include <algorithm>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace VESK_COMMON {

namespace {
void Switch(const engine::Ref<engine::GameObject>& camera, bool on) {
    if (auto* g = camera.Get()) g->SetActive(on);
}
}  // namespace

void CameraManager::Awake() {
    Instance = engine::Ref<CameraManager>(this);
    onStarted = Action::Bind(this, &CameraManager::Started);
    onCleared = Action::Bind(this, &CameraManager::Cleared);
    onGameOver = Action::Bind(this, &CameraManager::GameOver);
}

void CameraManager::OnEnable() { StartListeningLevel(onStarted, onCleared, onGameOver); }

void CameraManager::OnDisable() { StopListeningLevel(onStarted, onCleared, onGameOver); }

void CameraManager::Started() {
    Switch(startCam, false);
    Switch(mainCam, true);
}

void CameraManager::Cleared() {
    Switch(mainCam, false);
    Switch(endCam, true);
}

void CameraManager::GameOver() {
    Switch(mainCam, false);
    Switch(endCam, true);
}

void Billboard::Start() { cam = engine::Ref<engine::GameObject>(scene().FindWithTag("MainCamera")); }

void Billboard::LateUpdate() {
    // The main camera is switched on only by the start tap and off again at the end, so while it
    // is off the billboard faces the camera that shows the level (the start or the end camera)
    // and looks for the main one again.
    engine::GameObject* c = cam.Get();
    if (!c || !c->activeInHierarchy()) {
        c = scene().FindWithTag("MainCamera");
        if (!c)
            if (auto* shown = scene().FindObjectOfType<engine::Camera>()) c = &shown->gameObject();
        cam = engine::Ref<engine::GameObject>(c);
    }
    if (!c) return;
    transform().LookAt(transform().position() + c->transform().forward(), engine::kUp);
}

}  // namespace VESK_COMMON

void CameraController::Start() {
    if (!view.empty()) currentView = view[0];
}

void CameraController::LateUpdate() {
    engine::GameObject* target = currentView.Get();
    if (!target) return;
    // The clamp keeps a long frame from overshooting: at a transitionSpeed of 5, a frame of 0.02 s
    // covers 0.1 of the remaining way and one of 0.5 s covers all of it. The default speed of 0
    // gives no movement.
    const float t = std::clamp(engine::Engine::Current().time().delta() * transitionSpeed, 0.0f, 1.0f);
    const engine::Vec3 p = transform().position();
    transform().SetPosition(p + (target->transform().position() - p) * t);
}

void CameraController::ZoomIn() {
    // View 1 is the near view; without it the current view stays.
    if (view.size() > 1) currentView = view[1];
}

void CameraController::ZoomOut() {
    if (!view.empty()) currentView = view[0];
}

#include "game/controls/drag_along_plane.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "game/controls/controls_script.h"
#include "game/frame/game_state.h"

namespace VESK_CONTROLS {

namespace {
bool GameActive() {
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    return state && state->gameState == VESK_COMMON::GAME_STATE::GAME_ACTIVE;
}

void SetLayer(const engine::Ref<engine::GameObject>& object, int32_t layer) {
    if (auto* o = object.Get()) o->SetLayer(layer);
}
}  // namespace

void DragAlongPlane::Awake() { Instance = engine::Ref<DragAlongPlane>(this); }

void DragAlongPlane::Start() {
    if (engine::GameObject* main = scene().FindWithTag("MainCamera"))
        cam = engine::Ref<engine::Camera>(main->GetComponent<engine::Camera>());
}

void DragAlongPlane::OnMouseDown() {
    if (!GameActive()) return;
    FollowingCursor = true;
    // Left on its old layer, the object itself could stop the ray before it reached the plane.
    gameObject().SetLayer(IgnoreRaycastLayer);
    SetLayer(dragPlane, DefaultLayer);
}

void DragAlongPlane::OnMouseUp() {
    if (GameActive()) StopDragging();
}

void DragAlongPlane::StopDragging() {
    FollowingCursor = false;
    gameObject().SetLayer(DefaultLayer);
    SetLayer(dragPlane, IgnoreRaycastLayer);
}

void DragAlongPlane::Update() {
    const engine::Input& input = engine::Engine::Current().input();
    // Presses reach the object before this update; a press in play that took
    // nothing (and no button) missed, so the hint shows where to grab.
    if (GameActive() && input.GetMouseButtonDown() && !FollowingCursor && !IsOverUi(input.mousePosition()))
        missHintLeft_ = missHintSeconds;
    else if (missHintLeft_ > 0)
        missHintLeft_ = std::max(0.0f, missHintLeft_ - engine::Engine::Current().time().delta());
    if (!GameActive() || FollowingCursor) missHintLeft_ = 0;
    if (engine::GameObject* hint = missHint.Get(); hint && hint->activeSelf() != (missHintLeft_ > 0))
        hint->SetActive(missHintLeft_ > 0);
    if (!GameActive() || !FollowingCursor) return;
    // The level's main camera is switched on by the start tap, after this
    // behaviour's first frame; it is looked up again until it is there.
    engine::Camera* camera = cam.Get();
    if (!camera || !camera->isActiveAndEnabled()) {
        camera = engine::Camera::main(scene());
        cam = engine::Ref<engine::Camera>(camera);
    }
    if (!camera) return;
    const engine::Vec2 p = input.mousePosition();
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(camera->ScreenPointToRay(p), hit, kRayLength)) return;
    if (hit.transform && hit.transform->gameObject().name() == "DragPlane") transform().SetPosition(hit.point);
}

}  // namespace VESK_CONTROLS

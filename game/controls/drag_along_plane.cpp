/*
 * Drags an object by swapping layers: a press puts the object on IgnoreRaycastLayer and the plane
 * on DefaultLayer, Update moves the object to the ray's hit on the plane, and StopDragging swaps
 * the layers back. FollowingCursor ties these steps together. Press, movement and release act only
 * during active play, while StopDragging has no such test of its own and can be called directly.
 */
#include "game/controls/drag_along_plane.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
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
    if (!GameActive() || !FollowingCursor) return;
    // The level's main camera is switched on by the start tap, after this
    // behaviour's first frame; it is looked up again until it is there.
    engine::Camera* camera = cam.Get();
    if (!camera || !camera->isActiveAndEnabled()) {
        camera = engine::Camera::main(scene());
        cam = engine::Ref<engine::Camera>(camera);
    }
    if (!camera) return;
    const engine::Vec2 p = engine::Engine::Current().input().mousePosition();
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(camera->ScreenPointToRay(p), hit, kRayLength)) return;
    // The plane is recognised by its name, so the object set as dragPlane must be called
    // DragPlane; a hit on anything else leaves the position unchanged.
    if (hit.transform && hit.transform->gameObject().name() == "DragPlane") transform().SetPosition(hit.point);
}

}  // namespace VESK_CONTROLS

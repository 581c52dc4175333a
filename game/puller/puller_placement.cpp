/*
 * Lets the player place pullers by touch while the level is active and its stock lasts. Each frame
 * Update first deals with lifted fingers through TapPath, then casts a ray through the pointer to
 * move or hide the green preview. Both go through PointerHit and act on the tag of what was hit.
 * The stock itself lives in LevelData, whose CreatePuller counts it down.
 */
#include "game/puller/puller_placement.h"

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/ui/event_system.h"
#include "game/frame/game_state.h"
#include "game/puller/level_data.h"

namespace VESK_CONTROLS {

void ControlsScript::Awake() {
    Instance = engine::Ref<ControlsScript>(this);
    onStarted = VESK_COMMON::Action::Bind(this, &ControlsScript::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &ControlsScript::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &ControlsScript::GameOver);
}

void ControlsScript::OnEnable() {
    VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver);
    LevelData::NoMorePullersLeft.Subscribe(engine::Listener<>::Bind(this, &ControlsScript::PullersFinished));
}

void ControlsScript::OnDisable() {
    VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver);
    LevelData::NoMorePullersLeft.Unsubscribe(engine::Listener<>::Bind(this, &ControlsScript::PullersFinished));
}

namespace {

void Show(const engine::Ref<engine::GameObject>& object, bool on) {
    if (auto* g = object.Get()) g->SetActive(on);
}

// The main camera's ray through the pointer, against `mask`, without a length limit.
bool PointerHit(engine::LayerMask mask, engine::RaycastHit& hit) {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return false;
    const engine::Vec2 p = engine::Engine::Current().input().mousePosition();
    const engine::Ray ray = camera->ScreenPointToRay({p.x, p.y, 0});
    return engine::Physics::Raycast(ray, hit, engine::kInfinity, mask);
}

}  // namespace

void ControlsScript::Update() {
    // While the cut button is selected, the frame neither places a puller nor moves the preview.
    if (auto* events = engine::ui::EventSystem::current())
        if (engine::GameObject* selected = events->currentSelectedGameObject();
            selected && selected->CompareTag("CutButton"))
            return;
    LevelData* data = LevelData::Instance.Get();
    // Checked before the game state, so the preview also goes away when the stock runs out outside
    // active play.
    if (!data || data->numOfPuller < 1) {
        Show(mockPullerGreen, false);
        return;
    }
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    if (!state || state->gameState != VESK_COMMON::GAME_STATE::GAME_ACTIVE) return;
    // The first active frame skips placement, so a finger lifted in that frame, such as the tap
    // that starts the level, puts down no puller.
    if (hasStarted) TapPath();
    hasStarted = true;
    engine::RaycastHit hit;
    if (!PointerHit(mask, hit) || !hit.gameObject) return;
    if (hit.gameObject->CompareTag("Ground")) {
        Show(mockPullerGreen, true);
        if (auto* g = mockPullerGreen.Get()) g->transform().SetPosition(hit.point);
        Show(mockPullerRed, false);
    }
    // Any other tag leaves the preview as it was.
    if (hit.gameObject->CompareTag("NotGround")) Show(mockPullerGreen, false);
}

void ControlsScript::TapPath() {
    for (const engine::Touch& touch : engine::Engine::Current().input().touches()) {
        // Only a finger lifted in this frame counts, and not one over the interface, so pressing a
        // button places nothing.
        if (touch.phase != engine::TouchPhase::Ended || IsOverUi(touch.position)) continue;
        engine::RaycastHit hit;
        if (!PointerHit(mask, hit) || !hit.gameObject || !hit.gameObject->CompareTag("Ground")) continue;
        // Several fingers lifted at once can each ask for a puller; CreatePuller refuses once the
        // stock is at 0, so the count cannot go negative here.
        if (LevelData* data = LevelData::Instance.Get()) data->CreatePuller(hit.point);
        Show(mockPullerGreen, false);
        Show(mockPullerRed, false);
    }
}

void ControlsScript::Started() {}
void ControlsScript::Cleared() {}
void ControlsScript::GameOver() {}
void ControlsScript::PullersFinished() {}

}  // namespace VESK_CONTROLS

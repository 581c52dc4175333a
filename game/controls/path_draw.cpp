/*
 * Collects world points while the button is held and hands them to listeners on release. PathDraw
 * owns the points and the listener list; PathMover and StrokeHint add callbacks to it, the one to
 * pass the path on to its movement component, the other to end its hand's show. StrokeHint finds
 * PathDraw through the Instance that Awake sets, so it registers in Start.
 */
#include "game/controls/path_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/ui/event_system.h"
#include "game/frame/game_state.h"

namespace VESK_CONTROLS {

namespace {
bool GameActive() {
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    return state && state->gameState == VESK_COMMON::GAME_STATE::GAME_ACTIVE;
}

// A press that belongs to a user-interface element (the start panel, a button) draws nothing.
bool OverUi(engine::Vec2 screen) {
    auto* events = engine::ui::EventSystem::current();
    return events && events->IsPointerOverUi(screen);
}
}  // namespace

void PathDraw::Awake() {
    Instance = engine::Ref<PathDraw>(this);
    lineRenderer = engine::Ref<engine::LineRenderer>(GetComponent<engine::LineRenderer>());
}

void PathDraw::AddPoint(engine::Vec3 point) {
    // The infinite gap lets the first point of an empty path through; a later point exactly 1 away
    // from the last one is dropped.
    const float gap = points.empty() ? std::numeric_limits<float>::infinity() : glm::distance(points.back(), point);
    if (gap <= kMinPointSpacing) return;
    points.push_back(point);
    if (auto* line = lineRenderer.Get()) line->SetPositions(points);
}

void PathDraw::Update() {
    const engine::Input& input = engine::Engine::Current().input();
    if (input.GetMouseButtonDown(0)) {
        points.clear();
        // Decided once per press: a stroke that began over the scenery goes on when the pointer
        // later crosses a button, and a refused press stays refused until the next one.
        stroke_ = GameActive() && !OverUi(input.mousePosition());
    }
    if (input.GetMouseButton(0)) {
        if (!stroke_) return;
        engine::Camera* camera = engine::Camera::main(scene());
        engine::RaycastHit hit;
        if (camera && engine::Physics::Raycast(camera->ScreenPointToRay(input.mousePosition()), hit))
            AddPoint(hit.point);
    } else if (input.GetMouseButtonUp(0)) {
        if (!stroke_) return;
        stroke_ = false;
        // A copy of the list of listeners: a listener may add another.
        const auto listeners = onNewPathCreated;
        // The path is empty when the ray met nothing during the whole stroke, so listeners must
        // cope with that.
        for (const PathCallback& listener : listeners) listener(points);
    }
}

void PathMover::Awake() {
    Instance = engine::Ref<PathMover>(this);
    if (PathDraw* draw = scene().FindObjectOfType<PathDraw>()) {
        // PathDraw offers no way to remove a listener, so the callback keeps a Ref and checks it
        // at each call instead of holding a bare pointer to this mover.
        engine::Ref<PathMover> self(this);
        draw->AddOnNewPathCreated([self](const std::vector<engine::Vec3>& path) {
            if (PathMover* mover = self.Get()) mover->SetPoints(path);
        });
    }
    pathMovement = engine::Ref<engine::PathMovement>(GetComponent<engine::PathMovement>());
}

void PathMover::SetPoints(const std::vector<engine::Vec3>& points) {
    std::vector<engine::PathElement> elements;
    elements.reserve(points.size());
    for (const engine::Vec3& p : points) elements.push_back({p});
    if (auto* movement = pathMovement.Get()) movement->SetPath(std::move(elements));
}

void StrokeHint::Start() {
    const engine::Ref<StrokeHint> self(this);
    if (PathDraw* draw = PathDraw::Instance.Get())
        draw->AddOnNewPathCreated([self](const std::vector<engine::Vec3>& path) {
            if (StrokeHint* hint = self.Get(); hint && !path.empty()) hint->done_ = true;
        });
}

engine::Vec3 StrokeHint::HandAt(float t) const {
    const float loop = std::max(loopSeconds, 0.1f);
    // With a loop of 1.4, t = 0.84 gives u = 0.6, k = 0.5 and eased = 0.5, halfway along; up to t
    // = 0.28 k stays 0. The floor of 0.1 above keeps the divisor from being zero.
    const float u = std::fmod(std::max(t, 0.0f), loop) / loop;
    const float k = std::clamp((u - 0.2f) / 0.8f, 0.0f, 1.0f);
    const float eased = k * k * (3 - 2 * k);
    return from + (to - from) * eased;
}

void StrokeHint::Update() {
    engine::GameObject* shown = hand.Get();
    if (!shown) return;
    const bool on = GameActive() && !done_;
    if (shown->activeSelf() != on) shown->SetActive(on);
    if (!on) return;
    // The clock runs only while the hand is shown, so after a break in play the hand goes on from
    // where it was in its loop.
    clock_ += engine::Engine::Current().time().delta();
    shown->transform().SetPosition(HandAt(clock_));
}

}  // namespace VESK_CONTROLS

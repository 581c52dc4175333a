#include "game/puller/goals.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"

namespace {

constexpr const char* kMainObject = "MainObject";

bool GameActive() {
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    return state && state->gameState == VESK_COMMON::GAME_STATE::GAME_ACTIVE;
}

float StepLength() { return engine::Engine::Current().time().fixedDeltaTime; }

// A stay reported at the last step or the one before: the object is still inside.
bool RecentStay(double lastStay) {
    const engine::Time& t = engine::Engine::Current().time();
    return lastStay >= 0 && t.fixedTime - lastStay <= 2.5 * t.fixedDeltaTime;
}

}  // namespace

void GoalTrigger::OnTriggerEnter(engine::Collider& other) {
    if (other.CompareTag(kMainObject)) OnTouchedGoalTrigger.Raise();
}

void GoalTrigger::OnTriggerStay(engine::Collider& other) {
    if (!other.CompareTag(kMainObject)) return;
    lastStay_ = engine::Engine::Current().time().fixedTime;
    stayInGoalTime -= StepLength();
    if (stayInGoalTime > 0) return;
    if (GameActive()) VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
    OnCutRope.Raise();
}

bool GoalTrigger::HoldsMainObject() const { return RecentStay(lastStay_); }
bool Goal::HoldsMainObject() const { return RecentStay(lastStay_); }

void Goal::OnTriggerEnter(engine::Collider& other) {
    if (!other.CompareTag(kMainObject)) return;
    if (auto* gate = closeGate.Get()) gate->SetActive(true);
}

void Goal::OnTriggerStay(engine::Collider& other) {
    if (!other.CompareTag(kMainObject)) return;
    lastStay_ = engine::Engine::Current().time().fixedTime;
    stayInGoalTime -= StepLength();
    if (stayInGoalTime <= 0 && GameActive()) VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
}

void Gate::Start() { startXClosePos = transform().position().x; }

void Gate::Update() {
    const float step = speed * engine::Engine::Current().time().delta();
    if (gateState == GATE_STATE::CLOSING) {
        const engine::Vec3 p = transform().localPosition();
        transform().SetLocalPosition(engine::MoveTowards(p, {finalXClosePos, p.y, p.z}, step));
    }
    if (gateState == GATE_STATE::OPENING) {
        const engine::Vec3 p = transform().localPosition();
        transform().SetLocalPosition(engine::MoveTowards(p, {startXClosePos, p.y, p.z}, step));
        if (transform().localPosition().x >= startXClosePos) gateState = GATE_STATE::CLOSING;
    }
}

void Gate::OnTriggerEnter(engine::Collider& other) {
    if (other.CompareTag(kMainObject)) gateState = GATE_STATE::OPENING;
}

void Gate::StartMoving() { gateState = GATE_STATE::CLOSING; }
void Gate::StopMoving() { gateState = GATE_STATE::OPENING; }

void Obstacle::OnCollisionEnter(const engine::Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag(kMainObject)) return;
    VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::GAME_OVER);
    if (auto* fx = particleFX.Get()) fx->SetActive(true);
}

void StayAboveGround::LateUpdate() {
    engine::RaycastHit hit;
    const engine::Vec3 down = -transform().up();
    if (!engine::Physics::Raycast(transform().position(), down, hit, rayLength, mask)) return;
    // The shortest turn that takes the up axis onto the surface normal.
    const engine::Quat turn = engine::FromToRotation(transform().up(), hit.normal);
    transform().SetRotation(turn * transform().rotation());
}

void StopRotate::Update() { transform().SetLocalRotation(engine::Quat(1, 0, 0, 0)); }

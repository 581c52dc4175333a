/*
 * Decides when a level is won or lost from physics callbacks, and moves the scenery tied to that.
 * Goals, gate and obstacle react only to colliders or objects tagged kMainObject. Goals count down
 * in physics steps and report a win through EventManager, while the obstacle reports a loss there.
 * The crumbling ground is driven by the pullers, which call StepOn, and its own Update then
 * carries it from shaking to falling.
 */
#include "game/puller/goals.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/frame/event_manager.h"
#include "game/frame/game_state.h"
#include "game/puller/rope_puller.h"

namespace {

constexpr const char* kMainObject = "MainObject";

// Without a GameStateManager the game counts as inactive, so no goal clears the level.
bool GameActive() {
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    return state && state->gameState == VESK_COMMON::GAME_STATE::GAME_ACTIVE;
}

float StepLength() { return engine::Engine::Current().time().fixedDeltaTime; }

// A stay reported at the last step or the one before: the object is still inside.
bool RecentStay(double lastStay) {
    const engine::Time& t = engine::Engine::Current().time();
    // With a step of 0.02 the limit is 0.05: a gap of two steps (0.04) passes and three (0.06)
    // fails, the half step absorbing rounding. A negative lastStay means the object was never
    // inside.
    return lastStay >= 0 && t.fixedTime - lastStay <= 2.5 * t.fixedDeltaTime;
}

}  // namespace

void GoalTrigger::OnTriggerEnter(engine::Collider& other) {
    if (other.CompareTag(kMainObject)) OnTouchedGoalTrigger.Raise();
}

// Counts stayInGoalTime down by one physics step per call: from 2 with a step of 0.5, the fourth
// call reaches 0 and fires. Leaving doesn't refill it, so separate visits add up. OnCutRope is
// raised even when the game isn't active, and again on each later stay, so its listeners must bear
// repeats.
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

// Replaces any startXClosePos set beforehand with the gate's x at the start.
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
        // Assumes the open x is the larger one: opening from 1 towards 3 switches to closing once
        // x reaches 3.
        if (transform().localPosition().x >= startXClosePos) gateState = GATE_STATE::CLOSING;
    }
}

void Gate::OnTriggerEnter(engine::Collider& other) {
    if (other.CompareTag(kMainObject)) gateState = GATE_STATE::OPENING;
}

void Gate::StartMoving() { gateState = GATE_STATE::CLOSING; }
// Doesn't halt the gate: it sends it back towards startXClosePos, after which Update closes it
// again.
void Gate::StopMoving() { gateState = GATE_STATE::OPENING; }

void Obstacle::OnCollisionEnter(const engine::Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag(kMainObject)) return;
    VESK_COMMON::EventManager::LoseLevel(lossReason);
    if (auto* fx = particleFX.Get()) fx->SetActive(true);
}

void CrumblingGround::Start() { home_ = transform().position(); }

// May be called repeatedly by the same puller: it is listed once, and later calls don't restart
// the clock. A puller arriving after the break is told it has no ground but isn't added to the
// riders that Update carries down.
void CrumblingGround::StepOn(RopePullerMain& puller) {
    if (broken_) {
        puller.NoGroundBelowFeet();
        return;
    }
    const engine::Ref<RopePullerMain> rider(&puller);
    if (std::find(riders_.begin(), riders_.end(), rider) == riders_.end()) riders_.push_back(rider);
    // clock_ is -1 until the first step, so 0 or more means the cracking has begun.
    if (clock_ >= 0) return;
    clock_ = 0;
    if (auto* lines = cracks.Get()) lines->SetActive(true);
    engine::Engine::Current().trace().Emit("ground", {{"name", gameObject().name()}, {"action", "cracking"}});
}

void CrumblingGround::Break() {
    broken_ = true;
    engine::Engine::Current().trace().Emit("ground", {{"name", gameObject().name()}, {"action", "broken"}});
    if (auto* hole = pit.Get()) hole->SetActive(true);
    // The ground no longer holds anything: its collider goes, and the pullers
    // on it fall with it.
    if (auto* collider = GetComponent<engine::Collider>()) collider->SetEnabled(false);
    for (const auto& rider : riders_) {
        RopePullerMain* puller = rider.Get();
        if (!puller) continue;
        puller->NoGroundBelowFeet();
        // It rides the falling ground down rather than landing on the field's
        // ground collider under the hole.
        if (auto* body = puller->GetComponent<engine::Rigidbody>()) body->isKinematic = true;
        riderHomes_.push_back(puller->transform().position());
    }
}

void CrumblingGround::Update() {
    const float dt = engine::Engine::Current().time().delta();
    if (clock_ < 0) return;
    if (!broken_) {
        clock_ += dt;
        // Shakes harder as it nears the break; the cracks open up.
        const float t = std::min(1.0f, clock_ / std::max(crackSeconds, 1e-3f));
        const float shake = shakeAmplitude * t * std::sin(clock_ * 60.0f);
        // Offsets are taken from home_ rather than the current position, so the shaking never
        // drifts.
        transform().SetPosition(home_ + engine::Vec3(shake, 0, -shake));
        if (clock_ >= crackSeconds) Break();
        return;
    }
    // Falls out of sight below the ground, then is gone with its riders.
    if (!gameObject().activeSelf()) return;
    // Speed grows before it is applied: with dt = 0.1 it becomes 0.981 and the ground drops 0.0981
    // in the first frame.
    fallSpeed_ += 9.81f * dt;
    fallen_ += fallSpeed_ * dt;
    transform().SetPosition(home_ - engine::Vec3(0, fallen_, 0));
    for (size_t i = 0; i < riders_.size() && i < riderHomes_.size(); ++i)
        if (RopePullerMain* puller = riders_[i].Get())
            puller->transform().SetPosition(riderHomes_[i] - engine::Vec3(0, fallen_, 0));
    if (fallen_ < kGoneDepth) return;
    for (const auto& rider : riders_)
        if (RopePullerMain* puller = rider.Get()) puller->gameObject().SetActive(false);
    // The pit is spared in case it is a child after all, since the hole must remain visible. This
    // object itself stays active; only its children and mesh are switched off.
    for (engine::Transform* child : transform().children())
        if (&child->gameObject() != pit.Get()) child->gameObject().SetActive(false);
    if (auto* mesh = GetComponent<engine::MeshRenderer>()) mesh->SetEnabled(false);
}

// Tilts the object to match the surface below but never moves it. If the ray finds nothing within
// rayLength, the rotation stays as it was.
void StayAboveGround::LateUpdate() {
    engine::RaycastHit hit;
    const engine::Vec3 down = -transform().up();
    if (!engine::Physics::Raycast(transform().position(), down, hit, rayLength, mask)) return;
    // The shortest turn that takes the up axis onto the surface normal.
    const engine::Quat turn = engine::FromToRotation(transform().up(), hit.normal);
    // Multiplying on the left applies the turn in world space, on top of the present heading.
    transform().SetRotation(turn * transform().rotation());
}

// Clears only the local rotation, so the object still turns with its parent.
void StopRotate::Update() { transform().SetLocalRotation(engine::Quat(1, 0, 0, 0)); }

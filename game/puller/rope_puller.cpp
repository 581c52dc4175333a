/*
 * Drives a puller through its states, from able to make a rope, through reeling, to fallen or
 * stopped. A press or a rope button has the RopeHolder build the rope; with autoRetract set,
 * Update then walks the puller backward while its rope can still be reeled. Cuts, knocks and the
 * end of the level arrive through listeners and change the state. GroundedRaycaster casts rays
 * from its own position and reports missing ground or an obstacle to the puller, so the state is
 * changed in one class only.
 */
#include "game/puller/rope_puller.h"

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/controls/controls_script.h"
#include "game/frame/sound_manager.h"
#include "game/puller/goals.h"
#include "game/puller/object_to_pull.h"
#include "game/puller/rope_generator.h"
#include "game/puller/rope_holder.h"
#include "game/rope/physics_behaviours.h"

using engine::Vec3;

namespace {
using ClickListener = engine::Listener<ROPE_PULLER_COLOR, InGameUI::Callback>;
using ColourListener = engine::Listener<ROPE_PULLER_COLOR>;
using RopeListener = engine::Listener<Vec3, engine::GameObject*>;
constexpr int kFallenPullerLayer = 7;
// The layer of standing pullers (content/templates/rope_puller_*.json).
constexpr int kPullerLayer = 8;

// Whether a world point is inside the main camera's view, clear of its edges
// and of the bands that the interface covers at the top and bottom.
bool InView(Vec3 world) {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return true;
    const Vec3 v = camera->WorldToViewportPoint(world);
    // z must be positive for the point to lie in front of the camera. A point at height 0.75 is
    // already out, though still on screen.
    return v.z > 0 && v.x > 0.06f && v.x < 0.94f && v.y > 0.2f && v.y < 0.72f;
}

ObjectToPull* CurrentObject() {
    ObjectToPullManager* registry = ObjectToPullManager::Instance.Get();
    return registry ? registry->currentObjectToPull.Get() : nullptr;
}
}  // namespace

void RopePullerMain::Awake() {
    onStarted = VESK_COMMON::Action::Bind(this, &RopePullerMain::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &RopePullerMain::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &RopePullerMain::GameOver);
}

void RopePullerMain::OnEnable() {
    RopeHolder::OnAddedRope.Subscribe(RopeListener::Bind(this, &RopePullerMain::AddedRope));
    InGameUI::OnClickedRopeBtn.Subscribe(ClickListener::Bind(this, &RopePullerMain::ClickRopeBtn));
    InGameUI::OnUnClickedRopeBtn.Subscribe(ColourListener::Bind(this, &RopePullerMain::UnClickRopeBtn));
    GoalTrigger::OnTouchedGoalTrigger.Subscribe(engine::Listener<>::Bind(this, &RopePullerMain::TouchedGoal));
    GoalTrigger::OnCutRope.Subscribe(engine::Listener<>::Bind(this, &RopePullerMain::Cut));
    ObstacleCollider::OnKnock.Subscribe(engine::Listener<engine::Collider&>::Bind(this, &RopePullerMain::Knocked));
    VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver);
}

void RopePullerMain::OnDisable() {
    RopeHolder::OnAddedRope.Unsubscribe(RopeListener::Bind(this, &RopePullerMain::AddedRope));
    InGameUI::OnClickedRopeBtn.Unsubscribe(ClickListener::Bind(this, &RopePullerMain::ClickRopeBtn));
    InGameUI::OnUnClickedRopeBtn.Unsubscribe(ColourListener::Bind(this, &RopePullerMain::UnClickRopeBtn));
    GoalTrigger::OnTouchedGoalTrigger.Unsubscribe(engine::Listener<>::Bind(this, &RopePullerMain::TouchedGoal));
    GoalTrigger::OnCutRope.Unsubscribe(engine::Listener<>::Bind(this, &RopePullerMain::Cut));
    ObstacleCollider::OnKnock.Unsubscribe(engine::Listener<engine::Collider&>::Bind(this, &RopePullerMain::Knocked));
    VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver);
}

void RopePullerMain::Start() {
    animationController = engine::Ref<CharacterAnimationController>(GetComponent<CharacterAnimationController>());
    if (isCreatedByUser) CreateRope();
}

void RopePullerMain::SetState(PULLER_STATE state) {
    // An unchanged state leaves no trace entry, so callers may repeat a state on every update, as
    // GroundedRaycaster can.
    if (state == pullerState) return;
    pullerState = state;
    engine::Engine::Current().trace().Emit("puller", {{"name", gameObject().name()},
                                                      {"color", engine::EnumName(ropePullerColor)},
                                                      {"state", PullerStateName(state)}});
}

void RopePullerMain::Play(ANIMATION_TYPE clip) {
    if (auto* animation = animationController.Get()) animation->PlayAnim(clip);
}

void RopePullerMain::LookAtObject() {
    ObjectToPull* object = CurrentObject();
    if (!object) return;
    const Vec3 target = object->transform().position();
    // The target takes the puller's own height, so the puller turns about the vertical only and
    // does not tilt: at height 0 it looks at height 0 even if the object is at 5.
    transform().LookAt({target.x, transform().position().y, target.z}, engine::kUp);
}

void RopePullerMain::CreateRope() {
    if (pullerState != PULLER_STATE::CAN_MAKE_ROPE) return;
    if (lookTowardsObjectToPull) LookAtObject();
    pullDir = {0, 0, 1};
    // SetUp raises OnAddedRope while the state is still CAN_MAKE_ROPE, and AddedRope then plays
    // IDLE; PULL must therefore follow it.
    if (auto* holder = ropeHolder.Get()) holder->SetUp();
    Play(ANIMATION_TYPE::PULL);
    canMove = false;
    SetState(PULLER_STATE::IS_RETRACTING);
    isMoving = false;
}

void RopePullerMain::OnMouseDown() {
    // A press on a button in front of the puller is the button's.
    if (VESK_CONTROLS::IsOverUi(engine::Engine::Current().input().mousePosition())) return;
    CreateRope();
}

void RopePullerMain::ClickRopeBtn(ROPE_PULLER_COLOR rColor, InGameUI::Callback callback) {
    if (rColor != ropePullerColor) return;
    RopeHolder* holder = ropeHolder.Get();
    // The first press builds the rope and the next one starts reeling; UnClickRopeBtn goes back to
    // CAN_RETRACT, so the second step can repeat. The callback runs only for the first.
    if (pullerState == PULLER_STATE::CAN_MAKE_ROPE) {
        if (holder) holder->SetUp();
        SetState(PULLER_STATE::CAN_RETRACT);
        Play(ANIMATION_TYPE::PULL);
        if (callback) callback();
    } else if (pullerState == PULLER_STATE::CAN_RETRACT) {
        SetState(PULLER_STATE::IS_RETRACTING);
        if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->reel);
        RopeGenerator* generator = holder ? holder->ropeGenerator.Get() : nullptr;
        if (holder && generator)
            holder->currentRetractSpeed = holder->ropeRetractSpeedFinal * generator->retractMultiple;
    }
}

void RopePullerMain::UnClickRopeBtn(ROPE_PULLER_COLOR rColor) {
    if (rColor != ropePullerColor || pullerState != PULLER_STATE::IS_RETRACTING) return;
    SetState(PULLER_STATE::CAN_RETRACT);
    if (auto* holder = ropeHolder.Get()) holder->currentRetractSpeed = holder->ropeRetractSpeedFinal;
}

void RopePullerMain::AddedRope(Vec3, engine::GameObject* holderObject) {
    RopeHolder* own = ropeHolder.Get();
    // Each rope from another holder speeds up the walk back: from 2 with an added value of 0.5,
    // two such ropes give 3. The puller's own rope does not count.
    if (!own || holderObject != &own->gameObject()) moveBackSpeed += moveBackSpeedAddValue;
    canMove = false;
    isMoving = false;
    if (pullerState == PULLER_STATE::CAN_MAKE_ROPE) Play(ANIMATION_TYPE::IDLE);
}

void RopePullerMain::TouchedGoal() {}

void RopePullerMain::Cut() {
    // Reached both from GoalTrigger::OnCutRope and from RopeGenerator::Cut, so one cut can call it
    // twice; the second call finds FALL and returns. A puller in CAN_RETRACT is not felled here.
    if (pullerState != PULLER_STATE::IS_RETRACTING && pullerState != PULLER_STATE::PULLED_TO_MAX) return;
    SetState(PULLER_STATE::FALL);
    Play(ANIMATION_TYPE::FALL_DOWN);
    if (LevelData* data = LevelData::Instance.Get()) {
        const Vec3 p = transform().position();
        transform().SetPosition({p.x, data->pullerOffsetAfterFall.y, p.z});
    }
}

void RopePullerMain::StopMoving() {
    // Leaving IS_RETRACTING ends the walk back in Update, while the holder can go on reeling at
    // its other speed.
    SetState(PULLER_STATE::PULLED_TO_MAX);
    if (auto* holder = ropeHolder.Get()) holder->currentRetractSpeed = holder->ropeRetractSpeedPower;
}

void RopePullerMain::NoGroundBelowFeet() {
    SetState(PULLER_STATE::NOGROUND);
    if (auto* body = GetComponent<engine::Rigidbody>()) {
        // A kinematic body is not moved by forces; without constraints it can also turn over as it
        // falls.
        body->isKinematic = false;
        body->constraints = engine::RigidbodyConstraints::None;
    }
    gameObject().SetLayer(kFallenPullerLayer);
}

void RopePullerMain::Knocked(engine::Collider& other) {
    engine::Rigidbody* body = other.attachedRigidbody();
    // Every enabled puller hears each knock, so the collider is matched to this one, either
    // directly or, for a collider on a child object, through the rigidbody.
    if (&other.gameObject() == &gameObject() || (body && &body->gameObject() == &gameObject())) KnockDown();
}

void RopePullerMain::KnockDown() {
    if (pullerState == PULLER_STATE::FALL || pullerState == PULLER_STATE::STOP || pullerState == PULLER_STATE::NOGROUND)
        return;
    // Cutting the rope calls this puller's Cut, which already sets FALL if it was reeling. In
    // CAN_RETRACT that call does nothing, so the state and clip are set below in either case.
    if (auto* generator = GetComponent<RopeGenerator>(); generator && generator->HasIntactRope()) generator->Cut();
    SetState(PULLER_STATE::FALL);
    Play(ANIMATION_TYPE::FALL_DOWN);
}

void RopePullerMain::Started() {
    if (!isMoving) return;
    Play(ANIMATION_TYPE::RUN);
    canMove = true;
}

void RopePullerMain::Cleared() {
    // STOP makes later calls of Cut and KnockDown do nothing.
    SetState(PULLER_STATE::STOP);
    Play(ANIMATION_TYPE::WIN);
}

void RopePullerMain::GameOver() {
    SetState(PULLER_STATE::STOP);
    Play(ANIMATION_TYPE::FALL_DOWN);
}

bool RopePullerMain::CanStillReel() const {
    RopeHolder* holder = ropeHolder.Get();
    RopeGenerator* generator = holder ? holder->ropeGenerator.Get() : nullptr;
    if (!generator || !generator->HasIntactRope()) return false;
    const engine::RopeActor* rope = generator->rope.Get();
    // The margin of 0.05 counts a nearly reeled rope as done: with a retracted length of 15, a
    // rest length of 15.04 gives false and 15.1 gives true.
    return holder->retractRope && rope->restLength() > holder->retractedLength + 0.05f;
}

bool RopePullerMain::CanStillAct() const {
    if (!isActiveAndEnabled()) return false;
    switch (pullerState) {
    // A puller without a rope can still act by throwing one; one with a rope counts only while
    // there is rope left to reel.
    case PULLER_STATE::CAN_MAKE_ROPE:
        return true;
    case PULLER_STATE::CAN_RETRACT:
    case PULLER_STATE::IS_RETRACTING:
    case PULLER_STATE::PULLED_TO_MAX:
        return CanStillReel();
    default:
        return false;
    }
}

void RopePullerMain::Update() {
    const float dt = engine::Engine::Current().time().delta();
    if (pullerState == PULLER_STATE::CAN_MAKE_ROPE && !isMoving && lookTowardsObjectToPull) LookAtObject();
    // The walk back goes with the reeling and stays in the field: once the rope
    // is in (or torn), or the next step would leave the camera's view, the
    // puller stands, so it never drags the object on for ever.
    if (autoRetract && pullerState == PULLER_STATE::IS_RETRACTING && CanStillReel()) {
        // Backward in the puller's own axes, since pullDir is local: a speed of 2 and a delta of
        // 0.02 give a step of 0.04. The step is dropped whole if it would end out of view.
        const Vec3 step = transform().TransformDirection(-pullDir * moveBackSpeed * dt);
        if (InView(transform().position() + step)) transform().SetPosition(transform().position() + step);
    }
    // Started grants canMove; CreateRope and AddedRope clear both flags, so the forward walk ends
    // with the first rope.
    if (isMoving && canMove) transform().Translate(Vec3(0, 0, 1) * moveSpeed * dt);
}

void GroundedRaycaster::Update() {
    RopePullerMain* puller = pullerMain.Get();
    if (!puller) return;
    engine::RaycastHit hit;
    const Vec3 origin = transform().position();
    // Pullers stand on their own layer, which takes presses; the probe starts
    // inside its own puller and looks past every puller.
    const uint32_t mask = engine::kDefaultRaycastLayers & ~(1u << kPullerLayer);
    // A ray that hits nothing, or ground without the tag, leaves the puller standing; only a
    // "NotGround" hit acts.
    if (engine::Physics::Raycast(origin, {0, -1, 0}, hit, engine::kInfinity, mask) && hit.gameObject &&
        hit.gameObject->CompareTag("NotGround")) {
        // Crumbling ground holds the puller until it breaks.
        if (auto* crumbling = hit.gameObject->GetComponent<CrumblingGround>())
            crumbling->StepOn(*puller);
        else
            puller->NoGroundBelowFeet();
    }
    // hit is used again, so it may be read only if this cast succeeds. The direction is fixed in
    // world axes and does not turn with the puller.
    if (engine::Physics::Raycast(origin, {0, 0, -1}, hit, engine::kInfinity, mask) && hit.gameObject &&
        hit.gameObject->CompareTag("Obstacle"))
        puller->StopMoving();
}

/*
 * Drives the pulled object and the visible object that follows it, and turns their heights and
 * contacts into level events. Rope events add to directionOfForce and free the body; FixedUpdate
 * then pushes against that sum, while a flying object also drifts along +z and clears the level on
 * landing. MainObjectPulled copies the place of the attach point during active play, raises
 * OnCutRope after a fall and loses the level above a set height. Awake binds the level actions
 * that OnEnable and OnDisable pass on, so it has to run first.
 */
#include "game/puller/object_to_pull.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "game/frame/game_state.h"
#include "game/puller/level_data.h"
#include "game/puller/rope_dragger.h"
#include "game/puller/rope_holder.h"
#include "game/puller/rope_puller_variants.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

using engine::Vec3;

namespace {
using RopeListener = engine::Listener<Vec3, engine::GameObject*>;
// World heights that MainObjectPulled::Update compares with its own y: below -5 it raises
// OnCutRope, above 150 the level is lost, and from 15 upwards a flying object is held upright.
constexpr float kFallHeight = -5;
constexpr float kFlyAwayHeight = 150;
constexpr float kFreezeRotationHeight = 15;
}  // namespace

void ObjectToPull::Awake() {
    onStarted = VESK_COMMON::Action::Bind(this, &ObjectToPull::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &ObjectToPull::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &ObjectToPull::GameOver);
}

void ObjectToPull::OnEnable() {
    InGameUI::OnRetractRopes.Subscribe(engine::Listener<>::Bind(this, &ObjectToPull::StartedPulling));
    // The listener type picks the AddedRope overload: a RopeHolder rope arrives with its holder
    // and is counted, a RopePuller rope brings just a direction and is not.
    RopeHolder::OnAddedRope.Subscribe(RopeListener::Bind(this, &ObjectToPull::AddedRope));
    RopePuller::OnAddedRope.Subscribe(engine::Listener<Vec3>::Bind(this, &ObjectToPull::AddedRope));
    VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver);
}

void ObjectToPull::OnDisable() {
    // Has to mirror OnEnable pair by pair, with the same object, method and listener type.
    InGameUI::OnRetractRopes.Unsubscribe(engine::Listener<>::Bind(this, &ObjectToPull::StartedPulling));
    RopeHolder::OnAddedRope.Unsubscribe(RopeListener::Bind(this, &ObjectToPull::AddedRope));
    RopePuller::OnAddedRope.Unsubscribe(engine::Listener<Vec3>::Bind(this, &ObjectToPull::AddedRope));
    VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver);
}

void ObjectToPull::Start() { currentUpForce = upForceFlying; }

void ObjectToPull::Unfreeze() {
    if (auto* coupling = GetComponent<engine::ParticleBodyCoupling>()) coupling->kinematicForParticles = false;
    if (auto* body = GetComponent<engine::Rigidbody>()) body->isKinematic = false;
}

void ObjectToPull::AddedRope(Vec3 d, engine::GameObject*) {
    directionOfForce += d;
    Unfreeze();
    numOfRopesAttached += 1;
    if (!isFlying) return;
    // The cut grows with the count and adds up, because currentUpForce keeps the earlier cuts.
    // With a lift of 100 and a reduction of 10, the first rope leaves 100, the second 90, the
    // third 70 and the fourth 40.
    if (numOfRopesAttached >= 2) currentUpForce -= upForceReduction * static_cast<float>(numOfRopesAttached - 1);
    if (auto* lift = GetComponent<engine::ConstantForce>()) lift->force = {0, currentUpForce, 0};
}

void ObjectToPull::AddedRope(Vec3 d) {
    directionOfForce += d;
    Unfreeze();
}

void ObjectToPull::StartedPulling() {
    if (auto* coupling = GetComponent<engine::ParticleBodyCoupling>()) coupling->kinematicForParticles = false;
    if (auto* body = GetComponent<engine::Rigidbody>()) {
        // Clears leftover speed, which Unfreeze does not do, so that the pull starts from rest.
        body->SetVelocity({0, 0, 0});
        body->isKinematic = false;
    }
}

// A flying object waits under the title for the start tap: its body is
// kinematic in the scene file and its lift takes hold from here.
void ObjectToPull::Started() {
    if (!isFlying) return;
    canMove = true;
    if (auto* body = GetComponent<engine::Rigidbody>()) body->isKinematic = false;
}

// Empty, yet needed: the level listeners are handed over as a set of three actions, and Awake
// binds these two.
void ObjectToPull::Cleared() {}
void ObjectToPull::GameOver() {}

void ObjectToPull::Update() {
    const float len = glm::length(directionOfForce);
    // Back to length 1 each frame, so a new rope weighs against the sum of the earlier ones, not
    // against each. Holding (1, 0, 0) and adding (0, 0, 1) gives about (0.71, 0, 0.71). A zero sum
    // is left alone, as dividing by it would give NaN.
    if (len > 0) directionOfForce /= len;
    if (isFlying && canMove)
        transform().Translate(Vec3(0, 0, 1) * moveSpeed * engine::Engine::Current().time().delta());
}

// The steady pull goes in once per physics step: a force added every frame
// would pile up between steps and pull harder the higher the frame rate.
void ObjectToPull::FixedUpdate() {
    // A physics step can come between a new rope and the next Update, so the length is divided out
    // here too and the push stays at forceValue. The minus sign turns a sum of (0, 0, 1) into a
    // pull towards -z.
    const float len = glm::length(directionOfForce);
    if (auto* body = GetComponent<engine::Rigidbody>(); body && len > 0)
        body->AddForce(-directionOfForce / len * forceValue);
}

void ObjectToPull::OnCollisionEnter(const engine::Collision& collision) {
    if (!isFlying || !collision.gameObject || !collision.gameObject->CompareTag("Ground")) return;
    // A landed object that bounces or tumbles touches the ground again; clearing
    // again would advance the stored level a second time and skip a level.
    if (landed_) return;
    landed_ = true;
    // Gravity takes over from the lift, and clearing canMove ends the drift in Update.
    if (auto* body = GetComponent<engine::Rigidbody>()) body->useGravity = true;
    if (auto* lift = GetComponent<engine::ConstantForce>()) lift->force = {0, 0, 0};
    canMove = false;
    VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::LEVEL_CLEAR);
}

void ObjectToPullManager::Awake() { Instance = engine::Ref<ObjectToPullManager>(this); }

void ObjectToPullManager::ChangeObjectToPull(ObjectToPull* objectToPull) {
    currentObjectToPull = engine::Ref<ObjectToPull>(objectToPull);
}

void MainObjectPulled::Awake() {
    onStarted = VESK_COMMON::Action::Bind(this, &MainObjectPulled::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &MainObjectPulled::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &MainObjectPulled::GameOver);
}

void MainObjectPulled::OnEnable() {
    VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver);
    RopePuller::OnAddedRope.Subscribe(engine::Listener<Vec3>::Bind(this, &MainObjectPulled::PullerRopeAdded));
}

void MainObjectPulled::OnDisable() {
    VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver);
    RopePuller::OnAddedRope.Unsubscribe(engine::Listener<Vec3>::Bind(this, &MainObjectPulled::PullerRopeAdded));
}

// A drag-driven puller's rope now holds the object: the force-only pullers start pushing.
void MainObjectPulled::PullerRopeAdded(Vec3) { OnPullerAttached.Raise(); }

void MainObjectPulled::Update() {
    auto* state = VESK_COMMON::GameStateManager::Instance.Get();
    if (!state || state->gameState != VESK_COMMON::GAME_STATE::GAME_ACTIVE) return;
    ObjectToPull* object = objectToPull.Get();
    engine::GameObject* attach = object ? object->mainObjectAttach.Get() : nullptr;
    if (attach) {
        transform().SetPosition(attach->transform().position() + offsetPos);
        // rotate takes over the heading alone and keeps the own tilt; rotateAll comes later and so
        // wins when both are set.
        if (rotate) {
            const Vec3 own = transform().eulerAngles();
            transform().SetEulerAngles({own.x, attach->transform().eulerAngles().y, own.z});
        }
        if (rotateAll) transform().SetEulerAngles(attach->transform().eulerAngles());
    }
    // Read after the follow step, so it is this frame's height. Nothing here remembers a fall:
    // OnCutRope goes out in each active frame spent below the limit, and its listeners must bear
    // repeats.
    const float height = transform().position().y;
    if (height < kFallHeight)
        OnCutRope.Raise();
    else if (height > kFlyAwayHeight)
        VESK_COMMON::EventManager::LoseLevel("The crate flew away.");
    if (object && object->isFlying) {
        if (auto* body = object->GetComponent<engine::Rigidbody>()) {
            if (height < kFreezeRotationHeight) {
                // None lifts all constraints of the body, including ones set elsewhere, in each
                // active frame below the limit.
                body->constraints = engine::RigidbodyConstraints::None;
            } else {
                object->transform().SetRotation(engine::Quat(1, 0, 0, 0));
                body->constraints = engine::RigidbodyConstraints::FreezeRotation;
            }
        }
    }
}

void MainObjectPulled::OnTriggerEnter(engine::Collider& other) {
    if (!other.CompareTag("RopeDragger")) return;
    // The rope is attached before the body is freed and its collider turned solid.
    if (auto* dragger = other.GetComponent<RopeDragger>()) dragger->AttachToObjectToPull();
    if (auto* body = GetComponent<engine::Rigidbody>()) body->isKinematic = false;
    if (auto* own = GetComponent<engine::Collider>()) own->isTrigger = false;
}

void MainObjectPulled::Started() {}

void MainObjectPulled::Cleared() {
    // The crash effects belong to objects with a rotating script; others clear without them.
    if (!rotatingScript) return;
    for (auto& fx : crashedParticleFXs)
        if (auto* g = fx.Get()) g->SetActive(true);
}

void MainObjectPulled::GameOver() {
    if (auto* fx = particleFX.Get()) fx->SetActive(true);
}

std::string EscapeCountdown::LabelFor(float height, float rise, float escapeHeight) {
    // This also keeps the division below away from zero and from negative speeds.
    if (rise < 0.05f) return "COMING DOWN";
    // Rounded up and held at 0 from the escape height on: at height 7, rising at 2 towards 12, 2.5
    // seconds are left and the label says 3.
    const int seconds = std::max(0, static_cast<int>(std::ceil((escapeHeight - height) / rise)));
    return "FLIES AWAY IN " + std::to_string(seconds) + " s";
}

void EscapeCountdown::Update() {
    ObjectToPull* object = objectToPull.Get();
    engine::ui::Text* text = label.Get();
    if (!object || !text) return;
    const engine::Rigidbody* body = object->GetComponent<engine::Rigidbody>();
    // A missing or kinematic body counts as not rising.
    const float rise = body && !body->isKinematic ? body->velocity().y : 0;
    const std::string shown = LabelFor(object->transform().position().y, rise, escapeHeight);
    if (text->text != shown) text->SetText(shown);
}

void MainObject::Update() {
    engine::GameObject* follow = objectToFollow.Get();
    if (!follow) return;
    // Particle 0 stands for the whole actor, and its position is read only once the actor has
    // loaded.
    if (auto* actor = follow->GetComponent<engine::ParticleActor>(); actor && actor->isLoaded())
        transform().SetPosition(actor->GetParticlePosition(0));
}

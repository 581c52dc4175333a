/*
 * Lets a puller throw a rope onto the current object to pull, push its own body away from it and
 * shorten the rope, and lets a second, ropeless kind do the pushing alone. SetUp stores the rope,
 * cursor, target and direction that the per-frame and per-physics-step methods then read. Reeling
 * and pushing need both isPulling and retractRope, and end once isCut is set. The ropeless kind
 * waits for the attach event and checks isPulling of a RopePuller on the same object before it
 * starts. VariantMoveLeft reads the same flags to tell whether a move remains.
 */
#include "game/puller/rope_puller_variants.h"

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/physics/rigidbody.h"
#include "game/puller/level_data.h"
#include "game/puller/object_to_pull.h"
#include "game/puller/rope_dragger.h"
#include "game/puller/rope_generator.h"

using engine::Vec3;

namespace {
// Gives null when there is no registry or it has no current object, so the result must be tested
// before use.
ObjectToPull* CurrentObject() {
    ObjectToPullManager* registry = ObjectToPullManager::Instance.Get();
    return registry ? registry->currentObjectToPull.Get() : nullptr;
}

// Turns about the vertical axis only: a puller that tipped its nose up or down
// towards a target at another height would push itself into or off the ground.
void LookAtTarget(engine::Transform& own, const engine::Ref<engine::GameObject>& target) {
    engine::GameObject* t = target.Get();
    if (!t) return;
    const Vec3 p = t->transform().position();
    const Vec3 at{p.x, own.position().y, p.z};
    // A target straight above or below leaves no direction to turn to, so the old heading is kept:
    // from (2, 0, 3) a target at (2, 5, 3) flattens to (2, 0, 3), at distance 0.
    if (glm::distance(at, own.position()) > 1e-4f) own.LookAt(at, engine::kUp);
}
}  // namespace

void RopePuller::OnEnable() {
    InGameUI::OnRetractRopes.Subscribe(engine::Listener<>::Bind(this, &RopePuller::Retract));
    MainObjectPulled::OnCutRope.Subscribe(engine::Listener<>::Bind(this, &RopePuller::CutRope));
}

void RopePuller::OnDisable() {
    InGameUI::OnRetractRopes.Unsubscribe(engine::Listener<>::Bind(this, &RopePuller::Retract));
    MainObjectPulled::OnCutRope.Unsubscribe(engine::Listener<>::Bind(this, &RopePuller::CutRope));
}

void RopePuller::Start() { currentRetractSpeed = ropeRetractSpeed; }

void RopePuller::SetUp() {
    ObjectToPull* object = CurrentObject();
    RopeGenerator* generator = GetComponent<RopeGenerator>();
    // Leaves before any field is written, so without an object or a generator the puller is still
    // not pulling.
    if (!object || !generator) return;
    engine::RopeActor* built = generator->GenerateRope(transform().position(), object->transform().position(),
                                                       GetComponent<engine::ParticleCollider>(),
                                                       object->GetComponent<engine::ParticleCollider>());
    rope = engine::Ref<engine::RopeActor>(built);
    ropeCursor = engine::Ref<engine::RopeCursor>(built ? built->GetComponent<engine::RopeCursor>() : nullptr);
    target = engine::Ref<engine::GameObject>(&object->gameObject());
    // The turn has to come before forward() is read: pullDir is the heading towards the object,
    // and FixedUpdate pushes against it.
    LookAtTarget(transform(), target);
    pullDir = transform().forward();
    currPullForce += pullForce;
    isPulling = true;
    engine::Engine::Current().trace().Emit("puller", {{"name", gameObject().name()}, {"state", "ROPE_THROWN"}});
    OnAddedRope.Raise(object->transform().position());
}

// A press throws only from CAN_MAKE_ROPE. Moving on to CAN_RETRACT keeps a second press from
// building another rope, and it is also what lets OnMouseDrag and OnMouseUp act.
void RopePuller::OnMouseDown() {
    if (!isTapToThrowRope || pullerState != PULLER_STATE::CAN_MAKE_ROPE) return;
    SetUp();
    pullerState = PULLER_STATE::CAN_RETRACT;
}

void RopePuller::OnMouseDrag() {
    if (pullerState != PULLER_STATE::CAN_RETRACT) return;
    currentRetractSpeed = ropeRetractSpeedFinal;
    // Straight back, away from the object, whichever way the puller faces.
    transform().Translate(-transform().forward() * moveBackSpeed * engine::Engine::Current().time().delta(), true);
}

// Drag and Retract write the same currentRetractSpeed, so a release ends the fast reeling of
// either one.
void RopePuller::OnMouseUp() {
    if (pullerState == PULLER_STATE::CAN_RETRACT) currentRetractSpeed = ropeRetractSpeed;
}

void RopePuller::Retract() { currentRetractSpeed = ropeRetractSpeedFinal; }

void RopePuller::Update() {
    if (isCut) return;
    // Until it pulls, the puller keeps facing a target it already has. Once it pulls, pullDir
    // stays as SetUp left it, even if the object moves sideways.
    if (!isPulling) {
        if (target) {
            LookAtTarget(transform(), target);
            pullDir = transform().forward();
        }
        return;
    }
    if (!retractRope) return;
    engine::RopeActor* r = rope.Get();
    engine::RopeCursor* cursor = ropeCursor.Get();
    if (!r || !cursor || !r->isLoaded()) return;
    const float length = r->restLength();
    // Shortens by speed times frame time, so the rate does not depend on the frame rate: at speed
    // 10 and a frame of 0.02 s, a length of 3 becomes 2.8. Reeling stops once the length no longer
    // exceeds retractedLength.
    if (length > retractedLength)
        cursor->ChangeLength(length - currentRetractSpeed * engine::Engine::Current().time().delta());
}

// The push is a continuous force, so it is given at every physics step: the
// same push whatever the frame rate.
void RopePuller::FixedUpdate() {
    // The rope's length plays no part here, so the push goes on after Update has finished reeling.
    if (isCut || !isPulling || !retractRope) return;
    if (auto* body = GetComponent<engine::Rigidbody>()) body->AddForce(-pullDir * currPullForce);
}

// A puller that has no rope yet ignores the event and keeps isCut false, so it can still throw
// later. The flag also makes a second cut do nothing.
void RopePuller::CutRope() {
    engine::RopeActor* r = rope.Get();
    if (!r || isCut) return;
    isCut = true;
    if (r->isLoaded() && !r->elements().empty()) {
        // Tears at the middle element, for example index 4 of 9. The constraints are rebuilt after
        // the tear because they are made from the elements, and the pins are then released so that
        // the rope no longer holds either end.
        r->Tear(static_cast<int>(r->elements().size() / 2));
        r->RebuildConstraintsFromElements();
    }
    r->ClearPinBatches();
    r->DeactivateAllPins();
}

// Disabled and cut pullers never count. The first test finds a rope that can still be thrown by a
// press, the second one that can still shorten.
bool VariantMoveLeft(engine::Scene& scene) {
    for (RopePuller* puller : scene.FindObjectsOfType<RopePuller>()) {
        if (!puller->isActiveAndEnabled() || puller->isCut) continue;
        if (puller->pullerState == PULLER_STATE::CAN_MAKE_ROPE && puller->isTapToThrowRope && !puller->isPulling)
            return true;
        RopeGenerator* generator = puller->GetComponent<RopeGenerator>();
        engine::RopeActor* rope = puller->rope.Get();
        // The margin of 0.05 makes a rope that is all but reeled in count as finished: with
        // retractedLength 1, a length of 1.04 is no move and 1.06 is one.
        if (puller->isPulling && puller->retractRope && generator && generator->HasIntactRope() && rope &&
            rope->restLength() > puller->retractedLength + 0.05f)
            return true;
    }
    for (RopeDragger* dragger : scene.FindObjectsOfType<RopeDragger>())
        if (dragger->isActiveAndEnabled() && !dragger->isAttached) return true;
    return false;
}

void RopePullerNew::OnEnable() {
    MainObjectPulled::OnPullerAttached.Subscribe(engine::Listener<>::Bind(this, &RopePullerNew::StartPulling));
}

void RopePullerNew::OnDisable() {
    MainObjectPulled::OnPullerAttached.Unsubscribe(engine::Listener<>::Bind(this, &RopePullerNew::StartPulling));
}

void RopePullerNew::StartPulling() {
    // A tractor whose own rope is not on the object has nothing to tow: it
    // stays put rather than driving off by itself.
    if (auto* own = GetComponent<RopePuller>(); own && !own->isPulling) return;
    LookAtTarget(transform(), target);
    pullDir = transform().forward();
    // Assigned rather than added, so an attach event raised twice still gives 50 with the default
    // pullForce.
    currPullForce = pullForce;
    isPulling = true;
    engine::Engine::Current().trace().Emit("puller", {{"name", gameObject().name()}, {"state", "PUSHING"}});
}

// Pushes along the direction taken in StartPulling, which is not updated if the target moves
// afterwards.
void RopePullerNew::FixedUpdate() {
    if (!isPulling) return;
    if (auto* body = GetComponent<engine::Rigidbody>()) body->AddForce(-pullDir * currPullForce);
}

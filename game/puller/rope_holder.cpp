/*
 * Has a rope built to the current object and reels it in by shortening its rest length on each
 * update. SetUp must come first, as it finds the generator and cursor that the rest uses;
 * RopePullerMain calls it and also writes currentRetractSpeed directly.
 */
#include "game/puller/rope_holder.h"

#include "engine/core/engine.h"
#include "game/puller/level_data.h"
#include "game/puller/object_to_pull.h"
#include "game/puller/rope_generator.h"
#include "game/puller/rope_puller.h"

void RopeHolder::OnEnable() {
    InGameUI::OnRetractRopes.Subscribe(engine::Listener<>::Bind(this, &RopeHolder::Retract));
}

void RopeHolder::OnDisable() {
    InGameUI::OnRetractRopes.Unsubscribe(engine::Listener<>::Bind(this, &RopeHolder::Retract));
}

void RopeHolder::SetUp() {
    RopePullerMain* puller = ropePullerMain.Get();
    ropeGenerator = engine::Ref<RopeGenerator>(puller ? puller->GetComponent<RopeGenerator>() : nullptr);
    RopeGenerator* generator = ropeGenerator.Get();
    ObjectToPullManager* registry = ObjectToPullManager::Instance.Get();
    ObjectToPull* object = registry ? registry->currentObjectToPull.Get() : nullptr;
    if (!generator || !object) return;
    const engine::Vec3 a = transform().position();
    const engine::Vec3 b = object->transform().position();
    engine::RopeActor* rope = generator->GenerateRope(a, b, GetComponent<engine::ParticleCollider>(),
                                                      object->GetComponent<engine::ParticleCollider>());
    ropeCursor = engine::Ref<engine::RopeCursor>(rope ? rope->GetComponent<engine::RopeCursor>() : nullptr);
    isPulling = true;
    // Raised once the rope exists. The speed is set after it, so a listener's change to the speed
    // would be overwritten.
    OnAddedRope.Raise(puller->transform().forward(), &gameObject());
    currentRetractSpeed = ropeRetractSpeedFinal * generator->retractMultiple;
}

void RopeHolder::Update() {
    if (!isPulling || !retractRope) return;
    RopeGenerator* generator = ropeGenerator.Get();
    engine::RopeActor* rope = generator ? generator->rope.Get() : nullptr;
    engine::RopeCursor* cursor = ropeCursor.Get();
    if (!rope || !cursor || !rope->isLoaded()) return;
    const float length = rope->restLength();
    // The length is tested before the step, so the last step can end just below the limit: with a
    // limit of 15, 15.1 at speed 10 and a delta of 0.02 becomes 14.9.
    if (length > retractedLength)
        cursor->ChangeLength(length - currentRetractSpeed * engine::Engine::Current().time().delta());
}

void RopeHolder::Retract() {
    if (RopeGenerator* generator = ropeGenerator.Get())
        currentRetractSpeed = ropeRetractSpeedFinal * generator->retractMultiple;
}

void RopeHolder::StopRetract() { currentRetractSpeed = ropeRetractSpeedFinal; }
void RopeHolder::RetractFaster() { currentRetractSpeed = ropeRetractSpeedPower; }
// Multiplies the present speed: 0.5 turns 4 into 2, and repeated calls compound.
void RopeHolder::SetRetractSpeed(float value) { currentRetractSpeed *= value; }

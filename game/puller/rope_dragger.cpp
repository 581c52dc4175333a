/*
 * Grows a temporary rope while the player drags its end, then swaps it for the final puller's
 * rope. Start builds the rope and keeps its actor and cursor, and Update lengthens it through that
 * cursor. AttachToObjectToPull only marks the handover, which LateUpdate carries out once.
 */
#include "game/puller/rope_dragger.h"

#include "engine/core/engine.h"
#include "game/controls/drag_along_plane.h"
#include "game/puller/rope_puller_variants.h"
#include "game/rope/rope_generator_dragging.h"

void RopeDragger::Start() {
    RopeGeneratorDragging* generator = RopeGeneratorDragging::Instance.Get();
    engine::GameObject* puller = ropePuller.Get();
    if (!generator || !puller) return;
    engine::RopeActor* built = generator->GenerateRope(transform().position(), puller->transform().position(),
                                                       GetComponent<engine::ParticleCollider>(),
                                                       puller->GetComponent<engine::ParticleCollider>());
    rope = engine::Ref<engine::RopeActor>(built);
    // If no rope was built, the cursor stays empty and Update does nothing.
    cursor = engine::Ref<engine::RopeCursor>(built ? built->GetComponent<engine::RopeCursor>() : nullptr);
}

void RopeDragger::Update() {
    VESK_CONTROLS::DragAlongPlane* drag = VESK_CONTROLS::DragAlongPlane::Instance.Get();
    if (isAttached || !drag || !drag->FollowingCursor) return;
    engine::RopeActor* r = rope.Get();
    engine::RopeCursor* c = cursor.Get();
    if (!r || !c || !r->isLoaded()) return;
    // Growth follows time, not cursor distance: at extendSpeed 1, a 0.02 s frame adds 0.02.
    c->ChangeLength(r->restLength() + extendSpeed * engine::Engine::Current().time().delta());
}

void RopeDragger::AttachToObjectToPull() {
    if (isAttached) return;
    isAttached = true;
    if (VESK_CONTROLS::DragAlongPlane* drag = VESK_CONTROLS::DragAlongPlane::Instance.Get()) drag->StopDragging();
    gameObject().SetLayer(kHandedOverLayer);
    // Left for LateUpdate, so nothing is switched off in the middle of the call that reported the
    // touch.
    destroyOldRope = true;
}

void RopeDragger::LateUpdate() {
    if (!destroyOldRope) return;
    destroyOldRope = false;
    if (engine::RopeActor* r = rope.Get()) r->gameObject().SetActive(false);
    if (engine::GameObject* puller = ropePuller.Get()) puller->SetActive(false);
    RopePuller* final = ropePullerFinal.Get();
    gameObject().SetActive(false);
    // Comes last, when the temporary rope and puller are already inactive, so the two ropes are
    // not both active.
    if (final) final->SetUp();
}

#include "game/puller/rope_dragger.h"

#include <algorithm>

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

// The rope pays out while it is dragged, and never less than the straight
// way from the post to the end with some slack: an end pulled away faster than
// `extendSpeed` (or let go after a flick) leaves a rope that hangs slack, never
// one held far beyond its rest length.
void RopeDragger::Update() {
    if (isAttached) return;
    engine::RopeActor* r = rope.Get();
    engine::RopeCursor* c = cursor.Get();
    engine::GameObject* post = ropePuller.Get();
    if (!r || !c || !r->isLoaded()) return;
    float length = r->restLength();
    VESK_CONTROLS::DragAlongPlane* drag = VESK_CONTROLS::DragAlongPlane::Instance.Get();
    if (drag && drag->FollowingCursor) length += extendSpeed * engine::Engine::Current().time().delta();
    if (post) length = std::max(length, kSlack * glm::distance(transform().position(), post->transform().position()));
    if (length > r->restLength()) c->ChangeLength(length);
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

#pragma once
// Two more kinds of puller. RopePuller throws its rope when pressed (or when a
// hand-dragged rope is handed over to it), pushes its own body away from the
// object and reels in; dragging over it makes it walk back and reel faster.
// RopePullerNew has no rope: once a puller is attached to the main object it
// pushes its own body away from its target with a fixed force (a RopePuller on
// the same object, as on a tractor, must have thrown its own rope first).

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"
#include "game/puller/puller_types.h"
#include "particles/components/actors.h"

class RopePuller : public engine::Behaviour {
public:
    static inline engine::StaticEvent<engine::Vec3> OnAddedRope;

    PULLER_STATE pullerState = PULLER_STATE::CAN_MAKE_ROPE;
    bool isTapToThrowRope = false;
    bool retractRope = false;
    float pullForce = 5;
    bool isPulling = false;
    engine::Ref<engine::RopeActor> rope;
    float currPullForce = 0;
    engine::Ref<engine::GameObject> target;
    engine::Vec3 pullDir{0, 0, 0};
    float ropeRetractSpeed = 1;
    float ropeRetractSpeedFinal = 10;
    float moveBackSpeed = 1;
    engine::Ref<engine::RopeCursor> ropeCursor;
    float retractedLength = 0;
    bool isCut = false;
    float currentRetractSpeed = 0;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnMouseDown() override;
    void OnMouseDrag() override;
    void OnMouseUp() override;

    void SetUp();
    void Retract();
    void CutRope();
};

// Whether a drag-driven puller or a hand-dragged rope still gives the player a
// move: a press-thrown rope not yet thrown, a rope that still reels in, or a
// rope end not yet handed over. The level's no-move guard asks it.
bool VariantMoveLeft(engine::Scene& scene);

class RopePullerNew : public engine::Behaviour {
public:
    float pullForce = 50;
    bool isPulling = false;
    float currPullForce = 0;
    engine::Vec3 pullDir{0, 0, 0};
    engine::Ref<engine::GameObject> target;

    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;

    void StartPulling();
};

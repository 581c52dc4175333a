#pragma once
// A rope end that the player drags by hand: on its first frame a rope runs
// from it to a temporary puller; the rope grows while the player drags it;
// when the end touches the main object, the temporary rope, the temporary
// puller and the end go away and the final puller throws its own rope.

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "particles/components/actors.h"

class RopePuller;

class RopeDragger : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> ropePuller;
    float extendSpeed = 1;
    engine::Ref<RopePuller> ropePullerFinal;
    engine::Ref<engine::RopeCursor> cursor;
    engine::Ref<engine::RopeActor> rope;
    bool destroyOldRope = false;
    bool isAttached = false;

    void Start() override;
    void Update() override;
    void LateUpdate() override;

    void AttachToObjectToPull();

    // The layer of a dragger that has handed over (pointer rays pass through it).
    static constexpr int kHandedOverLayer = 2;
    // The rope is at least this many times the straight way from post to end.
    static constexpr float kSlack = 1.1f;
};

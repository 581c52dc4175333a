#pragma once
// The solver and rope builder of the hand-dragged ropes: one per level, it
// makes its own solver on creation and builds plain ropes pinned at both ends
// (no strain handling, no tube, no colouring).

#include "game/rope/rope_builder.h"

class RopeGeneratorDragging : public RopeBuilder {
public:
    static inline engine::Ref<RopeGeneratorDragging> Instance;

    void Awake() override;

    engine::RopeActor* GenerateRope(engine::Vec3 pointA, engine::Vec3 pointB, engine::ParticleCollider* start,
                                    engine::ParticleCollider* end);
};

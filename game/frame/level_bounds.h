#pragma once
// The level's bounds: a box in world space outside which nothing is simulated.
// A rigid body or a particle actor that is wholly outside it is dropped (its
// object deactivated, so it leaves the physics and the picture), and a main
// object (tag "MainObject") whose centre leaves it loses the level at once.
// The default box fits every stage with room to spare; a scene sets its own on
// the level frame's entry.

#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace VESK_COMMON {

class LevelBounds : public engine::Behaviour {
public:
    static inline engine::Ref<LevelBounds> Instance;

    engine::Vec3 min{-60, -8, -60};
    engine::Vec3 max{60, 100, 60};
    // What the loss card says when the main object leaves the bounds.
    std::string lossReason = "It fell off the level.";

    void Awake() override;
    void Start() override;
    void Update() override;

    bool Contains(engine::Vec3 p) const;
};

}  // namespace VESK_COMMON

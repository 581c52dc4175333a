#pragma once
// Moves its object with the direction of the active gamepad or keyboard, in
// the object's own right and forward axes, inside a band of world z, while
// the level is being played.

#include "engine/core/component.h"

namespace VESK_CONTROLS {

class PlayerPadControl : public engine::Behaviour {
public:
    float speed = 5;
    float minZ = -10;
    float maxZ = 10;

    void Update() override;
};

}  // namespace VESK_CONTROLS

#pragma once
// A directional light: it shines along its object's forward (+z) and sets the
// scene's ambient colour and shadows.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

enum class LightType { Directional };

class Light : public Behaviour {
public:
    LightType type = LightType::Directional;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    Color ambientColor{0.25f, 0.25f, 0.28f, 1};
    bool shadows = true;
    float shadowStrength = 0.75f;  // 0..1: how much direct light a shadow removes

    void Awake() override;
    // The way the light travels, in world space.
    Vec3 direction() const;
};

}  // namespace engine

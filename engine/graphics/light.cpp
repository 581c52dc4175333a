/*
 * Corrects a light's fields when it wakes, reporting each change, and derives its direction from
 * the transform.
 */
#include "engine/graphics/light.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine {

void Light::Awake() {
    const std::string where = "\"" + gameObject().name() + "\" (Light)";
    if (intensity < 0) {
        Log::Error(where + " field \"intensity\": " + std::to_string(intensity) + " must not be negative; using 0");
        intensity = 0;
    }
    if (shadowStrength < 0 || shadowStrength > 1) {
        Log::Error(where + " field \"shadowStrength\": " + std::to_string(shadowStrength) +
                   " is outside 0..1; clamped");
        shadowStrength = std::clamp(shadowStrength, 0.0f, 1.0f);
    }
}

// Worked out on each call, so it follows the object's current rotation, including that of its
// parents.
Vec3 Light::direction() const { return transform().forward(); }

}  // namespace engine

#pragma once
// What the UI needs from a scene's main camera: the ray under a screen point
// (to hit world-space canvases) and the screen point of a world point.

#include <optional>

#include "engine/core/math.h"

namespace engine {
class Camera;
class Scene;
}  // namespace engine

namespace engine::ui {

struct UiRay {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};
};

// Empty when the scene has no main camera.
std::optional<UiRay> MainCameraRay(Scene& scene, Vec2 screen);
// Empty without a main camera, or when the point is behind it.
std::optional<Vec2> MainCameraProject(Scene& scene, Vec3 world);

}  // namespace engine::ui

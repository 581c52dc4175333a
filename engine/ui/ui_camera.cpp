/*
 * Gives the UI a ray through a screen point and the screen position of a world point, or nothing
 * when the scene has no main camera.
 */
#include "engine/ui/ui_camera.h"

#include "engine/camera/camera.h"

namespace engine::ui {

std::optional<UiRay> MainCameraRay(Scene& scene, Vec2 screen) {
    const Camera* camera = Camera::main(scene);
    if (!camera) return std::nullopt;
    const Ray r = camera->ScreenPointToRay(screen);
    return UiRay{r.origin, r.direction};
}

std::optional<Vec2> MainCameraProject(Scene& scene, Vec3 world) {
    const Camera* camera = Camera::main(scene);
    if (!camera) return std::nullopt;
    const Vec3 p = camera->WorldToScreenPoint(world);
    // The projected z serves as depth.
    if (p.z <= 0) return std::nullopt;
    return Vec2(p);
}

}  // namespace engine::ui

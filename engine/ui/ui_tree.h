#pragma once
// Walks and geometry shared by the UI's drawing, hit testing and queries.

#include <functional>
#include <optional>

#include "engine/core/math.h"
#include "engine/render/render_types.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

class Canvas;

// Visits `root` and its active descendants depth first, children in order (draw order).
void ForEachShown(GameObject& root, const std::function<void(GameObject&)>& visit);
// The shown root canvas that draws this object, null when it is hidden or not under one.
Canvas* ShownCanvasOf(GameObject& object);
// An enabled image or text of the object catches the pointer.
bool IsRaycastTarget(const GameObject& object);
// Where a ray meets the object's rectangle (as a multiple of `direction`), empty when it misses.
std::optional<float> RayHitsRect(const GameObject& object, Vec3 origin, Vec3 direction);
// The axis-aligned box around the object's rectangle carried by `toSpace`.
render::Rect BoundsIn(const GameObject& object, const Mat4& toSpace);
// The world point at the centre of the object's rectangle.
Vec3 WorldCentreOf(const GameObject& object);

}  // namespace engine::ui

#pragma once
// Drawing and locating the user interface: the plain items the renderer draws,
// and the screen centres that replays press.

#include <functional>
#include <optional>
#include <string>

#include "engine/content/codecs.h"
#include "engine/core/math.h"
#include "engine/render/render_frame.h"

namespace engine {
class Camera;
class GameObject;
class Scene;
}  // namespace engine

namespace engine::ui {

// Lays the UI out for `virtualScreen` and appends the screen-space canvases'
// items to frame.ui (in draw order) and each world-space canvas to
// frame.worldCanvases. `resolveSprite` gives the texture of a picture.
void AppendUi(Scene& scene, const Camera* camera, Vec2 virtualScreen,
              const std::function<render::TextureHandle(const Sprite&)>& resolveSprite, render::RenderFrame& frame);

// The box around an element's rectangle in screen pixels (laid out for the
// engine's screen); empty when it is hidden, not under a canvas, or (on a
// world canvas) not in front of the main camera.
std::optional<render::Rect> ScreenRectOf(GameObject& element);

// The centre, in screen pixels, of the shown UI element of that name; empty when it is hidden or absent.
std::optional<Vec2> ScreenCentreOf(Scene& scene, const std::string& objectName);

}  // namespace engine::ui

#pragma once
// A camera: where the scene is seen from, its projection, and the mappings
// between world points, screen pixels and rays. Screen pixels have their
// origin at the bottom-left of the virtual screen (Engine::screenSize()), y up.

#include <vector>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/physics/layers.h"
#include "engine/physics/ray.h"
#include "engine/render/render_types.h"

namespace engine {

// Scene files write a rect as [x, y, width, height].
template <>
struct Codec<render::Rect> {
    static std::string Check(const nlohmann::json& v, CheckContext&) { return codec::Floats(v, 4, 4); }
    static void Read(const nlohmann::json& v, ResolveContext&, render::Rect& out) {
        out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
    }
};

class Camera : public Behaviour {
public:
    bool orthographic = false;
    float fieldOfView = 60;      // vertical, degrees
    float orthographicSize = 5;  // half the view's height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    render::Rect rect{0, 0, 1, 1};  // viewport, 0..1 of the screen
    float depth = 0;                // cameras draw in ascending depth
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    // Alpha above 0: the background fades from backgroundColor at the bottom to this at the top.
    Color skyTopColor{0, 0, 0, 0};
    LayerMask cullingMask{kAllLayers};
    // Added to the view when drawing only (a camera shake): rays and screen points ignore it,
    // so a shake never moves where a touch lands. View space, world units.
    Vec3 drawShake{0, 0, 0};

    // The enabled camera on an active object tagged "MainCamera" with the
    // lowest depth (the first enabled on a tie), or null.
    static Camera* main();
    static Camera* main(Scene& scene);
    // Enabled cameras on active objects, by ascending depth.
    static std::vector<Camera*> allCameras();
    static std::vector<Camera*> allCameras(Scene& scene);

    // The viewport in pixels, and its width over height.
    render::Rect pixelRect() const;
    float pixelWidth() const { return pixelRect().width; }
    float pixelHeight() const { return pixelRect().height; }
    float aspect() const;

    // World to view: left-handed, the camera looks along +z of its view space.
    Mat4 worldToCameraMatrix() const;
    // View to clip space, depth -1..1 (perspectiveLH_NO / orthoLH_NO).
    Mat4 projectionMatrix() const;

    // x, y in pixels; z is the distance in front of the camera along its view direction.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // The inverse: x, y in pixels, z the distance in front of the camera.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    // Viewport points: x, y in 0..1 of this camera's rect, z as above.
    Vec3 WorldToViewportPoint(Vec3 world) const;
    Vec3 ViewportToWorldPoint(Vec3 viewport) const;
    // A ray from the near plane through the screen point.
    Ray ScreenPointToRay(Vec2 screen) const;
    Ray ScreenPointToRay(Vec3 screen) const { return ScreenPointToRay(Vec2(screen)); }
    Ray ViewportPointToRay(Vec2 viewport) const;
    // Where the ray through the screen point meets the plane through `planePoint` with normal
    // `planeNormal`, in front of the camera; false when the ray runs parallel to it or away from it.
    bool ScreenPointToPlane(Vec2 screen, Vec3 planePoint, Vec3 planeNormal, Vec3& hit) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Vec2 screenSize() const;
    // Half the view's width and height at distance 1 (perspective) or anywhere (orthographic).
    Vec2 halfExtentsAt(float distance) const;
};

class Engine;
class TypeRegistry;
void RegisterCameraTypes(TypeRegistry& registry);
// The main camera's ray through the pointer picks colliders: the one hit when the pointer goes
// down gets OnMouseDown, then OnMouseDrag each held frame and OnMouseUp (an input hook).
void InstallPointerOverColliders(Engine& engine);

}  // namespace engine

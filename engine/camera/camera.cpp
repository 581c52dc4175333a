/*
 * Maps between world, viewport and screen space and keeps each scene's list of enabled cameras.
 * OnEnable and OnDisable maintain that list as a scene service, and allCameras filters and sorts
 * it for main. Awake first repairs field values that would break the projection. The point and ray
 * mappings all rest on halfExtentsAt and pixelRect, so they agree with projectionMatrix as long as
 * both use the same fields. Screen functions convert pixels to viewport coordinates and leave the
 * rest to the viewport functions.
 */
#include "engine/camera/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace engine {

namespace {
// The enabled cameras of a scene, in the order they were enabled.
struct CameraList {
    explicit CameraList(Scene&) {}
    std::vector<Ref<Camera>> cameras;
};

void Report(const Camera& c, const std::string& field, const std::string& problem) {
    Log::Error(c.where() + ", Camera." + field + ": " + problem);
}
}  // namespace

std::vector<Camera*> Camera::allCameras(Scene& scene) {
    std::vector<Camera*> out;
    if (auto* list = scene.FindService<CameraList>())
        for (auto& r : list->cameras)
            if (Camera* c = r.Get(); c && c->isActiveAndEnabled()) out.push_back(c);
    // Stable, so cameras of equal depth stay in the order they were enabled, which also decides
    // which one main picks.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

std::vector<Camera*> Camera::allCameras() {
    if (!Engine::HasCurrent() || !Engine::Current().activeScene()) return {};
    return allCameras(*Engine::Current().activeScene());
}

Camera* Camera::main(Scene& scene) {
    for (Camera* c : allCameras(scene))
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

Camera* Camera::main() {
    if (!Engine::HasCurrent() || !Engine::Current().activeScene()) return nullptr;
    return main(*Engine::Current().activeScene());
}

void Camera::Awake() {
    if (!orthographic && !(fieldOfView > 0 && fieldOfView < 180)) {
        Report(*this, "fieldOfView",
               "must be between 0 and 180 degrees, found " + std::to_string(fieldOfView) + "; using 60");
        fieldOfView = 60;
    }
    if (orthographic && !(orthographicSize > 0)) {
        Report(*this, "orthographicSize", "must be positive, found " + std::to_string(orthographicSize) + "; using 5");
        orthographicSize = 5;
    }
    if (!(nearClipPlane > 0) && !orthographic) {
        Report(*this, "nearClipPlane",
               "must be positive for a perspective camera, found " + std::to_string(nearClipPlane) + "; using 0.3");
        nearClipPlane = 0.3f;
    }
    if (!(farClipPlane > nearClipPlane)) {
        Report(*this, "farClipPlane",
               "must be beyond the near plane, found " + std::to_string(farClipPlane) + "; using near + 1000");
        farClipPlane = nearClipPlane + 1000;
    }
    if (!(rect.width > 0) || !(rect.height > 0)) {
        Report(*this, "rect", "width and height must be positive; using the whole screen");
        rect = render::Rect{0, 0, 1, 1};
    }
}

void Camera::OnEnable() { scene().Service<CameraList>().cameras.push_back(Ref<Camera>(this)); }

// Looks the list up without creating it, and also sweeps out references whose camera is gone.
void Camera::OnDisable() {
    if (auto* list = scene().FindService<CameraList>()) {
        const Ref<Camera> self(this);
        std::erase_if(list->cameras, [&](const Ref<Camera>& r) { return r == self || !r; });
    }
}

Vec2 Camera::screenSize() const { return scene().engine().screenSize(); }

render::Rect Camera::pixelRect() const {
    const Vec2 s = screenSize();
    return {rect.x * s.x, rect.y * s.y, rect.width * s.x, rect.height * s.y};
}

// A viewport without height gives 1 instead of a division by zero. On a 1920x1080 screen, a rect
// of half the width gives 960 / 1080 = 0.89.
float Camera::aspect() const {
    const render::Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1;
}

// The vertical field of view sets the height and the aspect widens it: 60 degrees at distance 10
// gives 10 * tan(30°) = 5.77 high and, at 16:9, 10.26 wide.
Vec2 Camera::halfExtentsAt(float distance) const {
    const float h = orthographic ? orthographicSize : distance * std::tan(glm::radians(fieldOfView) * 0.5f);
    return {h * aspect(), h};
}

// Built from position and rotation only, so the object's scale does not affect the view; drawShake
// is not included either.
Mat4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    const Vec3 eye = t.position();
    const Quat q = t.rotation();
    return glm::lookAtLH(eye, eye + q * kForward, q * kUp);
}

Mat4 Camera::projectionMatrix() const {
    if (orthographic) {
        const Vec2 h = halfExtentsAt(1);
        return glm::orthoLH_NO(-h.x, h.x, -h.y, h.y, nearClipPlane, farClipPlane);
    }
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), nearClipPlane, farClipPlane);
}

// In perspective, x and y mean something only when the returned z is positive: at z 0 the extents
// are 0 and the division is not finite, and behind the camera the negative extents mirror the
// point.
Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    const Transform& t = transform();
    const Vec3 v = glm::inverse(t.rotation()) * (world - t.position());
    const Vec2 h = halfExtentsAt(orthographic ? 1 : v.z);
    return {(v.x / h.x + 1) * 0.5f, (v.y / h.y + 1) * 0.5f, v.z};
}

// In perspective, z 0 gives the camera's own position for every x and y, so pass a positive
// distance.
Vec3 Camera::ViewportToWorldPoint(Vec3 vp) const {
    const Transform& t = transform();
    const Vec2 h = halfExtentsAt(vp.z);
    const Vec3 v{(vp.x * 2 - 1) * h.x, (vp.y * 2 - 1) * h.y, vp.z};
    return t.position() + t.rotation() * v;
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Vec3 vp = WorldToViewportPoint(world);
    const render::Rect r = pixelRect();
    return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

// With a rect covering the right half of a 1920 pixel wide screen, r.x and r.width are 960, so
// pixel 1440 becomes viewport x 0.5.
Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const render::Rect r = pixelRect();
    return ViewportToWorldPoint({(screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z});
}

// Orthographic rays are all parallel to the view direction. Perspective rays run from the eye
// through the near-plane point; with a near plane of 0 that point would be the eye itself and the
// direction zero.
Ray Camera::ViewportPointToRay(Vec2 vp) const {
    const Vec3 start = ViewportToWorldPoint({vp.x, vp.y, nearClipPlane});
    if (orthographic) return Ray(start, transform().forward());
    return Ray(start, start - transform().position());
}

bool Camera::ScreenPointToPlane(Vec2 screen, Vec3 planePoint, Vec3 planeNormal, Vec3& hit) const {
    const Ray ray = ScreenPointToRay(screen);
    const float denom = glm::dot(ray.direction, planeNormal);
    if (std::fabs(denom) < 1e-6f) return false;
    // The plane equation solved along the ray: from height 10 straight down onto y = 0 with an
    // upward normal, -10 / -1 gives t = 10. The normal's sign cancels out. The ray starts on the
    // near plane, so a plane crossed before that gives a negative t and counts as a miss; hit is
    // then left unchanged.
    const float t = glm::dot(planePoint - ray.origin, planeNormal) / denom;
    if (!std::isfinite(t) || t < 0) return false;
    hit = ray.GetPoint(t);
    return true;
}

Ray Camera::ScreenPointToRay(Vec2 screen) const {
    const render::Rect r = pixelRect();
    return ViewportPointToRay({(screen.x - r.x) / r.width, (screen.y - r.y) / r.height});
}

// drawShake is not registered, so it is set from code and not as a content field.
void RegisterCameraTypes(TypeRegistry& registry) {
    registry.Type<Camera>("Camera")
        .Field("orthographic", &Camera::orthographic)
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("rect", &Camera::rect)
        .Field("depth", &Camera::depth)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("skyTopColor", &Camera::skyTopColor)
        .Field("cullingMask", &Camera::cullingMask);
}

}  // namespace engine

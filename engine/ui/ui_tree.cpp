/*
 * Answers which UI objects are shown, which canvas they belong to and where their rectangles lie.
 * The geometry starts from LocalRectOf and carries it through localToWorld, so results follow the
 * transforms as they stand at the call; layout has to be applied beforehand.
 */
#include "engine/ui/ui_tree.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

void ForEachShown(GameObject& root, const std::function<void(GameObject&)>& visit) {
    // An inactive or destroyed object cuts off its whole subtree, not just itself.
    if (!root.activeSelf() || root.destroyed()) return;
    visit(root);
    // Visiting may change the children; walk a copy.
    const std::vector<Transform*> children = root.transform().children();
    for (Transform* child : children) ForEachShown(child->gameObject(), visit);
}

Canvas* ShownCanvasOf(GameObject& object) {
    if (!object.activeInHierarchy()) return nullptr;
    Canvas* root = nullptr;
    // The walk goes on to the top, so the outermost canvas wins, and only that one's enabled state
    // decides.
    for (Transform* t = &object.transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) root = c;
    return root && root->enabled() ? root : nullptr;
}

bool IsRaycastTarget(const GameObject& object) {
    if (const Image* i = object.GetComponent<Image>(); i && i->enabled() && i->raycastTarget) return true;
    if (const Text* t = object.GetComponent<Text>(); t && t->enabled() && t->raycastTarget) return true;
    return false;
}

std::optional<float> RayHitsRect(const GameObject& object, Vec3 origin, Vec3 direction) {
    Mat4 m = object.transform().localToWorld();
    // A rectangle scaled to nothing cannot be hit; the local z axis is replaced
    // by the plane's normal so a flat z scale still has an inverse.
    const Vec3 normal = glm::cross(Vec3(m[0]), Vec3(m[1]));
    if (glm::length(normal) < 1e-12f) return std::nullopt;
    m[2] = Vec4(glm::normalize(normal), 0);
    const Mat4 inv = glm::inverse(m);
    // The origin is carried as a point and the direction without translation, so the multiple
    // found in local space also holds for the world ray.
    const Vec3 o = Vec3(inv * Vec4(origin, 1));
    const Vec3 d = Vec3(inv * Vec4(direction, 0));
    if (std::abs(d.z) < 1e-9f) return std::nullopt;
    // The rectangle lies at local z = 0: from z = -10 with a z step of 2, s is 5. A negative s
    // lies behind the origin.
    const float s = -o.z / d.z;
    if (s < 0 || !std::isfinite(s)) return std::nullopt;
    const Vec3 p = o + d * s;
    const render::Rect r = LocalRectOf(object);
    if (!r.Contains({p.x, p.y})) return std::nullopt;
    return s;
}

render::Rect BoundsIn(const GameObject& object, const Mat4& toSpace) {
    const render::Rect r = LocalRectOf(object);
    const Mat4 m = toSpace * object.transform().localToWorld();
    Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    // All four corners are needed because the transform may rotate: a 100 by 50 rectangle turned a
    // quarter gives a 50 by 100 box.
    for (Vec2 c :
         {Vec2(r.x, r.y), Vec2(r.x + r.width, r.y), Vec2(r.x, r.y + r.height), Vec2(r.x + r.width, r.y + r.height)}) {
        const Vec2 p = Vec2(m * Vec4(c, 0, 1));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Vec3 WorldCentreOf(const GameObject& object) {
    const render::Rect r = LocalRectOf(object);
    return Vec3(object.transform().localToWorld() * Vec4(r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0, 1));
}

}  // namespace engine::ui

#include "engine/ui/rect_transform.h"

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"

namespace engine::ui {

namespace {

Vec2 PivotOf(const GameObject& object) {
    if (const Canvas* c = object.GetComponent<Canvas>(); c && c->isRootCanvas() && !c->isWorldSpace())
        return {0.5f, 0.5f};
    if (const RectTransform* r = object.GetComponent<RectTransform>()) return r->pivot;
    return {0.5f, 0.5f};
}

}  // namespace

Vec2 RectSizeOf(const GameObject& object) {
    if (const Canvas* c = object.GetComponent<Canvas>(); c && c->isRootCanvas()) return c->size();
    if (const RectTransform* r = object.GetComponent<RectTransform>()) return r->size();
    return {0, 0};
}

render::Rect LocalRectOf(const GameObject& object) {
    const Vec2 s = RectSizeOf(object);
    const Vec2 p = PivotOf(object);
    return {-p.x * s.x, -p.y * s.y, s.x, s.y};
}

Vec2 RectTransform::size() const {
    const Transform* parent = transform().parent();
    const Vec2 parentSize = parent ? RectSizeOf(parent->gameObject()) : Vec2(0, 0);
    return parentSize * (anchorMax - anchorMin) + sizeDelta;
}

render::Rect RectTransform::rect() const {
    const Vec2 s = size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

Vec2 RectTransform::AnchorReference() const {
    const Transform* parent = transform().parent();
    if (!parent) return {0, 0};
    const render::Rect p = LocalRectOf(parent->gameObject());
    const Vec2 anchor = anchorMin + (anchorMax - anchorMin) * pivot;
    return Vec2(p.x, p.y) + Vec2(p.width, p.height) * anchor;
}

void RectTransform::ApplyLayout() {
    // A top canvas places itself; its own rectangle fields only give its size.
    if (const Canvas* c = GetComponent<Canvas>(); c && c->isRootCanvas()) return;
    Transform& t = transform();
    const Vec3 local = t.localPosition();
    const Vec2 ref = AnchorReference();
    if (laidOut_ && Vec2(local) != *laidOut_) anchoredPosition = Vec2(local) - ref;
    const Vec2 target = ref + anchoredPosition;
    if (Vec2(local) != target) t.SetLocalPosition({target.x, target.y, local.z});
    laidOut_ = Vec2(t.localPosition());
}

}  // namespace engine::ui

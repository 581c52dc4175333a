/*
 * Computes where a UI element lies from its parent's rectangle and its own anchors, and writes the
 * result to its Transform. Setters do not place anything themselves; they queue the element, and
 * ApplyLayout then moves the pivot or takes over a move made on the Transform. Sizes are not
 * stored: a request asks the parent, which may ask its own parent in turn.
 */
#include "engine/ui/rect_transform.h"

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout_queue.h"

namespace engine::ui {

namespace {

// A top screen canvas counts as centred whatever pivot its RectTransform holds; a world canvas
// keeps its own.
Vec2 PivotOf(const GameObject& object) {
    if (const Canvas* c = object.GetComponent<Canvas>(); c && c->isRootCanvas() && !c->isWorldSpace())
        return {0.5f, 0.5f};
    if (const RectTransform* r = object.GetComponent<RectTransform>()) return r->pivot();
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
    // With a parent 400 wide, anchors at 0.25 and 0.75 and a sizeDelta of 20, the width is 400 *
    // 0.5 + 20 = 220.
    return parentSize * (anchorMax_ - anchorMin_) + sizeDelta_;
}

render::Rect RectTransform::rect() const {
    const Vec2 s = size();
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Vec2 RectTransform::AnchorReference() const {
    const Transform* parent = transform().parent();
    if (!parent) return {0, 0};
    const render::Rect p = LocalRectOf(parent->gameObject());
    // For a centred parent 200 wide, anchors 0 and 0.5 with pivot 0.5 give 0.25, so the reference
    // x is -100 + 200 * 0.25 = -50.
    const Vec2 anchor = anchorMin_ + (anchorMax_ - anchorMin_) * pivot_;
    return Vec2(p.x, p.y) + Vec2(p.width, p.height) * anchor;
}

void RectTransform::ApplyLayout() {
    // A top canvas places itself; its own rectangle fields only give its size.
    if (const Canvas* c = GetComponent<Canvas>(); c && c->isRootCanvas()) return;
    Transform& t = transform();
    const Vec3 local = t.localPosition();
    const Vec2 ref = AnchorReference();
    // A position that differs from the last one written was set from outside. With the reference
    // at 50 and the Transform moved to 80, anchoredPosition becomes 30 and the element stays put.
    if (laidOut_ && Vec2(local) != *laidOut_ && !positionSet_) anchoredPosition_ = Vec2(local) - ref;
    positionSet_ = false;
    const Vec2 target = ref + anchoredPosition_;
    if (Vec2(local) != target) t.SetLocalPosition({target.x, target.y, local.z});
    // Read back from the Transform, so the next comparison uses the stored value.
    laidOut_ = Vec2(t.localPosition());
}

void RectTransform::SetAnchorMin(Vec2 v) {
    if (v != anchorMin_) anchorMin_ = v, Changed();
}
void RectTransform::SetAnchorMax(Vec2 v) {
    if (v != anchorMax_) anchorMax_ = v, Changed();
}
void RectTransform::SetPivot(Vec2 v) {
    if (v != pivot_) pivot_ = v, Changed();
}
void RectTransform::SetSizeDelta(Vec2 v) {
    if (v != sizeDelta_) sizeDelta_ = v, Changed();
}
void RectTransform::SetAnchoredPosition(Vec2 v) {
    // Nothing waits and nothing changes: the element is where the layout put it.
    if (v == anchoredPosition_ && !queued_) return;
    // Set after a move of the Transform, the anchored position is what counts.
    positionSet_ = true;
    anchoredPosition_ = v;
    Changed();
}

void RectTransform::Changed() {
    // Several setters in a row leave one entry in the queue.
    if (queued_) return;
    scene().Service<LayoutQueue>().Queue(*this);
}

void RectTransform::Awake() { scene().Service<LayoutQueue>().Add(*this); }

// A new parent changes the reference of this element and so of what hangs below it.
void RectTransform::OnTransformParentChanged() { scene().Service<LayoutQueue>().QueueTree(gameObject()); }

void RectTransform::OnDestroy() {
    // The children hung from this rectangle; they now hang from the parent's (or from nothing).
    if (scene().unloading()) return;
    LayoutQueue& queue = scene().Service<LayoutQueue>();
    for (Transform* child : transform().children()) queue.QueueTree(child->gameObject());
}

}  // namespace engine::ui

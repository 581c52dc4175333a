/*
 * Turns a screen size into a canvas's scale, size in canvas units and transform, and lists the
 * root canvases in draw order. Setters only store a value and queue the canvas; the work is done
 * when the scene's LayoutQueue runs a pass and calls ApplyLayout, which takes its scale from
 * ScaleFor. Until that first pass, a screen-space canvas reports its reference resolution as its
 * size.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/layout_queue.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

float Canvas::ScaleFor(Vec2 screen) const {
    // Zero or negative sizes would break the divisions and logarithms below; the fallback of 1
    // also keeps ApplyLayout's division by the scale finite.
    if (referenceResolution_.x <= 0 || referenceResolution_.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    const float wr = screen.x / referenceResolution_.x;
    const float hr = screen.y / referenceResolution_.y;
    switch (screenMatchMode_) {
    case ScreenMatchMode::Expand:
        // For a 1080 x 1920 reference on a 1080 x 2400 area the ratios are 1 and 1.25: Expand
        // takes 1 and the canvas becomes 1080 x 2400 units, Shrink takes 1.25 and it becomes 864 x
        // 1920.
        return std::min(wr, hr);
    case ScreenMatchMode::Shrink:
        return std::max(wr, hr);
    case ScreenMatchMode::MatchWidthOrHeight: {
        // Blending the logarithms keeps a 2x wider and a 2x taller screen symmetric.
        const float m = std::clamp(matchWidthOrHeight_, 0.0f, 1.0f);
        // Ratios 2 and 0.5 at m = 0.5 have logarithms 1 and -1, which cancel to a scale of 1; a
        // plain average would give 1.25.
        return std::exp2(std::log2(wr) * (1 - m) + std::log2(hr) * m);
    }
    }
    return 1;
}

Vec2 Canvas::size() const {
    if (isWorldSpace()) {
        if (const RectTransform* r = GetComponent<RectTransform>()) return r->sizeDelta();
        return referenceResolution_;
    }
    return laidOut_ ? size_ : referenceResolution_;
}

void Canvas::SetRenderMode(CanvasRenderMode mode) {
    if (mode != renderMode_) renderMode_ = mode, Changed();
}
void Canvas::SetReferenceResolution(Vec2 resolution) {
    if (resolution != referenceResolution_) referenceResolution_ = resolution, Changed();
}
void Canvas::SetScreenMatchMode(ScreenMatchMode mode) {
    if (mode != screenMatchMode_) screenMatchMode_ = mode, Changed();
}
void Canvas::SetMatchWidthOrHeight(float match) {
    if (match != matchWidthOrHeight_) matchWidthOrHeight_ = match, Changed();
}

void Canvas::Changed() {
    // queued_ stays set until the queue places this canvas, so several setter calls before a pass
    // cost one layout.
    if (!queued_) scene().Service<LayoutQueue>().Queue(*this);
}

void Canvas::Awake() { scene().Service<LayoutQueue>().Add(*this); }

void Canvas::OnDestroy() {
    // Without it the object's children hang from a plain element's rectangle, or from nothing.
    if (!scene().unloading()) scene().Service<LayoutQueue>().QueueTree(gameObject());
}

bool Canvas::isRootCanvas() const {
    // Starts at the parent, so the canvas does not find itself. A disabled canvas above still
    // counts.
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::ApplyLayout(Vec2 screen) {
    // World-space and nested canvases keep their own transform, and their scale_ and size_ stay as
    // they were.
    if (isWorldSpace() || !isRootCanvas()) return;
    // The canvas covers the screen less its safe-area insets: what anchors to an edge stays
    // clear of a notch or a home bar.
    const ScreenInsets in = scene().engine().safeInsets();
    // At least one pixel each way, so insets larger than the screen cannot yield a zero or
    // negative area.
    const Vec2 area(std::max(1.0f, screen.x - in.left - in.right), std::max(1.0f, screen.y - in.bottom - in.top));
    scale_ = ScaleFor(area);
    size_ = area / scale_;
    laidOut_ = true;
    Transform& t = transform();
    // Insets of 60 below and 100 above on a 1080 x 2400 screen leave 1080 x 2240, centred at (540,
    // 1180).
    const Vec3 centre(in.left + area.x * 0.5f, in.bottom + area.y * 0.5f, 0);
    if (t.position() != centre) t.SetPosition(centre);
    if (t.rotation() != Quat(1, 0, 0, 0)) t.SetRotation(Quat(1, 0, 0, 0));
    if (t.localScale() != Vec3(scale_)) t.SetLocalScale(Vec3(scale_));
}

void LayoutScene(Scene& scene, Vec2 screen) { scene.Service<LayoutQueue>().Update(screen); }

std::vector<Canvas*> RootCanvases(Scene& scene) {
    std::vector<Canvas*> out;
    for (Canvas* c : scene.FindObjectsOfType<Canvas>())
        if (c->enabled() && c->isRootCanvas()) out.push_back(c);
    // World-space canvases sort first because they are drawn first; EventSystem::Raycast walks the
    // list backwards to meet the topmost screen-space canvas first. The stable sort keeps equal
    // canvases in the order they were found.
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        if (a->isWorldSpace() != b->isWorldSpace()) return a->isWorldSpace();
        return a->sortingOrder < b->sortingOrder;
    });
    return out;
}

}  // namespace engine::ui

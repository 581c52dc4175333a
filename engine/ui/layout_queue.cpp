#include "engine/ui/layout_queue.h"

#include <utility>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

void LayoutQueue::Add(RectTransform& rect) {
    rect.transform().SetObserver(this);
    Queue(rect);
}

void LayoutQueue::Add(Canvas& canvas) {
    canvas.transform().SetObserver(this);
    std::erase_if(canvases_, [](const Ref<Canvas>& c) { return !c.Get(); });
    canvases_.emplace_back(&canvas);
    Queue(canvas);
}

void LayoutQueue::Queue(RectTransform& rect) {
    if (rect.queued_) return;
    rect.queued_ = true;
    queuedRects_.emplace_back(&rect);
}

void LayoutQueue::Queue(Canvas& canvas) {
    if (canvas.queued_) return;
    canvas.queued_ = true;
    queuedCanvases_.emplace_back(&canvas);
}

void LayoutQueue::QueueTree(GameObject& root) {
    if (Canvas* c = root.GetComponent<Canvas>()) Queue(*c);
    if (RectTransform* r = root.GetComponent<RectTransform>()) Queue(*r);
    for (Transform* child : root.transform().children()) QueueTree(child->gameObject());
}

void LayoutQueue::QueueChildren(GameObject& object) {
    for (Transform* child : object.transform().children())
        if (RectTransform* r = child->gameObject().GetComponent<RectTransform>()) Queue(*r);
}

void LayoutQueue::OnTransformChanged(Transform& transform, TransformChange change) {
    // The layout's own writes need no second pass.
    if (placing_) return;
    GameObject& object = transform.gameObject();
    if (object.destroyed()) return;
    if (change == TransformChange::Parent) {
        // A reparented tree may change canvas: every UI object in it is placed again.
        QueueTree(object);
        return;
    }
    // A screen-space canvas drives its whole transform; an element only its position (a
    // rotation or scale of an element, a tween's pulse, applies on top of the layout).
    if (Canvas* c = object.GetComponent<Canvas>()) Queue(*c);
    if (change != TransformChange::Position) return;
    if (RectTransform* r = object.GetComponent<RectTransform>()) {
        // Moved after its anchored position was set: the move is what counts.
        r->positionSet_ = false;
        Queue(*r);
    }
}

void LayoutQueue::Place(Canvas& canvas, Vec2 screen) {
    canvas.queued_ = false;
    canvas.ApplyLayout(screen);
    ++placed_;
    const render::Rect rect = LocalRectOf(canvas.gameObject());
    if (canvas.lastRect_ == rect) return;
    canvas.lastRect_ = rect;
    QueueChildren(canvas.gameObject());
}

void LayoutQueue::Place(RectTransform& rect) {
    rect.queued_ = false;
    rect.ApplyLayout();
    ++placed_;
    const render::Rect local = LocalRectOf(rect.gameObject());
    if (rect.lastRect_ == local) return;
    rect.lastRect_ = local;
    QueueChildren(rect.gameObject());
}

void LayoutQueue::FirstPass(Vec2 screen) {
    first_ = false;
    screen_ = screen;
    // Every UI object of the scene, inactive ones too, so a panel shown later is in place.
    for (Canvas* c : scene_.FindObjectsOfType<Canvas>(true))
        if (!c->queued_) Add(*c);
    for (RectTransform* r : scene_.FindObjectsOfType<RectTransform>(true))
        if (!r->queued_) Add(*r);
}

void LayoutQueue::Update(Vec2 screen) {
    if (first_) FirstPass(screen);
    const ScreenInsets insets = scene_.engine().safeInsets();
    if (screen_ != screen || insets_ != insets) {
        screen_ = screen;
        insets_ = insets;
        for (const Ref<Canvas>& c : canvases_)
            if (Canvas* canvas = c.Get()) Queue(*canvas);
    }
    if (queuedCanvases_.empty() && queuedRects_.empty()) return;
    ++passes_;
    placing_ = true;
    // Canvases first: the top elements hang from their rectangles. Placing may queue children,
    // which are placed in the same pass.
    while (!queuedCanvases_.empty() || !queuedRects_.empty()) {
        std::vector<Ref<Canvas>> canvases = std::exchange(queuedCanvases_, {});
        for (const Ref<Canvas>& c : canvases)
            if (Canvas* canvas = c.Get(); canvas && !canvas->gameObject().destroyed()) Place(*canvas, screen);
        std::vector<Ref<RectTransform>> rects = std::exchange(queuedRects_, {});
        for (const Ref<RectTransform>& r : rects)
            if (RectTransform* rect = r.Get(); rect && !rect->gameObject().destroyed()) Place(*rect);
    }
    placing_ = false;
}

}  // namespace engine::ui

#pragma once
// The UI layout of one scene, redone only for what changed. A change to what an element's place
// depends on queues it: a RectTransform's fields (through their setters), a move or reparenting
// of its Transform (the queue observes the Transforms of UI objects), a canvas's layout fields,
// the screen size, and a new or removed UI component. A layout pass places the queued elements;
// an element whose rectangle came out different queues its children, since they hang from it,
// and so on down the tree. A pass with nothing queued does no work.
//
// Passes run before the pointer is tested (input hook), after LateUpdate (render hook, so every
// change of the frame, by scripts, tweens and clips, is in place in the same frame's picture and
// for the next frame's scripts) and whenever the UI is drawn or queried (AppendUi, ScreenRectOf,
// ScreenCentreOf). The first pass of a scene lays out all its UI objects, inactive ones too;
// elements made later join when they wake.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/screen_insets.h"
#include "engine/core/transform.h"

namespace engine {
class GameObject;
class Scene;
}  // namespace engine

namespace engine::ui {

class Canvas;
class RectTransform;

class LayoutQueue final : public TransformObserver {
public:
    // A scene service: it ends after the scene's objects, so the Transforms it observes never outlive it.
    explicit LayoutQueue(Scene& scene) : scene_(scene) {}
    LayoutQueue(const LayoutQueue&) = delete;
    LayoutQueue& operator=(const LayoutQueue&) = delete;

    // Lays out what changed since the last pass for a screen of `screen` pixels.
    void Update(Vec2 screen);

    // A UI component joins: its Transform is observed and it is laid out at the next pass.
    void Add(RectTransform& rect);
    void Add(Canvas& canvas);
    void Queue(RectTransform& rect);
    void Queue(Canvas& canvas);
    // Queues every UI component of `root` and its descendants.
    void QueueTree(GameObject& root);

    void OnTransformChanged(Transform& transform, TransformChange change) override;

    // How much work the passes did: elements and canvases placed, over the queue's life.
    int64_t placed() const { return placed_; }
    // Passes that had something to place.
    int64_t passes() const { return passes_; }

private:
    void FirstPass(Vec2 screen);
    void Place(RectTransform& rect);
    void Place(Canvas& canvas, Vec2 screen);
    void QueueChildren(GameObject& object);

    Scene& scene_;
    bool first_ = true;
    std::optional<Vec2> screen_;
    ScreenInsets insets_;
    bool placing_ = false;
    std::vector<Ref<Canvas>> canvases_;  // every canvas seen: a new screen size queues them
    std::vector<Ref<Canvas>> queuedCanvases_;
    std::vector<Ref<RectTransform>> queuedRects_;
    int64_t placed_ = 0;
    int64_t passes_ = 0;
};

}  // namespace engine::ui

#pragma once
// The rectangle of a user-interface element, laid out inside its parent's
// rectangle (the canvas's for a top element) as the host engines do:
//   size        = parent size * (anchorMax - anchorMin) + sizeDelta
//   anchor ref  = parent min corner + parent size * (anchorMin + (anchorMax - anchorMin) * pivot)
//   local pivot = anchor ref + anchoredPosition   (written to the Transform's local x, y)
// Units are canvas units; the Transform's local scale and rotation apply on
// top, so nested elements scale with their parents. A script that moves the
// Transform moves the element: the next layout keeps the new place by
// changing anchoredPosition (whichever of the two was set last wins).
// The fields change through setters, which tell the scene's LayoutQueue, so the
// layout is redone for what changed only (see layout_queue.h).

#include <optional>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_types.h"

namespace engine {
class TypeRegistry;
void RegisterUiTypes(TypeRegistry& registry);
}  // namespace engine

namespace engine::ui {

class LayoutQueue;

class RectTransform : public Component {
public:
    Vec2 anchorMin() const { return anchorMin_; }
    Vec2 anchorMax() const { return anchorMax_; }
    Vec2 pivot() const { return pivot_; }
    Vec2 anchoredPosition() const { return anchoredPosition_; }
    Vec2 sizeDelta() const { return sizeDelta_; }
    void SetAnchorMin(Vec2 v);
    void SetAnchorMax(Vec2 v);
    void SetPivot(Vec2 v);
    void SetAnchoredPosition(Vec2 v);
    void SetSizeDelta(Vec2 v);

    // Width and height in the element's own units.
    Vec2 size() const;
    // The rectangle in the object's local space; the pivot is the origin.
    render::Rect rect() const;
    // The point of the parent's local space from which anchoredPosition is measured.
    Vec2 AnchorReference() const;
    // Places the Transform at the pivot (keeping its z), or adopts a move a script made since the last layout.
    void ApplyLayout();

    void Awake() override;
    void OnTransformParentChanged() override;
    void OnDestroy() override;

private:
    friend class LayoutQueue;
    friend void engine::RegisterUiTypes(TypeRegistry& registry);
    // Queues this element for the next layout of its scene.
    void Changed();

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchoredPosition_{0, 0};
    Vec2 sizeDelta_{100, 100};

    std::optional<Vec2> laidOut_;           // the local x, y the last layout wrote
    bool positionSet_ = false;              // anchoredPosition was set after the Transform's last move
    bool queued_ = false;                   // waits in its scene's LayoutQueue
    std::optional<render::Rect> lastRect_;  // the local rectangle at the last layout: its children hang from it
};

// Size and local rectangle (pivot at the origin) of any UI object: a top canvas,
// an element with a RectTransform; zero for other objects.
Vec2 RectSizeOf(const GameObject& object);
render::Rect LocalRectOf(const GameObject& object);

}  // namespace engine::ui

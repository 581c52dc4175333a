#pragma once
// The rectangle of a user-interface element, laid out inside its parent's
// rectangle (the canvas's for a top element) as the host engines do:
//   size        = parent size * (anchorMax - anchorMin) + sizeDelta
//   anchor ref  = parent min corner + parent size * (anchorMin + (anchorMax - anchorMin) * pivot)
//   local pivot = anchor ref + anchoredPosition   (written to the Transform's local x, y)
// Units are canvas units; the Transform's local scale and rotation apply on
// top, so nested elements scale with their parents. A script that moves the
// Transform moves the element: the next layout keeps the new place by
// changing anchoredPosition.

#include <optional>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_types.h"

namespace engine::ui {

class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    // Width and height in the element's own units.
    Vec2 size() const;
    // The rectangle in the object's local space; the pivot is the origin.
    render::Rect rect() const;
    // The point of the parent's local space from which anchoredPosition is measured.
    Vec2 AnchorReference() const;
    // Places the Transform at the pivot (keeping its z), or adopts a move a script made since the last layout.
    void ApplyLayout();

private:
    std::optional<Vec2> laidOut_;  // the local x, y the last layout wrote
};

// Size and local rectangle (pivot at the origin) of any UI object: a top canvas,
// an element with a RectTransform; zero for other objects.
Vec2 RectSizeOf(const GameObject& object);
render::Rect LocalRectOf(const GameObject& object);

}  // namespace engine::ui

#pragma once
// A horizontal scroll-snap list for world-space (and screen-space) canvases. The panels are the
// active children of `content`, laid out left to right `spacing` canvas units apart, the first at
// the content's origin; the content's own x as the scene places it is the rest place of the list,
// where the current panel stands. A finger that goes down over the list's own rectangle (the object of this
// component or anything under it) drags the content; on release it keeps its speed, slowing by
// `decelerationRate` per second, and once slower than `snapSpeedThreshold` it eases to the nearest
// panel. RemovePanel takes a panel out and the panels after it glide one place to the left.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine::ui {

class ScrollSnap : public Behaviour {
public:
    Ref<GameObject> content;
    float spacing = 300;              // canvas units between panel centres
    float decelerationRate = 0.135f;  // share of the speed left after one second
    float snapSpeedThreshold = 200;   // canvas units per second
    float snapTime = 0.15f;           // time constant of the ease to a panel, seconds
    float closeUpTime = 0.1f;         // time constant of panels gliding to their places

    // The panel nearest to the list's centre (0 for an empty list).
    int currentPanel() const;
    int panelCount() const;
    // The content's scroll position: minus the distance of the content from its rest place.
    float scrollPosition() const { return scroll_; }
    bool isDragging() const { return dragging_; }
    // Removes the panel at `index` (destroyed at the end of the frame); any other index does nothing.
    void RemovePanel(int index);
    // Puts the list at a panel at once.
    void GoToPanel(int index);

    void Start() override;
    void Update() override;
    void OnDisable() override;

private:
    // The pointer's x in the content's parent's units, through the camera for world canvases.
    bool PointerX(Vec2 screen, float& x) const;
    void Layout(float dt, bool snapAll);

    float origin_ = 0;    // the content's x at rest
    float scroll_ = 0;    // content x = origin_ - scroll_
    float velocity_ = 0;  // of scroll_, units per second
    bool dragging_ = false;
    float grabX_ = 0, grabScroll_ = 0, lastX_ = 0;
};

}  // namespace engine::ui

#pragma once
// The gesture layer over the engine's input: global finger down and up events, a selection
// that follows the finger which pressed a selectable object (through the main camera's ray),
// and dragging along a bounded plane. The pointer is the finger here (it follows the first touch),
// so replays by pointer and by touch drive the same gestures.
//
// A drag plane is its object's local XY plane (normal = the object's forward), bounded by
// [minX, maxX] x [minY, maxY] in the object's local units; a horizontal plane is an object
// turned 90 degrees about x.

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/math.h"

namespace engine {
class Engine;
class TypeRegistry;
}  // namespace engine

namespace engine::gesture {

class DragPlane : public Behaviour {
public:
    float minX = -1, maxX = 1, minY = -1, maxY = 1;

    // The point of the plane nearest to `world`, with its local x and y clamped to the bounds.
    Vec3 Clamp(Vec3 world) const;
    // Takes the pose (rotation and position) and the four bounds of another plane.
    void CopyFrom(const DragPlane& other);
};

// Anything a finger can select: the selection goes to the nearest selectable on the pressed
// collider's object or its parents, whether or not it is enabled (an enable switch decides what
// the selected object then does, not whether it is selected).
class Selectable : public Behaviour {
public:
    void Awake() override;
    // Called while the object is selected: the finger went down, moved (every held frame) or up.
    virtual void OnGestureDown(Vec2) {}
    virtual void OnGestureDrag(Vec2) {}
    virtual void OnGestureUp(Vec2) {}
};

// Moves its object with the selecting finger along `dragPlane`: every held frame the object goes
// to where the main camera's ray through the finger meets the plane, clamped to the bounds.
// Only while enabled; the drag plane may be changed while dragging.
class PlaneDragger : public Selectable {
public:
    Ref<DragPlane> dragPlane;

    void OnGestureDrag(Vec2 screen) override;
    bool isDragging() const { return dragging_; }
    void OnGestureDown(Vec2) override { dragging_ = true; }
    void OnGestureUp(Vec2) override { dragging_ = false; }

private:
    bool dragging_ = false;
};

// The global events of the layer, raised from the input step of every frame.
struct Gestures {
    static inline StaticEvent<Vec2> OnFingerDown;
    static inline StaticEvent<Vec2> OnFingerUp;
    static inline StaticEvent<GameObject*> OnSelected;
    static inline StaticEvent<GameObject*> OnDeselected;
    // The selected object of the active scene, or null.
    static GameObject* selected();
};

// Adds the gesture input hook to the engine once; the first selectable to be enabled calls it.
void InstallGestures(Engine& engine);
void RegisterGestureTypes(TypeRegistry& registry);

}  // namespace engine::gesture

#pragma once
// Pressing an object and dragging it over an invisible plane: while dragged,
// the object leaves the layers that pointer rays hit and the plane joins them,
// so the pointer's ray lands on the plane and the object follows the hit point.

#include <cstdint>

#include "engine/camera/camera.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace VESK_CONTROLS {

class DragAlongPlane : public engine::Behaviour {
public:
    static inline engine::Ref<DragAlongPlane> Instance;

    bool FollowingCursor = false;
    engine::Ref<engine::GameObject> dragPlane;
    engine::Ref<engine::Camera> cam;
    int32_t DefaultLayer = 0;
    int32_t IgnoreRaycastLayer = 2;
    // Shown for `missHintSeconds` when a press in play grabs nothing: it marks
    // where the object is taken.
    engine::Ref<engine::GameObject> missHint;
    float missHintSeconds = 1.5f;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnMouseDown() override;
    void OnMouseUp() override;

    void StopDragging();
    // Seconds the miss hint is still shown (0: hidden).
    float MissHintLeft() const { return missHintLeft_; }

    // Length of the pointer's ray while dragging.
    static constexpr float kRayLength = 1000;

private:
    float missHintLeft_ = 0;
};

}  // namespace VESK_CONTROLS

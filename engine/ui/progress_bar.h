#pragma once
// A progress bar: its value (0 empty .. 1 full) scales the fill image's
// transform horizontally. Give the fill a pivot at its left edge (0, 0.5) so
// it shrinks towards the left.

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine::ui {

class Image;

class ProgressBar : public Behaviour {
public:
    Ref<Image> fill;
    float value = 1;

    void SetValue(float v);
    // Lowers the value by `percent` of a full bar (10 takes a tenth), not below 0.
    void Decrease(float percent);
    void Increase(float percent);

    void OnEnable() override { Apply(); }
    // Keeps the fill in step when the value field is changed directly.
    void LateUpdate() override { Apply(); }

private:
    void Apply();
};

}  // namespace engine::ui

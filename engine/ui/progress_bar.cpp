/*
 * Turns a fill fraction into the x scale of an image: setting or stepping the value runs Apply,
 * which limits it and writes the Transform.
 */
#include "engine/ui/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/graphic.h"

namespace engine::ui {

void ProgressBar::SetValue(float v) {
    value = v;
    Apply();
}

void ProgressBar::Decrease(float percent) { SetValue(value - percent / 100.0f); }

void ProgressBar::Increase(float percent) { SetValue(value + percent / 100.0f); }

void ProgressBar::Apply() {
    // std::clamp lets NaN through, so a value that is not finite becomes 0 first.
    value = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    Image* image = fill.Get();
    if (!image) return;
    Transform& t = image->transform();
    const Vec3 s = t.localScale();
    if (s.x != value) t.SetLocalScale({value, s.y, s.z});
}

}  // namespace engine::ui

/*
 * Splits a TextAnchor into its horizontal and vertical alignment, and works out PopIn's drawn
 * scale from the time since it was enabled.
 */
#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace engine::ui {

render::HAlign HorizontalOf(TextAnchor a) {
    // Relies on the enum's order, three to a row: MiddleRight is 5, so 5 % 3 = 2 gives Right and 5
    // / 3 = 1 gives Middle.
    switch (static_cast<int>(a) % 3) {
    case 0:
        return render::HAlign::Left;
    case 1:
        return render::HAlign::Center;
    default:
        return render::HAlign::Right;
    }
}

render::VAlign VerticalOf(TextAnchor a) {
    switch (static_cast<int>(a) / 3) {
    case 0:
        return render::VAlign::Top;
    case 1:
        return render::VAlign::Middle;
    default:
        return render::VAlign::Bottom;
    }
}

void PopIn::OnEnable() { shownAt_ = Engine::Now(); }

float PopIn::Scale() const {
    // Also avoids dividing by zero below.
    if (seconds <= 0) return 1;
    const float t = std::clamp(static_cast<float>((Engine::Now() - shownAt_) / seconds), 0.0f, 1.0f);
    const float eased = 1 - (1 - t) * (1 - t) * (1 - t);  // fast, then settling
    const float from = std::clamp(fromScale, 0.0f, 1.0f);
    // With the defaults, halfway through eased is 0.875 and the scale 0.975.
    return from + (1 - from) * eased;
}

}  // namespace engine::ui

/*
 * Splits a text anchor into its horizontal and vertical parts, relying on TextAnchor listing three
 * rows of three, left to right and top down.
 */
#include "engine/ui/graphic.h"

namespace engine::ui {

render::HAlign HorizontalOf(TextAnchor a) {
    // LowerCenter is 7: 7 % 3 = 1 is Center, 7 / 3 = 2 is Bottom.
    switch (static_cast<int>(a) % 3) {
        case 0: return render::HAlign::Left;
        case 1: return render::HAlign::Center;
        default: return render::HAlign::Right;
    }
}

render::VAlign VerticalOf(TextAnchor a) {
    switch (static_cast<int>(a) / 3) {
        case 0: return render::VAlign::Top;
        case 1: return render::VAlign::Middle;
        default: return render::VAlign::Bottom;
    }
}

}  // namespace engine::ui

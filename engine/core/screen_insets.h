#pragma once
// Strips along the screen's edges that the interface keeps clear of (a phone's notch and home
// bar), in virtual pixels; the picture still fills them.

namespace engine {

struct ScreenInsets {
    float left = 0, bottom = 0, right = 0, top = 0;
    bool operator==(const ScreenInsets&) const = default;
};

}  // namespace engine

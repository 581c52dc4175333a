/*
 * Fits a virtual screen into a framebuffer as a centred letterbox and converts points and
 * rectangles between the two. FitScreen clamps both sizes to at least 1 and the viewport sides
 * likewise, so the conversions never divide by zero on its result. Both directions work from the
 * rounded viewport, not from `scale`, which keeps them inverses of each other.
 */
#include "engine/render/screen_mapping.h"

#include <algorithm>
#include <cmath>

namespace engine::render {

ScreenMapping FitScreen(glm::ivec2 framebufferSize, glm::ivec2 virtualSize) {
    ScreenMapping m;
    m.framebufferSize = glm::max(framebufferSize, glm::ivec2(1));
    m.virtualSize = glm::max(virtualSize, glm::ivec2(1));
    const glm::vec2 fb(m.framebufferSize), vs(m.virtualSize);
    // The smaller ratio wins so that both axes fit: 1080 x 1920 into 1080 x 960 gives min(1, 0.5)
    // = 0.5, a 540 x 960 viewport starting at x = 270.
    m.scale = std::min(fb.x / vs.x, fb.y / vs.y);
    // Whole-pixel viewport so the screen's edges stay sharp; the scale follows from it.
    const float width = std::max(1.0f, std::round(vs.x * m.scale));
    const float height = std::max(1.0f, std::round(vs.y * m.scale));
    // Flooring keeps the origin on a whole pixel; an odd leftover puts the extra pixel on the
    // right or top bar.
    m.viewport = {std::floor((fb.x - width) * 0.5f), std::floor((fb.y - height) * 0.5f), width, height};
    return m;
}

glm::vec2 ScreenMapping::FramebufferToVirtual(glm::vec2 p) const {
    return {(p.x - viewport.x) * static_cast<float>(virtualSize.x) / viewport.width,
            (p.y - viewport.y) * static_cast<float>(virtualSize.y) / viewport.height};
}

glm::vec2 ScreenMapping::VirtualToFramebuffer(glm::vec2 p) const {
    return {viewport.x + p.x * viewport.width / static_cast<float>(virtualSize.x),
            viewport.y + p.y * viewport.height / static_cast<float>(virtualSize.y)};
}

Rect ScreenMapping::VirtualToFramebuffer(Rect r) const {
    const glm::vec2 lo = VirtualToFramebuffer(glm::vec2(r.x, r.y));
    const glm::vec2 hi = VirtualToFramebuffer(glm::vec2(r.x + r.width, r.y + r.height));
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool ScreenMapping::InsideScreen(glm::vec2 p) const { return viewport.Contains(p); }

}  // namespace engine::render

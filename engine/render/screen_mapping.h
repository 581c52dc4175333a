#pragma once
// Fitting the virtual screen (1080 x 1920 by default) into a framebuffer of any size: scaled
// uniformly, centred, with bars on the two free sides. All coordinates are pixels with the
// origin at the bottom-left and y up.

#include <glm/glm.hpp>

#include "engine/render/render_types.h"

namespace engine::render {

inline constexpr int kVirtualWidth = 1080;
inline constexpr int kVirtualHeight = 1920;

struct ScreenMapping {
    glm::ivec2 framebufferSize{0};
    glm::ivec2 virtualSize{kVirtualWidth, kVirtualHeight};
    Rect viewport;       // where the virtual screen lands in the framebuffer
    float scale = 1.0f;  // framebuffer pixels per virtual pixel

    glm::vec2 FramebufferToVirtual(glm::vec2 framebufferPixel) const;
    glm::vec2 VirtualToFramebuffer(glm::vec2 virtualPixel) const;
    Rect VirtualToFramebuffer(Rect virtualRect) const;
    // False for framebuffer points on the bars.
    bool InsideScreen(glm::vec2 framebufferPixel) const;
};

// Mapping of a virtual screen into a framebuffer; sizes below 1 are treated as 1.
ScreenMapping FitScreen(glm::ivec2 framebufferSize, glm::ivec2 virtualSize = {kVirtualWidth, kVirtualHeight});

}  // namespace engine::render

/*
 * Checks how FitScreen places a virtual screen in a framebuffer and how the resulting mapping
 * converts points both ways. The expected numbers assume a default virtual screen of 1080 x 1920.
 */
#include "engine/render/screen_mapping.h"

#include <gtest/gtest.h>

namespace engine::render {
namespace {

TEST(ScreenMappingTest, VirtualScreenIsCentredAndScaledUniformly) {
    const struct {
        glm::ivec2 framebuffer;
        Rect viewport;
        float scale;
    } cases[] = {
        {{1080, 1920}, {0, 0, 1080, 1920}, 1.0f},     {{540, 960}, {0, 0, 540, 960}, 0.5f},
        {{1080, 2400}, {0, 240, 1080, 1920}, 1.0f},    // taller phone: bars top and bottom
        {{1920, 1080}, {656, 0, 608, 1080}, 0.5625f},  // landscape window: bars left and right
        {{2160, 3840}, {0, 0, 2160, 3840}, 2.0f},
    };
    for (const auto& c : cases) {
        // The smaller of the two axis ratios wins: 1920 x 1080 gives 1080 / 1920 = 0.5625, a width
        // of 607.5 rounded to 608, and bars of (1920 - 608) / 2 = 656.
        const ScreenMapping m = FitScreen(c.framebuffer);
        EXPECT_EQ(m.viewport, c.viewport) << c.framebuffer.x << " x " << c.framebuffer.y;
        EXPECT_FLOAT_EQ(m.scale, c.scale) << c.framebuffer.x << " x " << c.framebuffer.y;
    }
}

TEST(ScreenMappingTest, FramebufferAndVirtualPointsRoundTrip) {
    const ScreenMapping m = FitScreen({1920, 1080});
    EXPECT_EQ(m.FramebufferToVirtual({656, 0}), glm::vec2(0, 0));
    // The right edge is 656 + 608 = 1264. It must give exactly 1080, although 608 / 0.5625 is
    // about 1080.9, so the conversion has to follow the rounded viewport.
    EXPECT_EQ(m.FramebufferToVirtual({1264, 1080}), glm::vec2(1080, 1920));
    EXPECT_EQ(m.FramebufferToVirtual({960, 540}), glm::vec2(540, 960));
    for (glm::vec2 p : {glm::vec2(0, 0), glm::vec2(12.5f, 1900), glm::vec2(1080, 1920)}) {
        const glm::vec2 back = m.FramebufferToVirtual(m.VirtualToFramebuffer(p));
        EXPECT_NEAR(back.x, p.x, 1e-3f);
        EXPECT_NEAR(back.y, p.y, 1e-3f);
    }
    // x 100 falls in the left bar, which ends at 656.
    EXPECT_FALSE(m.InsideScreen({100, 500}));
    EXPECT_TRUE(m.InsideScreen({960, 500}));
    EXPECT_EQ(m.VirtualToFramebuffer(Rect{0, 0, 1080, 1920}), m.viewport);
}

TEST(ScreenMappingTest, DegenerateSizesStayUsable) {
    // Zero and negative sizes are raised to 1 on each axis.
    const ScreenMapping m = FitScreen({0, -5}, {0, 0});
    EXPECT_EQ(m.framebufferSize, glm::ivec2(1, 1));
    EXPECT_EQ(m.virtualSize, glm::ivec2(1, 1));
    EXPECT_FALSE(m.viewport.Empty());
}

}  // namespace
}  // namespace engine::render

#include "engine/render/offscreen_context.h"

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/render/gl_api.h"
#include "engine/render/gl_loader.h"

namespace engine::render {
namespace {

TEST(OffscreenContextTest, GivesACoreContextWithoutADisplay) {
    // The test runs the same with or without DISPLAY; OSMesa never looks at it.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    OffscreenContext context(40, 30);
    EXPECT_EQ(context.Width(), 40);
    EXPECT_EQ(context.Height(), 30);
    const std::string version = GlVersion();
    ASSERT_FALSE(version.empty());
    EXPECT_GE(std::stof(version), 3.3f) << version;
    EXPECT_NE(version.find("Core Profile"), std::string::npos) << version;
}

// The read-back and the PNG come from the context's own buffer: both must be the picture GL drew,
// top row first (here the top third red, the rest blue), as glReadPixels gives it.
TEST(OffscreenContextTest, ReadBackAndPngHoldThePictureTopRowFirst) {
    OffscreenContext context(40, 30);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 20, 40, 10);  // GL counts rows from the bottom
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const Bitmap pixels = context.ReadPixels();
    EXPECT_EQ(pixels.At(3, 0), glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(pixels.At(3, 9), glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(pixels.At(3, 10), glm::u8vec4(0, 0, 255, 255));
    EXPECT_EQ(pixels.At(39, 29), glm::u8vec4(0, 0, 255, 255));
    EXPECT_TRUE(pixels.rgba == ReadFramebufferRgba(40, 30));
    EXPECT_EQ(pixels.width, 40);
    EXPECT_EQ(pixels.height, 30);
    EXPECT_EQ(pixels.rgba.size(), 40u * 30u * 4u);
    const std::string path = ::testing::TempDir() + "offscreen.png";
    ASSERT_EQ(context.WritePng(path), "");
    const Result<Bitmap> back = LoadImage(path);
    ASSERT_TRUE(back.Ok()) << back.error;
    EXPECT_EQ(back.value.width, 40);
    EXPECT_EQ(back.value.height, 30);
    EXPECT_EQ(back.value.rgba, pixels.rgba);
}

TEST(OffscreenContextTest, RefusesImpossibleSizes) {
    for (glm::ivec2 size : {glm::ivec2(0, 10), glm::ivec2(10, -1), glm::ivec2(9000, 10)}) {
        try {
            OffscreenContext context(size.x, size.y);
            ADD_FAILURE() << size.x << " x " << size.y << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "OffscreenContext: size " + std::to_string(size.x) + " x " +
                                                 std::to_string(size.y) + " is outside 1..8192");
        }
    }
}

}  // namespace
}  // namespace engine::render

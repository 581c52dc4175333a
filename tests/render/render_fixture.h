#pragma once
// Offscreen context and renderer shared by the tests of one suite, plus helpers to build a
// frame looking down +z and to find the pixel a world point lands on.

#include <memory>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/offscreen_context.h"
#include "engine/render/renderer.h"

namespace engine::render::testing {

inline constexpr int kWidth = 64;
inline constexpr int kHeight = 96;
inline const Rgba kClear{0.1f, 0.2f, 0.3f, 1.0f};

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context_ = std::make_unique<OffscreenContext>(kWidth, kHeight);
        renderer_ = std::make_unique<Renderer>();
    }
    static void TearDownTestSuite() {
        renderer_.reset();
        context_.reset();
    }
    void SetUp() override { context_->MakeCurrent(); }

    // Camera at `eye` looking at `target`, 60 degree vertical field of view; no shadows.
    static RenderFrame Frame(glm::vec3 eye = {0, 0, -5}, glm::vec3 target = {0, 0, 0}, glm::vec3 up = {0, 1, 0}) {
        RenderFrame frame;
        frame.camera.view = glm::lookAtLH(eye, target, up);
        frame.camera.projection = glm::perspectiveLH_NO(glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 100.0f);
        frame.camera.clearColor = kClear;
        frame.shadows.enabled = false;
        return frame;
    }
    static glm::mat4 At(glm::vec3 position, glm::vec3 scale = glm::vec3(1.0f)) {
        return glm::scale(glm::translate(glm::mat4(1.0f), position), scale);
    }
    static Bitmap Draw(const RenderFrame& frame, RenderReport* report = nullptr) {
        RenderReport r = renderer_->Render(frame, FitScreen({kWidth, kHeight}, {kWidth, kHeight}));
        if (report)
            *report = r;
        else
            EXPECT_TRUE(r.errors.empty()) << r.errors.front();
        return context_->ReadPixels();
    }
    // Pixel (column, row from the top) that a world point projects to.
    static glm::ivec2 PixelOf(const RenderFrame& frame, glm::vec3 world) {
        const glm::vec4 clip = frame.camera.projection * frame.camera.view * glm::vec4(world, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        const int x = static_cast<int>((ndc.x * 0.5f + 0.5f) * kWidth);
        const int yUp = static_cast<int>((ndc.y * 0.5f + 0.5f) * kHeight);
        return {x, kHeight - 1 - yUp};
    }
    static glm::ivec4 Rgb(const Bitmap& image, glm::ivec2 p) { return glm::ivec4(image.At(p.x, p.y)); }
    static glm::ivec4 ClearPixel() { return glm::ivec4(glm::round(kClear * 255.0f)); }

    static inline std::unique_ptr<OffscreenContext> context_;
    static inline std::unique_ptr<Renderer> renderer_;
};

// Each channel within `tolerance` of the expected 0..255 value.
inline ::testing::AssertionResult Near(glm::ivec4 actual, glm::ivec4 expected, int tolerance = 2) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(actual[c] - expected[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected (" << expected.r
                   << ", " << expected.g << ", " << expected.b << ") within " << tolerance;
    return ::testing::AssertionSuccess();
}

}  // namespace engine::render::testing

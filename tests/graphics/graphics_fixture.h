#pragma once
// A test engine with the drawing types registered, and one offscreen context
// (90 x 160 pixels for the 1080 x 1920 virtual screen) shared by a suite.

#include <memory>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "engine/camera/camera.h"
#include "engine/graphics/graphics_types.h"
#include "engine/graphics/render_system.h"
#include "engine/render/offscreen_context.h"
#include "engine/render/renderer.h"
#include "support/test_engine.h"

namespace graphics_testing {

inline constexpr int kWidth = 90;
inline constexpr int kHeight = 160;

// Registers what the graphics tests load: the drawing types, and cameras when nothing else did.
inline void RegisterTypes(engine::TypeRegistry& registry) {
    engine::RegisterGraphicsTypes(registry);
    if (!registry.Find("Camera")) engine::RegisterCameraTypes(registry);
}

// 0..255 channels of a colour given as 0..1 floats.
inline glm::ivec3 Bytes(float r, float g, float b) { return glm::ivec3(glm::round(glm::vec3(r, g, b) * 255.0f)); }

inline ::testing::AssertionResult Near(glm::ivec3 actual, glm::ivec3 expected, int tolerance = 3) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(actual[c] - expected[c]) > tolerance)
            return ::testing::AssertionFailure()
                   << "got (" << actual.r << ", " << actual.g << ", " << actual.b << "), expected (" << expected.r
                   << ", " << expected.g << ", " << expected.b << ") within " << tolerance;
    return ::testing::AssertionSuccess();
}

class GraphicsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context_ = std::make_unique<engine::render::OffscreenContext>(kWidth, kHeight);
        renderer_ = std::make_unique<engine::render::Renderer>();
    }
    static void TearDownTestSuite() {
        renderer_.reset();
        context_.reset();
    }
    void SetUp() override {
        context_->MakeCurrent();
        engine_.reset();  // one engine at a time, also when a table of cases sets up again
        engine_ = std::make_unique<testing_support::TestEngine>();
        RegisterTypes((*engine_)->registry());
    }
    void TearDown() override { engine_.reset(); }

    engine::Scene& Load(const nlohmann::json& doc) { return engine_->Load(doc); }
    engine::Engine& Engine() { return engine_->get(); }
    // Draws the active scene and reads the picture back.
    engine::render::Bitmap Draw(engine::RenderStats* stats = nullptr) {
        engine::Scene& scene = *Engine().activeScene();
        const engine::RenderStats s = scene.Service<engine::RenderSystem>().Render(
            *renderer_, engine::render::FitScreen({kWidth, kHeight}, glm::ivec2(Engine().screenSize())));
        if (stats) *stats = s;
        return context_->ReadPixels();
    }
    // Pixel at (column, row from the bottom), as 0..255 channels.
    static glm::ivec3 At(const engine::render::Bitmap& image, int x, int yUp) {
        return glm::ivec3(glm::ivec4(image.At(x, kHeight - 1 - yUp)));
    }
    static glm::ivec3 Centre(const engine::render::Bitmap& image) { return At(image, kWidth / 2, kHeight / 2); }

    std::unique_ptr<testing_support::TestEngine> engine_;
    static inline std::unique_ptr<engine::render::OffscreenContext> context_;
    static inline std::unique_ptr<engine::render::Renderer> renderer_;
};

// A camera 5 units before the origin looking along +z.
inline nlohmann::json CameraObject(const std::string& id = "cam", nlohmann::json camera = nlohmann::json::object()) {
    camera["type"] = "Camera";
    if (!camera.contains("backgroundColor")) camera["backgroundColor"] = {0, 0, 1, 1};
    return {{"id", id},
            {"name", id},
            {"tag", "MainCamera"},
            {"transform", {{"position", {0, 0, -5}}}},
            {"components", {camera}}};
}

}  // namespace graphics_testing

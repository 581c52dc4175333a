#include "app/screenshots.h"

#include <cstdio>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/graphics/render_system.h"
#include "engine/render/offscreen_context.h"
#include "engine/render/renderer.h"

namespace app {

ScreenshotRecorder::ScreenshotRecorder(engine::Engine& engine, std::string dir, int every, glm::ivec2 imageSize)
    : engine_(engine), dir_(std::move(dir)), every_(every < 1 ? 1 : every), imageSize_(imageSize) {
    std::string error;
    if (!engine::MakeDirectories(dir_, &error)) throw std::runtime_error("--screenshot: " + error);
    context_ = std::make_unique<engine::render::OffscreenContext>(imageSize_.x, imageSize_.y);
    renderer_ = std::make_unique<engine::render::Renderer>();
}

ScreenshotRecorder::~ScreenshotRecorder() {
    if (context_) context_->MakeCurrent();
    renderer_.reset();
    context_.reset();
}

std::string ScreenshotRecorder::FileName(int64_t frame) {
    char name[40];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
    return name;
}

void ScreenshotRecorder::Install() {
    engine_.AddRenderHook([this](engine::Scene&) { Capture(); });
}

void ScreenshotRecorder::Capture() {
    const int64_t frame = engine_.time().frameCount;
    if (broken_ || frame % every_ != 0 || !engine_.activeScene()) return;
    context_->MakeCurrent();
    const glm::ivec2 virtualSize(engine_.screenSize());
    engine_.activeScene()->Service<engine::RenderSystem>().Render(*renderer_, engine::render::FitScreen(imageSize_, virtualSize));
    const std::string path = dir_ + "/" + FileName(frame);
    if (const std::string error = context_->WritePng(path); !error.empty()) {
        // A full disk or a removed folder stops the pictures, not the run.
        engine::Log::Error("screenshots stop: " + error);
        broken_ = true;
        return;
    }
    ++written_;
}

}  // namespace app

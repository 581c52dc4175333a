/*
 * Draws the active scene into an offscreen GL context and saves it as numbered PNG files. Install
 * hooks Capture into the engine's frames; Capture picks the frames, draws, writes and times them,
 * and Report turns the times into a small table. The first failed write ends the pictures for good
 * while the run goes on.
 */
#include "app/screenshots.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/graphics/render_system.h"
#include "engine/render/gl_loader.h"
#include "engine/render/offscreen_context.h"
#include "engine/render/renderer.h"

namespace app {

// An interval below 1 becomes 1, so the remainder taken in Capture never divides by zero.
ScreenshotRecorder::ScreenshotRecorder(engine::Engine& engine, std::string dir, int every, glm::ivec2 imageSize)
    : engine_(engine), dir_(std::move(dir)), every_(every < 1 ? 1 : every), imageSize_(imageSize) {
    std::string error;
    if (!engine::MakeDirectories(dir_, &error)) throw std::runtime_error("--screenshot: " + error);
    context_ = std::make_unique<engine::render::OffscreenContext>(imageSize_.x, imageSize_.y);
    renderer_ = std::make_unique<engine::render::Renderer>();
}

ScreenshotRecorder::~ScreenshotRecorder() {
    // GL calls act on the current context, so the renderer is destroyed while its own context is
    // current and still exists.
    if (context_) context_->MakeCurrent();
    renderer_.reset();
    context_.reset();
}

std::string ScreenshotRecorder::FileName(int64_t frame) {
    // Zero-padded to six digits, so names sort in frame order up to 999999; a longer number just
    // widens the name and still fits the buffer.
    char name[40];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
    return name;
}

void ScreenshotRecorder::Install() {
    engine_.AddRenderHook([this](engine::Scene&) { Capture(); });
}

void ScreenshotRecorder::Capture() {
    const int64_t frame = engine_.time().frameCount;
    // With an interval of 60, frames 60, 120 and 180 pass; one that comes without an active scene
    // is skipped, not made up for later.
    if (broken_ || frame % every_ != 0 || !engine_.activeScene()) return;
    const auto start = Clock::now();
    context_->MakeCurrent();
    const glm::ivec2 virtualSize(engine_.screenSize());
    engine_.activeScene()->Service<engine::RenderSystem>().Render(*renderer_,
                                                                  engine::render::FitScreen(imageSize_, virtualSize));
    // Waits for the drawing to end, so that its cost counts as drawing and not as writing.
    engine::render::FinishGl();
    const auto drawn = Clock::now();
    const std::string path = dir_ + "/" + FileName(frame);
    if (const std::string error = context_->WritePng(path); !error.empty()) {
        // A full disk or a removed folder stops the pictures, not the run; the player is told
        // (standard error), as the pictures after it are missing.
        engine::Log::Write(engine::LogLevel::Error, "screenshots stop: " + error, true);
        broken_ = true;
        return;
    }
    const auto written = Clock::now();
    // Reached only after a successful write, so both lists keep one entry per picture, which
    // Report relies on when it adds them by index.
    drawMs_.push_back(std::chrono::duration<double, std::milli>(drawn - start).count());
    writeMs_.push_back(std::chrono::duration<double, std::milli>(written - drawn).count());
    ++written_;
}

std::string ScreenshotRecorder::Report() const {
    auto median = [](std::vector<double> v) {
        // Sorts its own copy, as the recorded lists must stay in picture order. Times 2, 4, 6 and
        // 10 give 5, the mean of the middle two.
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    };
    auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    std::vector<double> total(drawMs_.size());
    // Summed per picture, since medians do not add up: draws 1, 2, 9 with writes 9, 2, 1 have
    // medians of 2 each, but the sums 10, 4, 10 have a median of 10.
    for (size_t i = 0; i < total.size(); ++i) total[i] = drawMs_[i] + writeMs_[i];
    std::string out = "screenshots: " + std::to_string(written_) + " pictures of " + std::to_string(imageSize_.x) +
                      "x" + std::to_string(imageSize_.y) + ", ms per picture (median, worst)\n";
    for (const auto& [name, v] : {std::pair<const char*, const std::vector<double>*>{"draw", &drawMs_},
                                  {"write PNG", &writeMs_},
                                  {"picture", &total}}) {
        char line[128];
        std::snprintf(line, sizeof line, "  %-18s %9.3f %9.3f\n", name, median(*v), worst(*v));
        out += line;
    }
    return out;
}

}  // namespace app

#pragma once
// Headless screenshots: every K-th frame the active scene is drawn into an
// offscreen (OSMesa) context and written as DIR/frame_000123.png.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {
class Engine;
namespace render {
class OffscreenContext;
class Renderer;
}  // namespace render
}  // namespace engine

namespace app {

class ScreenshotRecorder {
public:
    // Makes the folder and the context; throws std::runtime_error naming the reason.
    ScreenshotRecorder(engine::Engine& engine, std::string dir, int every, glm::ivec2 imageSize);
    ~ScreenshotRecorder();

    // Joins the engine's frame as a render hook (the recorder must outlive the engine's frames).
    void Install();
    int written() const { return written_; }
    // What the pictures cost: the median and worst time of drawing (until the GL has finished),
    // of writing the PNG file, and of both, over the pictures written.
    std::string Report() const;
    // The file name of a frame's picture.
    static std::string FileName(int64_t frame);

private:
    void Capture();

    engine::Engine& engine_;
    std::string dir_;
    int every_;
    glm::ivec2 imageSize_;
    std::unique_ptr<engine::render::OffscreenContext> context_;
    std::unique_ptr<engine::render::Renderer> renderer_;
    using Clock = std::chrono::steady_clock;
    std::vector<double> drawMs_, writeMs_;
    int written_ = 0;
    bool broken_ = false;
};

}  // namespace app

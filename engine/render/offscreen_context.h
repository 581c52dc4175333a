#pragma once
// Headless OpenGL 3.3 core context (OSMesa, software) rendering into memory; needs no
// display server.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/image.h"

namespace engine::render {

class OffscreenContext {
public:
    // Creates the context and makes it current; throws std::runtime_error naming the reason.
    OffscreenContext(int width, int height);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    void MakeCurrent();
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The rendered frame as RGBA8, rows top-down, once the GL has finished drawing it (the
    // context must be current).
    Bitmap ReadPixels() const;
    // The rendered frame written as PNG straight from the context's buffer; empty on success,
    // else the reason.
    std::string WritePng(const std::string& path) const;

private:
    void* context_ = nullptr;  // OSMesaContext
    std::vector<std::uint8_t> buffer_;
    int width_ = 0, height_ = 0;
};

}  // namespace engine::render

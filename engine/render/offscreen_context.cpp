/*
 * Runs OpenGL without a window: OSMesa renders into a buffer in main memory that the object holds.
 * The constructor creates the context, then the buffer, then binds the two and loads the GL
 * functions. Both ways of getting the picture out wait for the GL first and then turn the
 * bottom-up rows over, one by copying, the other through a negative stride.
 */
#include "engine/render/offscreen_context.h"

#include <cstring>
#include <stdexcept>

#include <GL/osmesa.h>

#include "engine/render/gl_loader.h"

namespace engine::render {

namespace {

GlProc OsMesaProc(const char* name) { return reinterpret_cast<GlProc>(OSMesaGetProcAddress(name)); }

}  // namespace

OffscreenContext::OffscreenContext(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        throw std::runtime_error("OffscreenContext: size " + std::to_string(width) + " x " + std::to_string(height) +
                                 " is outside 1..8192");
    // Pairs of name and value, closed by the single 0.
    const int attributes[] = {OSMESA_FORMAT,
                              OSMESA_RGBA,
                              OSMESA_DEPTH_BITS,
                              24,
                              OSMESA_STENCIL_BITS,
                              8,
                              OSMESA_PROFILE,
                              OSMESA_CORE_PROFILE,
                              OSMESA_CONTEXT_MAJOR_VERSION,
                              3,
                              OSMESA_CONTEXT_MINOR_VERSION,
                              3,
                              0};
    OSMesaContext context = OSMesaCreateContextAttribs(attributes, nullptr);
    if (context == nullptr)
        throw std::runtime_error("OffscreenContext: OSMesa could not create an OpenGL 3.3 core context");
    context_ = context;
    // Must come before MakeCurrent, which hands OSMesa this memory's address; resizing the buffer
    // later would leave the context drawing to the old place. 1080 x 1920 takes 8,294,400 bytes.
    buffer_.assign(static_cast<size_t>(width) * height * 4, 0);
    MakeCurrent();
}

OffscreenContext::~OffscreenContext() {
    if (context_ == nullptr) return;
    // Done only if this context is the current one, so destroying it while another is in use
    // leaves that one's loaded functions alone.
    if (OSMesaGetCurrentContext() == context_) ForgetGl();
    OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

void OffscreenContext::MakeCurrent() {
    if (!OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), buffer_.data(), GL_UNSIGNED_BYTE, width_, height_))
        throw std::runtime_error("OffscreenContext: OSMesaMakeCurrent failed");
    std::string error;
    // The functions are looked up once the context is current, hence after the bind.
    if (!LoadGl(&OsMesaProc, error)) throw std::runtime_error("OffscreenContext: " + error);
}

// OSMesa draws straight into our buffer, rows bottom-up: once the GL has finished, the picture
// is there. A read-back copies its rows in reverse order; a PNG is written from the buffer
// itself (glReadPixels would convert and copy the picture again, about 8 ms at 1080 x 1920).
Bitmap OffscreenContext::ReadPixels() const {
    Bitmap image;
    image.width = width_;
    image.height = height_;
    FinishGl();
    const size_t row = static_cast<size_t>(width_) * 4;
    image.rgba.resize(row * static_cast<size_t>(height_));
    // Row 0 of the image is the buffer's last row: at height 4, y = 0 copies row 3.
    for (int y = 0; y < height_; ++y)
        std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                    buffer_.data() + static_cast<size_t>(height_ - 1 - y) * row, row);
    return image;
}

std::string OffscreenContext::WritePng(const std::string& path) const {
    FinishGl();
    // Signed, because the stride is negated below. The top pointer is the last row in memory, and
    // stepping by -row ends at the buffer's start for y = height_ - 1.
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(width_) * 4;
    return render::WritePng(PixelRows{buffer_.data() + row * (height_ - 1), -row, width_, height_}, path);
}

}  // namespace engine::render

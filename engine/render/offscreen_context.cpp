#include "engine/render/offscreen_context.h"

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
    buffer_.assign(static_cast<size_t>(width) * height * 4, 0);
    MakeCurrent();
}

OffscreenContext::~OffscreenContext() {
    if (context_ == nullptr) return;
    if (OSMesaGetCurrentContext() == context_) ForgetGl();
    OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

void OffscreenContext::MakeCurrent() {
    if (!OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), buffer_.data(), GL_UNSIGNED_BYTE, width_, height_))
        throw std::runtime_error("OffscreenContext: OSMesaMakeCurrent failed");
    std::string error;
    if (!LoadGl(&OsMesaProc, error)) throw std::runtime_error("OffscreenContext: " + error);
}

Image OffscreenContext::ReadPixels() const {
    Image image;
    image.width = width_;
    image.height = height_;
    image.rgba = ReadFramebufferRgba(width_, height_);
    return image;
}

std::string OffscreenContext::WritePng(const std::string& path) const { return render::WritePng(ReadPixels(), path); }

}  // namespace engine::render

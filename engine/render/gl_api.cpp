/*
 * Defines the OpenGL function pointers and fills them from the address lookup of the current
 * context. loadedWith is the shared state: it holds the lookup of the last complete load and is
 * null otherwise, and the helpers check it before calling GL. ForgetGl must run when a context
 * goes away, or LoadGl with the same lookup returns early and keeps the old pointers.
 */
#include "engine/render/gl_api.h"

#include <cstring>

namespace engine::render {

#define TETHER_GL_DEFINE(type, name) type name = nullptr;
TETHER_GL_FUNCTIONS(TETHER_GL_DEFINE)
#undef TETHER_GL_DEFINE

namespace {
GlGetProc loadedWith = nullptr;
}

bool LoadGl(GlGetProc getProc, std::string& error) {
    if (getProc == nullptr) {
        error = "LoadGl: no GetProcAddress function given";
        return false;
    }
    if (getProc == loadedWith) return true;
    // Cleared first, so a load that stops at a missing function leaves GlLoaded false even though
    // some pointers have already changed.
    loadedWith = nullptr;
#define TETHER_GL_LOAD(type, name) \
    name = reinterpret_cast<type>(getProc(#name)); \
    if (name == nullptr) { \
        error = "LoadGl: the OpenGL context does not provide " #name; \
        return false; \
    }
    TETHER_GL_FUNCTIONS(TETHER_GL_LOAD)
#undef TETHER_GL_LOAD
    loadedWith = getProc;
    return true;
}

// The pointers keep their old values, so ask GlLoaded rather than testing a pointer for null.
void ForgetGl() { loadedWith = nullptr; }

bool GlLoaded() { return loadedWith != nullptr; }

std::string GlVersion() {
    if (!GlLoaded()) return {};
    const GLubyte* version = glGetString(GL_VERSION);
    return version ? reinterpret_cast<const char*>(version) : "";
}

void FinishGl() {
    if (GlLoaded()) glFinish();
}

std::vector<std::uint8_t> ReadFramebufferRgba(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    if (!GlLoaded() || width <= 0 || height <= 0) return pixels;
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom-up; images and PNG files run top-down.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> flipped(row);
    // Swaps rows from the outside in. With height 5, rows 0 and 4 and rows 1 and 3 trade places,
    // and row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* top = pixels.data() + y * row;
        std::uint8_t* bottom = pixels.data() + (height - 1 - y) * row;
        std::memcpy(flipped.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, flipped.data(), row);
    }
    return pixels;
}

}  // namespace engine::render

/*
 * Opens an SDL window with a GL context and converts between its coordinates and the virtual
 * screen. The constructor acquires the video subsystem, window and context in that order, and the
 * destructor releases them in reverse. MakeCurrent both binds the context and loads the GL
 * functions, so it has to succeed before GL calls are made. Sizes are queried from SDL on each
 * call rather than stored, so mappings follow a resize.
 */
#include "engine/render/window_context.h"

#include <stdexcept>

#include <SDL.h>

#include "engine/render/gl_loader.h"

namespace engine::render {

namespace {

GlProc SdlProc(const char* name) { return reinterpret_cast<GlProc>(SDL_GL_GetProcAddress(name)); }

}  // namespace

WindowContext::WindowContext(const WindowSettings& settings) : virtualSize_(settings.virtualSize) {
    if (settings.size.x <= 0 || settings.size.y <= 0)
        throw std::runtime_error("WindowContext: window size " + std::to_string(settings.size.x) + " x " +
                                 std::to_string(settings.size.y) + " must be positive");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("WindowContext: SDL video does not start: ") + SDL_GetError());
    // Attributes apply to windows and contexts created afterwards, so they must be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, settings.size.x,
                               settings.size.y, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        // The message is copied first, because the cleanup calls may replace SDL's stored error.
        const std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("WindowContext: cannot open an OpenGL window: " + reason);
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
        const std::string reason = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw std::runtime_error("WindowContext: no OpenGL 3.3 core context: " + reason);
    }
    // Swap interval belongs to the current context, which SDL_GL_CreateContext has just made
    // current.
    SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0);
    MakeCurrent();
}

WindowContext::~WindowContext() {
    if (context_ != nullptr) {
        // Must precede the deletion, while the context can still be compared with the current one;
        // skipped when another context is current.
        if (SDL_GL_GetCurrentContext() == context_) ForgetGl();
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    }
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowContext::MakeCurrent() {
    if (SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) != 0)
        throw std::runtime_error(std::string("WindowContext: SDL_GL_MakeCurrent failed: ") + SDL_GetError());
    std::string error;
    // Repeated on every switch, since function addresses may depend on the context on some
    // platforms.
    if (!LoadGl(&SdlProc, error)) throw std::runtime_error("WindowContext: " + error);
}

void WindowContext::SwapBuffers() { SDL_GL_SwapWindow(window_); }

glm::ivec2 WindowContext::DrawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

ScreenMapping WindowContext::Mapping() const { return FitScreen(DrawableSize(), virtualSize_); }

glm::vec2 WindowContext::WindowToVirtual(glm::vec2 windowPoint) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const glm::ivec2 drawable = DrawableSize();
    // Window points to drawable pixels, then flip y to the bottom-left origin.
    const glm::vec2 density(w > 0 ? static_cast<float>(drawable.x) / w : 1.0f,
                            h > 0 ? static_cast<float>(drawable.y) / h : 1.0f);
    // With a 540 x 960 window and a 1080 x 1920 drawable, density is 2, so point (100, 50) becomes
    // pixel (200, 1820). Points on the bars are converted too, not rejected.
    const glm::vec2 pixel(windowPoint.x * density.x, static_cast<float>(drawable.y) - windowPoint.y * density.y);
    return Mapping().FramebufferToVirtual(pixel);
}

}  // namespace engine::render

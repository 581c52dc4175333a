#pragma once
// SDL2 window with an OpenGL 3.3 core context, portrait and resizable. The virtual screen is
// letterboxed into the window's drawable; events are left to the input layer.

#include <string>

#include <glm/glm.hpp>

#include "engine/render/screen_mapping.h"

struct SDL_Window;

namespace engine::render {

struct WindowSettings {
    std::string title = "Tether";
    glm::ivec2 size{540, 960};  // window size in screen coordinates
    glm::ivec2 virtualSize{kVirtualWidth, kVirtualHeight};
    bool vsync = true;
};

class WindowContext {
public:
    // Opens the window and makes its context current; throws std::runtime_error naming the reason.
    explicit WindowContext(const WindowSettings& settings = {});
    ~WindowContext();
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;

    void MakeCurrent();
    void SwapBuffers();
    SDL_Window* Window() const { return window_; }

    // Drawable size in pixels (differs from the window size on high-density displays).
    glm::ivec2 DrawableSize() const;
    // Letterbox of the virtual screen in the current drawable; call again after a resize.
    ScreenMapping Mapping() const;
    // SDL window coordinates (origin top-left, y down) to virtual-screen pixels (origin bottom-left).
    glm::vec2 WindowToVirtual(glm::vec2 windowPoint) const;

private:
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    glm::ivec2 virtualSize_;
};

}  // namespace engine::render

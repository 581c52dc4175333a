#include "app/window_input.h"

#include <cctype>

#include <SDL_keyboard.h>
#include <SDL_touch.h>

namespace app {

WindowInput::WindowInput(ToVirtual toVirtual, WindowSize windowSize)
    : toVirtual_(std::move(toVirtual)), windowSize_(std::move(windowSize)) {}

std::string KeyName(SDL_Keycode key) {
    std::string name = SDL_GetKeyName(key);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

void WindowInput::Handle(const SDL_Event& e, engine::Input& input) {
    using engine::PointerAction;
    using engine::TouchPhase;
    switch (e.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
        break;
    // Mouse events that SDL makes up from touches are skipped: the touches come on their own.
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        input.FeedPointer(e.type == SDL_MOUSEBUTTONDOWN ? PointerAction::Down : PointerAction::Up,
                          toVirtual_({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        input.FeedPointer(PointerAction::Move, toVirtual_({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const bool began = e.type == SDL_FINGERDOWN;
        const int id = fingers_.Find(e.tfinger.fingerId, began);
        if (id < 0) break;
        // Touch positions are fractions of the window.
        const engine::Vec2 window = windowSize_();
        const engine::Vec2 position = toVirtual_({e.tfinger.x * window.x, e.tfinger.y * window.y});
        const TouchPhase phase = began ? TouchPhase::Began : e.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved;
        input.FeedTouch(id, phase, position);
        if (e.type == SDL_FINGERUP) fingers_.Release(e.tfinger.fingerId);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.repeat) break;
        input.FeedKey(KeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
        break;
    default:
        break;
    }
}

}  // namespace app

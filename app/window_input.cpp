/*
 * Turns SDL events, one at a time, into calls on the engine's input. Handle is called for each
 * polled event. It passes mouse and finger points through the toVirtual callback before feeding
 * them, while keys go by name. Controller events first update a stick vector and a pair of d-pad
 * values that all open pads share, and FeedPad then sends one direction made from them. A quit or
 * close request only sets a flag, which the run loop reads after draining the queue.
 */
#include "app/window_input.h"

#include <algorithm>
#include <cctype>

#include <SDL.h>
#include <SDL_keyboard.h>
#include <SDL_touch.h>

namespace app {

WindowInput::WindowInput(ToVirtual toVirtual, WindowSize windowSize)
    : toVirtual_(std::move(toVirtual)), windowSize_(std::move(windowSize)) {
    // Controllers already plugged in arrive as SDL_CONTROLLERDEVICEADDED events.
    controllers_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

WindowInput::~WindowInput() {
    // The pads are closed while their subsystem is still up. The quit below is paired with a
    // successful start, because SDL counts the starts of each subsystem.
    for (auto& [_, pad] : pads_) SDL_GameControllerClose(pad);
    if (controllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// The d-pad replaces the stick rather than adding to it. The stick's last value is kept meanwhile,
// so letting go of the d-pad brings back a stick that is still tilted without a new axis event.
void WindowInput::FeedPad(engine::Input& input) {
    if (dpadX_ != 0 || dpadY_ != 0) {
        input.FeedPadAxis({static_cast<float>(dpadX_), static_cast<float>(dpadY_)});
        return;
    }
    input.FeedPadAxis(stick_);
}

std::string KeyName(SDL_Keycode key) {
    std::string name = SDL_GetKeyName(key);
    // The cast to unsigned char matters for names with non-ASCII bytes: tolower is undefined for
    // negative values other than EOF.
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
        input.FeedPointer(PointerAction::Move,
                          toVirtual_({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const bool began = e.type == SDL_FINGERDOWN;
        const int id = fingers_.Find(e.tfinger.fingerId, began);
        // A finger without an id is dropped here, before its position is worked out.
        if (id < 0) break;
        // Touch positions are fractions of the window.
        const engine::Vec2 window = windowSize_();
        const engine::Vec2 position = toVirtual_({e.tfinger.x * window.x, e.tfinger.y * window.y});
        const TouchPhase phase = began                    ? TouchPhase::Began
                                 : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                          : TouchPhase::Moved;
        input.FeedTouch(id, phase, position);
        // Released only after the Ended phase has gone out under this id.
        if (e.type == SDL_FINGERUP) fingers_.Release(e.tfinger.fingerId);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // In this event `which` is a device index, but in the removal event it is an instance id,
        // so the map is keyed by instance id.
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
            pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
            SDL_GameControllerClose(it->second);
            pads_.erase(it);
            // An unplugged pad sends no centring or release events, so a direction it held would
            // otherwise stay on.
            stick_ = {0, 0};
            dpadX_ = dpadY_ = 0;
            FeedPad(input);
        }
        break;
    case SDL_CONTROLLERAXISMOTION: {
        // SDL's stick y grows downwards; the engine's direction has +y forward.
        const float value = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
            stick_.x = value;
        else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
            stick_.y = -value;
        else
            break;
        FeedPad(input);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const int on = e.type == SDL_CONTROLLERBUTTONDOWN ? 1 : 0;
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            // A release clears the axis only if it still points that way: with left held, pressing
            // right gives 1, and letting go of left then keeps 1.
            dpadX_ = on ? -1 : (dpadX_ < 0 ? 0 : dpadX_);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            dpadX_ = on ? 1 : (dpadX_ > 0 ? 0 : dpadX_);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            dpadY_ = on ? 1 : (dpadY_ > 0 ? 0 : dpadY_);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            dpadY_ = on ? -1 : (dpadY_ < 0 ? 0 : dpadY_);
            break;
        default:
            return;
        }
        FeedPad(input);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Auto-repeat is dropped, so a held key feeds a single press.
        if (e.key.repeat) break;
        input.FeedKey(KeyName(e.key.keysym.sym), e.type == SDL_KEYDOWN);
        break;
    default:
        break;
    }
}

}  // namespace app

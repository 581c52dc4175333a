#pragma once
// SDL window events to engine input: the mouse is the pointer (which also
// drives finger 0), real touches are fingers from kTouchIdBase up, keys go by
// lower-case name, and a close request ends the run. A resize needs nothing
// here: `toVirtual` reads the window's current size at every event. SDL's top-left window
// points become virtual-screen pixels (bottom-left origin) through `toVirtual`.
// Game controllers are opened as they are plugged in; the left stick, or the
// d-pad while one of its buttons is held, is the gamepad's direction.

#include <functional>
#include <map>
#include <string>

#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include "app/finger_ids.h"
#include "engine/core/input.h"

namespace app {

class WindowInput {
public:
    using ToVirtual = std::function<engine::Vec2(engine::Vec2 windowPoint)>;
    using WindowSize = std::function<engine::Vec2()>;
    // Finger ids of real touches start here, clear of the pointer's finger 0.
    static constexpr int kTouchIdBase = FingerIds<SDL_FingerID>::kTouchIdBase;

    WindowInput(ToVirtual toVirtual, WindowSize windowSize);
    ~WindowInput();
    WindowInput(const WindowInput&) = delete;
    WindowInput& operator=(const WindowInput&) = delete;

    void Handle(const SDL_Event& event, engine::Input& input);
    bool quitRequested() const { return quit_; }

private:
    void FeedPad(engine::Input& input);

    ToVirtual toVirtual_;
    WindowSize windowSize_;
    FingerIds<SDL_FingerID> fingers_;
    bool quit_ = false;
    bool controllers_ = false;  // the game-controller subsystem started
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    engine::Vec2 stick_{0, 0};
    int dpadX_ = 0, dpadY_ = 0;  // held d-pad buttons: -1, 0 or 1 per axis
};

// The engine's name of an SDL key: SDL's own name in lower case ("q", "space", "escape", "left").
std::string KeyName(SDL_Keycode key);

}  // namespace app

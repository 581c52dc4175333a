#pragma once
// SDL window events to engine input: the mouse is the pointer (which also
// drives finger 0), real touches are fingers from kTouchIdBase up, keys go by
// lower-case name, and a close request ends the run. A resize needs nothing
// here: `toVirtual` reads the window's current size at every event. SDL's top-left window
// points become virtual-screen pixels (bottom-left origin) through `toVirtual`.

#include <functional>
#include <string>

#include <SDL_events.h>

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

    void Handle(const SDL_Event& event, engine::Input& input);
    bool quitRequested() const { return quit_; }

private:
    ToVirtual toVirtual_;
    WindowSize windowSize_;
    FingerIds<SDL_FingerID> fingers_;
    bool quit_ = false;
};

// The engine's name of an SDL key: SDL's own name in lower case ("q", "space", "escape", "left").
std::string KeyName(SDL_Keycode key);

}  // namespace app

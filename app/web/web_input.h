#pragma once
// Browser events to engine input, the same path the window's events take: touches on the
// canvas are fingers numbered from FingerIds' base up (several at once), the mouse is the
// pointer (which drives finger 0) on desktop browsers, keys go by the window's lower-case
// names. Points arrive in CSS pixels from the page's top-left; `toVirtual` maps them to the
// virtual screen. Touch handlers cancel the browser's own use of the touch (scroll, zoom,
// the mouse events it would make up), so nothing but the game sees them.

#include <functional>

#include "app/finger_ids.h"
#include "engine/core/input.h"

struct EmscriptenTouchEvent;
struct EmscriptenMouseEvent;
struct EmscriptenKeyboardEvent;

namespace app {

class WebInput {
public:
    using ToVirtual = std::function<engine::Vec2(engine::Vec2 cssPoint)>;

    WebInput(engine::Input& input, ToVirtual toVirtual);
    // Listens on the canvas (touches, mouse presses) and the window (mouse moves and
    // releases, so a drag that leaves the canvas still ends; keys).
    void Install(const char* canvasSelector);

    void OnTouch(int eventType, const EmscriptenTouchEvent& event);
    void OnMouse(int eventType, const EmscriptenMouseEvent& event);
    bool OnKey(int eventType, const EmscriptenKeyboardEvent& event);

private:
    engine::Input& input_;
    ToVirtual toVirtual_;
    FingerIds<long> fingers_;
    bool mouseDown_ = false;
};

}  // namespace app

/*
 * Turns the browser's touch, mouse and key events into calls on the engine's input. Install
 * registers the callbacks, which get this object back through the user data pointer and hand each
 * event to OnTouch, OnMouse or OnKey. Touch and mouse positions pass through toVirtual_ first;
 * fingers_ and mouseDown_ carry the state needed between events.
 */
#include "app/web/web_input.h"

#include <cctype>
#include <string>

#include <emscripten/html5.h>

namespace app {

namespace {

// The window's key names (SDL's, lower case) for the browser's KeyboardEvent.key values.
std::string KeyName(const char* key) {
    const std::string k = key;
    if (k == " ") return "space";
    if (k == "Enter") return "return";
    // "ArrowLeft" loses its first five letters and goes round again as "Left", which ends up as
    // "left".
    if (k.rfind("Arrow", 0) == 0) return KeyName(k.c_str() + 5);
    std::string name = k;
    // The cast matters for keys outside ASCII: their UTF-8 bytes can be negative as char, which
    // tolower does not accept.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

WebInput::WebInput(engine::Input& input, ToVirtual toVirtual) : input_(input), toVirtual_(std::move(toVirtual)) {}

void WebInput::OnTouch(int type, const EmscriptenTouchEvent& e) {
    using engine::TouchPhase;
    const bool began = type == EMSCRIPTEN_EVENT_TOUCHSTART;
    const TouchPhase phase = began                                  ? TouchPhase::Began
                             : type == EMSCRIPTEN_EVENT_TOUCHEND    ? TouchPhase::Ended
                             : type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? TouchPhase::Canceled
                                                                    : TouchPhase::Moved;
    for (int i = 0; i < e.numTouches; ++i) {
        const EmscriptenTouchPoint& t = e.touches[i];
        // The list also holds fingers that this event is not about; feeding them would, for
        // example, end a finger that is still down.
        if (!t.isChanged) continue;
        // Only a touch start hands out a number, so a move or lift of a touch that was never
        // numbered is dropped here.
        const int id = fingers_.Find(t.identifier, began);
        if (id < 0) continue;
        input_.FeedTouch(id, phase, toVirtual_({static_cast<float>(t.clientX), static_cast<float>(t.clientY)}));
        // Released after the feed, so the lift still carries its number. With 10 and 11 down,
        // lifting 10 lets the next touch take 10 again.
        if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) fingers_.Release(t.identifier);
    }
}

void WebInput::OnMouse(int type, const EmscriptenMouseEvent& e) {
    using engine::PointerAction;
    const engine::Vec2 point = toVirtual_({static_cast<float>(e.clientX), static_cast<float>(e.clientY)});
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        // Moves are fed whether or not the button is held.
        input_.FeedPointer(PointerAction::Move, point);
    } else if (e.button == 0) {
        // A release outside the canvas ends a press that began on it; other releases are not ours.
        const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
        if (!down && !mouseDown_) return;
        mouseDown_ = down;
        input_.FeedPointer(down ? PointerAction::Down : PointerAction::Up, point);
    }
}

bool WebInput::OnKey(int type, const EmscriptenKeyboardEvent& e) {
    // A held key sends repeated key-down events; dropping them leaves one press for one release.
    if (e.repeat) return false;
    input_.FeedKey(KeyName(e.key), type == EMSCRIPTEN_EVENT_KEYDOWN);
    return false;  // the browser keeps its own keys (reload, zoom, tabs)
}

// The callbacks keep a raw pointer to this object, so it must stay at its address for as long as
// they are registered.
void WebInput::Install(const char* canvas) {
    auto touch = [](int type, const EmscriptenTouchEvent* e, void* self) -> EM_BOOL {
        static_cast<WebInput*>(self)->OnTouch(type, *e);
        // Marking the touch as handled stops the browser's default action, such as scrolling or
        // sending mouse events for the same tap, which would feed it twice.
        return EM_TRUE;
    };
    emscripten_set_touchstart_callback(canvas, this, EM_TRUE, touch);
    emscripten_set_touchmove_callback(canvas, this, EM_TRUE, touch);
    emscripten_set_touchend_callback(canvas, this, EM_TRUE, touch);
    emscripten_set_touchcancel_callback(canvas, this, EM_TRUE, touch);
    auto mouse = [](int type, const EmscriptenMouseEvent* e, void* self) -> EM_BOOL {
        static_cast<WebInput*>(self)->OnMouse(type, *e);
        // Only the press, heard on the canvas alone, is claimed; moves and releases are heard
        // across the window and keep their default action for the rest of the page.
        return type == EMSCRIPTEN_EVENT_MOUSEDOWN ? EM_TRUE : EM_FALSE;
    };
    emscripten_set_mousedown_callback(canvas, this, EM_TRUE, mouse);
    // Listening on the window lets a drag go on, and its release arrive, after the pointer has
    // left the canvas.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, mouse);
    auto key = [](int type, const EmscriptenKeyboardEvent* e, void* self) -> EM_BOOL {
        return static_cast<WebInput*>(self)->OnKey(type, *e) ? EM_TRUE : EM_FALSE;
    };
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, key);
}

}  // namespace app

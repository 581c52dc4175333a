#pragma once
// Pointer, touches and keys as behaviours read them during one frame. The
// window, the replay script or a test feeds raw events; BeginFrame turns them
// into this frame's state. Positions are screen pixels, origin bottom-left.

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{0, 0};
    Vec2 deltaPosition{0, 0};
    TouchPhase phase = TouchPhase::Began;
};

enum class PointerAction { Down, Move, Up };

// The device that last gave a direction: arrow or WASD keys, or a gamepad's stick and d-pad.
enum class InputDevice { None, Keyboard, Gamepad };

class Input {
public:
    // Raw events, applied at the start of the next frame.
    void FeedPointer(PointerAction action, Vec2 position);
    void FeedTouch(int id, TouchPhase phase, Vec2 position);
    void FeedKey(const std::string& key, bool down);
    // The gamepad's direction (left stick, or d-pad), each axis in [-1, 1], +y forward.
    void FeedPadAxis(Vec2 axis);

    // Turns the events fed since the last frame into this frame's state.
    void BeginFrame();

    // Pointer: the mouse, or the first finger when only fingers are in play.
    Vec2 mousePosition() const { return pointer_; }
    bool GetMouseButtonDown(int button = 0) const { return button == 0 && pressedThisFrame_; }
    bool GetMouseButton(int button = 0) const { return button == 0 && held_; }
    bool GetMouseButtonUp(int button = 0) const { return button == 0 && releasedThisFrame_; }

    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch* GetTouch(int index) const;
    // True when the finger went down this frame (it may have lifted again in it).
    bool LandedThisFrame(int fingerId) const;
    // With fingers alone, the pointer is one finger: the first one down, until another one
    // is handed it. HandPointerTo gives it to a finger that landed this frame: the pointer
    // takes that finger's position and is pressed there (released too for a one-frame tap),
    // and follows it to its lift; the finger it leaves counts for the pointer no more. Press
    // routing calls it when a finger lands on something while the pointer's finger holds
    // nothing, so a finger resting on the screen does not keep another from acting. False
    // (and nothing changes) when the mouse drives the pointer or the finger did not land now.
    bool HandPointerTo(int fingerId);
    // Whether a screen point lies on the interface, which takes each finger on its own; set by
    // the interface (engine/ui) so press routing hands it no finger (unset: nowhere).
    std::function<bool(Vec2)> overInterface;
    // The finger the pointer follows (-1: the mouse drives it, or no finger is down).
    int pointerFinger() const { return fingersDrivePointer_ ? pointerFinger_ : -1; }

    // No finger on the screen, the pointer up, and nothing pressed or lifted this frame.
    bool idle() const { return !held_ && !pressedThisFrame_ && !releasedThisFrame_ && touches_.empty(); }

    // Keys by lower-case name ("q", "space", "escape", "left" ...).
    bool GetKeyDown(const std::string& key) const { return keysDown_.count(key) > 0; }
    bool GetKey(const std::string& key) const { return keysHeld_.count(key) > 0; }
    bool GetKeyUp(const std::string& key) const { return keysUp_.count(key) > 0; }

    // The active device and its two-axis direction (each axis in [-1, 1], +x right,
    // +y forward). The keyboard's is made of the arrows and WASD; the gamepad's
    // has a dead zone of kPadDeadZone. A device becomes active when it gives a
    // direction; the other one's direction is ignored until it gives one.
    InputDevice activeDevice() const { return activeDevice_; }
    Vec2 direction() const;
    Vec2 keyboardDirection() const;
    Vec2 padDirection() const;
    static constexpr float kPadDeadZone = 0.2f;

    void Reset();

    // The pointer also drives finger 0, as a phone's first touch does.
    bool mouseAsTouch = true;

private:
    struct RawEvent {
        enum class Kind { Pointer, Touch, Key, Pad } kind = Kind::Pointer;
        PointerAction pointer = PointerAction::Move;
        TouchPhase touch = TouchPhase::Began;
        int id = 0;
        Vec2 position{0, 0};
        std::string key;
        bool down = false;
    };
    void ApplyPointer(const RawEvent& e);
    void ApplyTouch(const RawEvent& e);
    bool LiftedThisFrame(int fingerId) const;
    void FollowPointerFinger();

    std::vector<RawEvent> queue_;
    Vec2 pointer_{0, 0};
    bool held_ = false;
    bool pressedThisFrame_ = false;
    bool releasedThisFrame_ = false;
    bool pointerFingerDown_ = false;
    bool fingersDrivePointer_ = false;  // this frame, the pointer is a finger
    int pointerFinger_ = -1;            // the finger the pointer follows; -1: none chosen yet
    std::vector<int> landed_;           // fingers that went down this frame
    std::vector<int> bystanders_;       // fingers that were down while another one was the pointer
    std::vector<Touch> touches_;
    std::unordered_set<std::string> keysDown_, keysHeld_, keysUp_;
    Vec2 padAxis_{0, 0};
    InputDevice activeDevice_ = InputDevice::None;
};

}  // namespace engine

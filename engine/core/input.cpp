#include "engine/core/input.h"

#include <algorithm>

namespace engine {

void Input::FeedPointer(PointerAction action, Vec2 position) {
    RawEvent e;
    e.kind = RawEvent::Kind::Pointer;
    e.pointer = action;
    e.position = position;
    queue_.push_back(e);
}

void Input::FeedTouch(int id, TouchPhase phase, Vec2 position) {
    RawEvent e;
    e.kind = RawEvent::Kind::Touch;
    e.touch = phase;
    e.id = id;
    e.position = position;
    queue_.push_back(e);
}

void Input::FeedKey(const std::string& key, bool down) {
    RawEvent e;
    e.kind = RawEvent::Kind::Key;
    e.key = key;
    e.down = down;
    queue_.push_back(e);
}

void Input::FeedPadAxis(Vec2 axis) {
    RawEvent e;
    e.kind = RawEvent::Kind::Pad;
    e.position = glm::clamp(axis, Vec2(-1, -1), Vec2(1, 1));
    queue_.push_back(e);
}

Vec2 Input::keyboardDirection() const {
    auto held = [&](const char* a, const char* b) { return keysHeld_.count(a) > 0 || keysHeld_.count(b) > 0; };
    Vec2 d{0, 0};
    if (held("right", "d")) d.x += 1;
    if (held("left", "a")) d.x -= 1;
    if (held("up", "w")) d.y += 1;
    if (held("down", "s")) d.y -= 1;
    return d;
}

Vec2 Input::padDirection() const { return glm::length(padAxis_) < kPadDeadZone ? Vec2(0, 0) : padAxis_; }

Vec2 Input::direction() const {
    switch (activeDevice_) {
        case InputDevice::Keyboard: return keyboardDirection();
        case InputDevice::Gamepad: return padDirection();
        case InputDevice::None: break;
    }
    return {0, 0};
}

const Touch* Input::GetTouch(int index) const {
    if (index < 0 || index >= touchCount()) return nullptr;
    return &touches_[static_cast<size_t>(index)];
}

void Input::BeginFrame() {
    pressedThisFrame_ = false;
    releasedThisFrame_ = false;
    keysDown_.clear();
    keysUp_.clear();
    // Fingers that ended last frame are gone; the others hold still unless moved.
    std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
    }
    bool pointerEvents = false;
    for (const RawEvent& e : queue_) {
        switch (e.kind) {
            case RawEvent::Kind::Pointer:
                pointerEvents = true;
                ApplyPointer(e);
                break;
            case RawEvent::Kind::Touch: ApplyTouch(e); break;
            case RawEvent::Kind::Key:
                if (e.down && !keysHeld_.count(e.key)) keysDown_.insert(e.key), keysHeld_.insert(e.key);
                if (!e.down && keysHeld_.count(e.key)) keysHeld_.erase(e.key), keysUp_.insert(e.key);
                if (e.down && keyboardDirection() != Vec2(0, 0)) activeDevice_ = InputDevice::Keyboard;
                break;
            case RawEvent::Kind::Pad:
                padAxis_ = e.position;
                if (padDirection() != Vec2(0, 0)) activeDevice_ = InputDevice::Gamepad;
                break;
        }
    }
    queue_.clear();
    // Fingers alone drive the pointer; while the pointer itself is in play (this frame, or held
    // as finger 0) it is the one that speaks. A finger that pressed or lifted the pointer this
    // frame has already moved it: following it again would count its lifting as a second press.
    if (!pointerEvents && !pointerFingerDown_ && !touches_.empty() && !pressedThisFrame_ && !releasedThisFrame_)
        FollowFirstTouch();
}

// The one translation between the pointer and the fingers: the pointer's events set the
// pointer and, with mouseAsTouch, are finger 0 too (a finger only while the button is held);
// without a pointer in play, the first finger is the pointer (FollowFirstTouch).
void Input::ApplyPointer(const RawEvent& e) {
    pointer_ = e.position;
    if (e.pointer == PointerAction::Down && !held_) held_ = pressedThisFrame_ = true;
    if (e.pointer == PointerAction::Up && held_) held_ = false, releasedThisFrame_ = true;
    if (!mouseAsTouch) return;
    RawEvent finger;
    finger.kind = RawEvent::Kind::Touch;
    finger.id = 0;
    finger.position = e.position;
    switch (e.pointer) {
        case PointerAction::Down:
            finger.touch = TouchPhase::Began;
            pointerFingerDown_ = true;
            break;
        case PointerAction::Move:
            if (!pointerFingerDown_) return;
            finger.touch = TouchPhase::Moved;
            break;
        case PointerAction::Up:
            finger.touch = TouchPhase::Ended;
            pointerFingerDown_ = false;
            break;
    }
    ApplyTouch(finger);
}

void Input::FollowFirstTouch() {
    // On a touch screen the pointer is the first finger: its position, and its
    // button pressed from the finger's first frame to its last (both in one
    // frame for a tap that begins and ends within it).
    const Touch& first = touches_.front();
    pointer_ = first.position;
    const bool lifted = first.phase == TouchPhase::Ended || first.phase == TouchPhase::Canceled;
    if (first.phase == TouchPhase::Began && !held_) held_ = pressedThisFrame_ = true;
    if (lifted) {
        if (!held_) pressedThisFrame_ = true;
        held_ = false;
        releasedThisFrame_ = true;
    }
}

void Input::ApplyTouch(const RawEvent& e) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == e.id; });
    if (e.touch == TouchPhase::Began || it == touches_.end()) {
        if (it != touches_.end()) touches_.erase(it);
        if (e.touch == TouchPhase::Ended || e.touch == TouchPhase::Canceled) return;  // no finger to lift
        touches_.push_back({e.id, e.position, {0, 0}, TouchPhase::Began});
        return;
    }
    // A finger that began this frame keeps Began even if it also moved.
    const bool began = it->phase == TouchPhase::Began;
    it->deltaPosition += e.position - it->position;
    it->position = e.position;
    if (e.touch == TouchPhase::Ended || e.touch == TouchPhase::Canceled)
        it->phase = e.touch;
    else if (!began)
        it->phase = e.touch == TouchPhase::Stationary ? it->phase : TouchPhase::Moved;
}

void Input::Reset() {
    queue_.clear();
    touches_.clear();
    keysDown_.clear();
    keysHeld_.clear();
    keysUp_.clear();
    held_ = pressedThisFrame_ = releasedThisFrame_ = false;
    pointerFingerDown_ = false;
    padAxis_ = {0, 0};
    activeDevice_ = InputDevice::None;
}

}  // namespace engine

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
    // Each axis is clamped by itself, so a diagonal of (1, 1) keeps its length of about 1.41.
    e.position = glm::clamp(axis, Vec2(-1, -1), Vec2(1, 1));
    queue_.push_back(e);
}

// Opposite keys cancel: left and right together give x = 0. Diagonals are not normalised.
Vec2 Input::keyboardDirection() const {
    auto held = [&](const char* a, const char* b) { return keysHeld_.count(a) > 0 || keysHeld_.count(b) > 0; };
    Vec2 d{0, 0};
    if (held("right", "d")) d.x += 1;
    if (held("left", "a")) d.x -= 1;
    if (held("up", "w")) d.y += 1;
    if (held("down", "s")) d.y -= 1;
    return d;
}

// Beyond the dead zone the axis is returned as it is, without rescaling.
Vec2 Input::padDirection() const { return glm::length(padAxis_) < kPadDeadZone ? Vec2(0, 0) : padAxis_; }

Vec2 Input::direction() const {
    switch (activeDevice_) {
    case InputDevice::Keyboard:
        return keyboardDirection();
    case InputDevice::Gamepad:
        return padDirection();
    case InputDevice::None:
        break;
    }
    return {0, 0};
}

// The index is a position in the list, not a finger id. The pointer is good only until the next
// BeginFrame or Reset, which change the list.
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
    std::erase_if(touches_,
                  [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    auto down = [&](int id) {
        return std::any_of(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == id; });
    };
    if (!down(pointerFinger_)) pointerFinger_ = -1;
    std::erase_if(bystanders_, [&](int id) { return !down(id); });
    landed_.clear();
    fingersDrivePointer_ = false;
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
    }
    bool pointerEvents = false;
    // A finger that lifted this frame and lands again (a platform hands the next tap the freed
    // finger number) would overwrite its own tap: that landing and everything after it wait for
    // the next frame, so each tap is seen whole, in order.
    size_t applied = 0;
    for (; applied < queue_.size(); ++applied) {
        const RawEvent& e = queue_[applied];
        if (e.kind == RawEvent::Kind::Touch && e.touch == TouchPhase::Began && LiftedThisFrame(e.id)) break;
        // The pointer's press waits with the finger 0 it drives.
        if (e.kind == RawEvent::Kind::Pointer && e.pointer == PointerAction::Down && mouseAsTouch && LiftedThisFrame(0))
            break;
        switch (e.kind) {
        case RawEvent::Kind::Pointer:
            pointerEvents = true;
            ApplyPointer(e);
            break;
        case RawEvent::Kind::Touch:
            ApplyTouch(e);
            break;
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
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(applied));
    // Fingers alone drive the pointer; while the pointer itself is in play (this frame, or held
    // as finger 0) it is the one that speaks. A finger that pressed or lifted the pointer this
    // frame has already moved it: following it again would count its lifting as a second press.
    if (!pointerEvents && !pointerFingerDown_ && !touches_.empty() && !pressedThisFrame_ && !releasedThisFrame_)
        FollowPointerFinger();
}

// The one translation between the pointer and the fingers: the pointer's events set the
// pointer and, with mouseAsTouch, are finger 0 too (a finger only while the button is held);
// without a pointer in play, one finger is the pointer (FollowPointerFinger).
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

void Input::FollowPointerFinger() {
    // On a touch screen the pointer is one finger, the first one down: its position, and
    // its button pressed from the finger's first frame to its last (both in one frame for
    // a tap that begins and ends within it). The fingers down beside it are bystanders and
    // never press the pointer, not even once it has lifted; the pointer then rests where
    // the first of them is until a new finger lands (or is handed it, HandPointerTo).
    fingersDrivePointer_ = true;
    auto bystander = [&](int id) { return std::find(bystanders_.begin(), bystanders_.end(), id) != bystanders_.end(); };
    auto it =
        std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == pointerFinger_; });
    if (it == touches_.end())
        it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return !bystander(t.fingerId); });
    if (it == touches_.end()) {
        pointer_ = touches_.front().position;
        return;
    }
    pointerFinger_ = it->fingerId;
    for (const Touch& t : touches_)
        if (t.fingerId != pointerFinger_ && !bystander(t.fingerId)) bystanders_.push_back(t.fingerId);
    const Touch& first = *it;
    pointer_ = first.position;
    const bool lifted = first.phase == TouchPhase::Ended || first.phase == TouchPhase::Canceled;
    if (first.phase == TouchPhase::Began && !held_) held_ = pressedThisFrame_ = true;
    if (lifted) {
        if (!held_) pressedThisFrame_ = true;
        held_ = false;
        releasedThisFrame_ = true;
    }
}

bool Input::LandedThisFrame(int fingerId) const {
    return std::find(landed_.begin(), landed_.end(), fingerId) != landed_.end();
}

bool Input::HandPointerTo(int fingerId) {
    if (!fingersDrivePointer_ || fingerId == pointerFinger_ || !LandedThisFrame(fingerId)) return false;
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == fingerId; });
    if (it == touches_.end()) return false;
    std::erase(bystanders_, fingerId);
    if (pointerFinger_ >= 0) bystanders_.push_back(pointerFinger_);
    pointerFinger_ = fingerId;
    pointer_ = it->position;
    held_ = pressedThisFrame_ = true;
    if (it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled) held_ = false, releasedThisFrame_ = true;
    return true;
}

bool Input::LiftedThisFrame(int id) const {
    return std::any_of(touches_.begin(), touches_.end(), [&](const Touch& t) {
        return t.fingerId == id && (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled);
    });
}

void Input::ApplyTouch(const RawEvent& e) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == e.id; });
    if (e.touch == TouchPhase::Began || it == touches_.end()) {
        if (it != touches_.end()) touches_.erase(it);
        if (e.touch == TouchPhase::Ended || e.touch == TouchPhase::Canceled) return;  // no finger to lift
        touches_.push_back({e.id, e.position, {0, 0}, TouchPhase::Began});
        if (!LandedThisFrame(e.id)) landed_.push_back(e.id);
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
    fingersDrivePointer_ = false;
    pointerFinger_ = -1;
    landed_.clear();
    bystanders_.clear();
    padAxis_ = {0, 0};
    activeDevice_ = InputDevice::None;
}

}  // namespace engine

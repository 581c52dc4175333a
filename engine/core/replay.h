#pragma once
// A replay script: frame-stamped pointer, touch, key and UI events that feed
// the input layer exactly as a finger or keyboard would.
//   {"frame": F, "pointer": "down|move|up", "x": X, "y": Y}
//   {"frame": F, "touch": "began|moved|stationary|ended", "id": N, "x": X, "y": Y}
//   {"frame": F, "key": NAME}                     (pressed at F, released at F + 1)
//   {"frame": F, "key": NAME, "hold": N}          (pressed at F, released at F + N)
//   {"frame": F, "pad": [X, Y]}                   (the gamepad's direction from F on)
//   {"frame": F, "ui": OBJECT_NAME, "action": "press|release|click"}
// A file is either a list of events or {"events": [...]}.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/input.h"

namespace engine {

class Scene;

class Replay {
public:
    // Events stay within this frame (over a year at 60 frames a second), so a
    // key's release one frame later is still a frame number.
    static constexpr int64_t kMaxFrame = 2147483647 - 1;

    // Reads and checks a whole script; false with the event and field named in `error`.
    bool LoadFile(const std::string& path, std::string* error);
    bool LoadJson(const nlohmann::json& doc, const std::string& file, std::string* error);

    // Finds a UI element's screen centre by object name (the UI layer supplies it).
    using UiLocator = std::function<std::optional<Vec2>(Scene&, const std::string&)>;
    void SetUiLocator(UiLocator locator) { locator_ = std::move(locator); }

    // Feeds the events of `frame`; false with a reason when one cannot be played.
    bool Feed(int64_t frame, Scene* scene, Input& input, std::string* error);
    int64_t lastFrame() const { return events_.empty() ? 0 : events_.back().frame + 1; }
    size_t size() const { return events_.size(); }

private:
    struct Event {
        int64_t frame = 0;
        enum class Kind { Pointer, Touch, Key, KeyUp, Pad, Ui } kind = Kind::Pointer;
        PointerAction pointer = PointerAction::Move;
        TouchPhase touch = TouchPhase::Began;
        int id = 0;
        Vec2 position{0, 0};
        std::string name;    // key name or UI object name
        std::string action;  // UI action
    };
    std::vector<Event> events_;    // sorted by frame
    size_t cursor_ = 0;            // first event not yet played
    std::vector<Event> releases_;  // clicks' lifts, due the frame after their press
    UiLocator locator_;
};

}  // namespace engine

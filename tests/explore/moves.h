#pragma once
// The level explorer's moves: what a player can do in a level, read from the running scene
// (its buttons, tappable objects, ground, ropes, clothes list and line), and the input that
// plays one move from a given frame on. A move finds its target when it starts, so a rope
// shot a moment ago or the garment now first in the list is the one it acts on; a move whose
// target is not there (a hidden button, no rope yet) does nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"

namespace engine {
class Input;
class Scene;
}  // namespace engine

namespace explore {

struct Move {
    enum class Kind {
        Button,       // a click on a named UI button
        TapObject,    // a tap on a scene object (a peg, a puller, a garment on the line)
        TapPoint,     // a tap on a fixed screen point (a ground point where a puller can stand)
        SwipeRope,    // a swipe across the newest rope
        DragGarment,  // a garment dragged from a slot of the clothes list to a point, held, let go
        DragObject,   // a scene object dragged to a point, held, let go
        DrawPath,     // a path drawn from a scene object to a point
        Swipe,        // a swipe left or right across the screen, its finger held `hold` frames
    } kind = Kind::Button;
    std::string name;       // button or object name
    int index = 0;          // which object of that name; the list slot for DragGarment
    engine::Vec2 to{0, 0};  // a screen point: the tap, or where a drag or path ends
    int direction = 0;      // Swipe: -1 left, 1 right
    int hold = 0;           // Swipe: frames the finger stays down after the stroke

    // A short label, unique within a level, used in sequence names and the known-finds list.
    std::string Label() const;
    nlohmann::json ToJson() const;
    static Move FromJson(const nlohmann::json& j);
};

// The moves of the level now running (read once the game is active).
// `spots` is how many points along a clothesline, and how many drag and path targets, to use.
std::vector<Move> FindMoves(engine::Scene& scene, engine::Vec2 screen, int spots);

// One input event of a replay file, played at `frame`.
struct Event {
    int64_t frame = 0;
    nlohmann::json json;  // the event as the replay file writes it
};

// The events of `move` from `frame` on (empty when its target is missing), and the frame after its last.
std::vector<Event> PlanMove(const Move& move, engine::Scene& scene, engine::Vec2 screen, int64_t frame);

// What a player does once the moves are spent in a clothes level: hangs every garment still
// waiting, watching the game as it goes. A dragged garment (from the list or let go on the field)
// is carried to the free stretches of the line and let go as soon as its pegs show (held still at
// each spot long enough to turn through its poses); a garment on a swipe-driven line is swiped along it and
// hung where its pegs show on a free stretch, turned when no spot takes the pose it shows. A
// garment no spot takes is let go and passed over. Next() plans the events from `frame` on, a few
// at a time; it is done when no garment is left to try.
class Finisher {
public:
    std::vector<Event> Next(engine::Scene& scene, engine::Vec2 screen, int64_t frame);
    bool done() const { return done_; }

private:
    enum class Stage { Pick, Carry, Hold, Settle, Swipe, Watch } stage_ = Stage::Pick;
    bool done_ = false;
    std::vector<const void*> passedOver_;  // garments no spot took
    const void* garment_ = nullptr;
    std::vector<engine::Vec2> spots_;  // finger points still to try for the garment carried
    engine::Vec2 finger_{0, 0};
    engine::Vec2 from_{0, 0};
    int64_t since_ = 0;   // frame the stage began
    int shown_ = 0;       // frames the pegs have shown in a row
    int holdFrames_ = 0;  // how long to hold still at a spot
    int direction_ = 1;   // swipe line: the way it is swiped
    int reversals_ = 0;   // swipe line: ends met since the last turn
    int turns_ = 0;       // swipe line: turns since the garment was taken
    float lastX_ = -1;    // swipe line: where the garment showed before the last swipe
};

// Feeds one replay event to the input exactly as the engine's replay player does (a UI click
// presses at the element's centre; its release is a separate "release" event one frame later).
void FeedEvent(const nlohmann::json& event, engine::Scene* scene, engine::Input& input);

}  // namespace explore

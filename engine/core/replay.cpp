/*
 * Turns a JSON script into events sorted by frame and plays them into Input one frame at a time.
 * LoadFile parses the file and leaves all checking to LoadJson, which replaces the stored script
 * only once every event has passed. Feed moves cursor_ forwards only, so frames must be fed in
 * rising order. A UI click plays its press at once and leaves its lift in releases_ for the next
 * frame's Feed.
 */
#include "engine/core/replay.h"

#include <algorithm>
#include <cmath>

#include <cmath>
#include "engine/core/json_file.h"

namespace engine {

bool Replay::LoadFile(const std::string& path, std::string* error) {
    nlohmann::json doc;
    if (!ReadJsonFile(path, doc, error, "replay file")) return false;
    return LoadJson(doc, path, error);
}

bool Replay::LoadJson(const nlohmann::json& doc, const std::string& file, std::string* error) {
    // A pointer avoids copying the document. An object without "events" stays selected here and is
    // then refused by the array check.
    const nlohmann::json* list = &doc;
    if (doc.is_object() && doc.contains("events")) list = &doc["events"];
    if (!list->is_array()) {
        if (error) *error = file + ": expected a list of events or {\"events\": [...]}";
        return false;
    }
    // Events gather in a local list, so a script that fails halfway leaves the loaded one and its
    // position untouched.
    std::vector<Event> events;
    for (size_t i = 0; i < list->size(); ++i) {
        const auto& e = (*list)[i];
        const std::string where = file + ": event #" + std::to_string(i);
        auto fail = [&](const std::string& what) {
            if (error) *error = where + ", " + what;
            return false;
        };
        if (!e.is_object()) return fail("expected an object");
        // The order of tests matters: reading a missing key of a const document is undefined, and
        // get on a string would throw. An unsigned number too large for int64_t turns negative in
        // the conversion and fails the lower bound.
        if (!e.contains("frame") || !e["frame"].is_number_integer() || e["frame"].get<int64_t>() < 1 ||
            e["frame"].get<int64_t>() > kMaxFrame)
            return fail("field \"frame\": expected a frame number from 1 to " + std::to_string(kMaxFrame));
        Event ev;
        ev.frame = e["frame"].get<int64_t>();
        // Sets ev.position only when both coordinates pass. It writes no message itself; the
        // pointer and touch branches report the failure.
        auto position = [&]() -> bool {
            if (!e.contains("x") || !e["x"].is_number() || !e.contains("y") || !e["y"].is_number()) return false;
            // Screen pixels: finite, and far less than the float range.
            for (const char* k : {"x", "y"})
                if (!std::isfinite(e[k].get<double>()) || std::fabs(e[k].get<double>()) > 1e6) return false;
            ev.position = {e["x"].get<float>(), e["y"].get<float>()};
            return true;
        };
        // Each contains adds 0 or 1, so an event with both "key" and "ui" counts 2 and one with
        // neither kind of field counts 0; both are refused. The chain below can therefore test the
        // kinds in any order.
        const int kinds =
            e.contains("pointer") + e.contains("touch") + e.contains("key") + e.contains("ui") + e.contains("pad");
        if (kinds != 1) return fail("expected exactly one of \"pointer\", \"touch\", \"key\", \"pad\", \"ui\"");
        if (e.contains("pointer")) {
            const std::string a = e["pointer"].is_string() ? e["pointer"].get<std::string>() : "";
            if (a == "down")
                ev.pointer = PointerAction::Down;
            else if (a == "move")
                ev.pointer = PointerAction::Move;
            else if (a == "up")
                ev.pointer = PointerAction::Up;
            else
                return fail("field \"pointer\": expected down, move or up");
            if (!position()) return fail("fields \"x\", \"y\": expected numbers from -1e6 to 1e6");
            ev.kind = Event::Kind::Pointer;
        } else if (e.contains("touch")) {
            const std::string a = e["touch"].is_string() ? e["touch"].get<std::string>() : "";
            if (a == "began")
                ev.touch = TouchPhase::Began;
            else if (a == "moved")
                ev.touch = TouchPhase::Moved;
            else if (a == "stationary")
                ev.touch = TouchPhase::Stationary;
            else if (a == "ended")
                ev.touch = TouchPhase::Ended;
            else
                return fail("field \"touch\": expected began, moved, stationary or ended");
            if (!e.contains("id") || !e["id"].is_number_integer() || e["id"].get<int64_t>() < 0 ||
                e["id"].get<int64_t>() > 1000)
                return fail("field \"id\": expected a finger number from 0 to 1000");
            // The range check above has already limited the number to 0 to 1000, so narrowing to
            // int loses nothing.
            ev.id = e["id"].get<int>();
            if (!position()) return fail("fields \"x\", \"y\": expected numbers from -1e6 to 1e6");
            ev.kind = Event::Kind::Touch;
        } else if (e.contains("key")) {
            if (!e["key"].is_string() || e["key"].get<std::string>().empty())
                return fail("field \"key\": expected a key name");
            ev.kind = Event::Kind::Key;
            ev.name = e["key"].get<std::string>();
            int64_t hold = 1;
            if (e.contains("hold")) {
                if (!e["hold"].is_number_integer() || e["hold"].get<int64_t>() < 1 ||
                    e["hold"].get<int64_t>() > 1000000)
                    return fail("field \"hold\": expected a number of frames from 1 on");
                hold = e["hold"].get<int64_t>();
            }
            // One key entry becomes two events. The copy is taken after the name is set, so both
            // carry it: frame 10 with hold 5 gives a Key at 10 and a KeyUp at 15.
            Event up = ev;
            up.kind = Event::Kind::KeyUp;
            up.frame = ev.frame + hold;
            events.push_back(ev);
            events.push_back(up);
            // Both events are already stored; going on to the shared push_back would add the press
            // a second time.
            continue;
        } else if (e.contains("pad")) {
            const auto& pad = e["pad"];
            if (!pad.is_array() || pad.size() != 2 || !pad[0].is_number() || !pad[1].is_number() ||
                std::abs(pad[0].get<double>()) > 1 || std::abs(pad[1].get<double>()) > 1)
                return fail("field \"pad\": expected [x, y] with each axis in -1..1");
            ev.kind = Event::Kind::Pad;
            ev.position = {pad[0].get<float>(), pad[1].get<float>()};
        } else {
            // Exactly one kind is present and the other four have been ruled out, so "ui" must
            // exist here.
            if (!e["ui"].is_string() || e["ui"].get<std::string>().empty())
                return fail("field \"ui\": expected an object name");
            ev.name = e["ui"].get<std::string>();
            if (e.contains("action") && !e["action"].is_string())
                return fail("field \"action\": expected press, release or click");
            // A missing action means click. The string check has to come first, because value
            // throws when the field has another type.
            ev.action = e.value("action", "click");
            if (ev.action != "press" && ev.action != "release" && ev.action != "click")
                return fail("field \"action\": expected press, release or click");
            ev.kind = Event::Kind::Ui;
        }
        events.push_back(ev);
    }
    // Key releases were added right after their presses, so the list may be out of order even when
    // the script was not. A stable sort keeps script order within a frame, so a press written
    // before a move at frame 5 still plays first.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
    events_ = std::move(events);
    // A new script starts from its first event, and lifts still owed by the previous one are
    // dropped.
    cursor_ = 0;
    releases_.clear();
    return true;
}

// Returns false at the first event that cannot be played, leaving the rest of the frame unplayed.
// cursor_ advances only after an event succeeds, so it then still points at the one that failed.
bool Replay::Feed(int64_t frame, Scene* scene, Input& input, std::string* error) {
    // Events are sorted by frame: skip those of frames already gone, then play this frame's.
    while (cursor_ < events_.size() && events_[cursor_].frame < frame) ++cursor_;
    // A click's finger lifts one frame after its press, before this frame's own events.
    std::vector<Event> lifts;
    // Lifts due now are copied out and erased in the same pass; those with a later frame stay
    // queued.
    std::erase_if(releases_, [&](const Event& e) {
        if (e.frame > frame) return false;
        if (e.frame == frame) lifts.push_back(e);
        return true;
    });
    auto play = [&](const Event& e) -> bool {
        switch (e.kind) {
        case Event::Kind::Pointer:
            input.FeedPointer(e.pointer, e.position);
            break;
        case Event::Kind::Touch:
            input.FeedTouch(e.id, e.touch, e.position);
            break;
        case Event::Kind::Key:
            input.FeedKey(e.name, true);
            break;
        case Event::Kind::KeyUp:
            input.FeedKey(e.name, false);
            break;
        case Event::Kind::Pad:
            input.FeedPadAxis(e.position);
            break;
        case Event::Kind::Ui: {
            std::optional<Vec2> at;
            // The element is looked up when the event plays, not at load, so the position is the
            // one it has in this frame. Without a locator or a scene, a press or click fails
            // below.
            if (locator_ && scene) at = locator_(*scene, e.name);
            if (!at && e.action == "release") at = input.mousePosition();  // lift where the finger is
            if (!at) {
                if (error)
                    *error = "replay at frame " + std::to_string(frame) + ": no UI element named \"" + e.name +
                             "\" is shown";
                return false;
            }
            if (e.action == "press" || e.action == "click") input.FeedPointer(PointerAction::Down, *at);
            if (e.action == "release") input.FeedPointer(PointerAction::Up, *at);
            if (e.action == "click") {
                // The finger lifts one frame later, as a real tap does.
                Event up = e;
                // A click at frame 20 feeds Down now and queues a release for 21. The copy keeps
                // the element's name, so the lift looks it up again and falls back to the
                // pointer's position if it has gone.
                up.frame = frame + 1;
                up.action = "release";
                releases_.push_back(std::move(up));
            }
            break;
        }
        }
        return true;
    };
    // Lifts go first so that one tap ends before the next begins: with clicks at frames 20 and 21,
    // frame 21 feeds Up and then Down.
    for (const Event& e : lifts)
        if (!play(e)) return false;
    for (; cursor_ < events_.size() && events_[cursor_].frame == frame; ++cursor_)
        if (!play(events_[cursor_])) return false;
    return true;
}

}  // namespace engine

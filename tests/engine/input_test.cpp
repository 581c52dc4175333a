#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/input.h"
#include "engine/core/replay.h"

namespace {

using engine::Input;
using engine::PointerAction;
using engine::TouchPhase;

TEST(Input, PointerPressHoldAndReleaseAcrossFrames) {
    Input in;
    in.FeedPointer(PointerAction::Down, {100, 200});
    in.BeginFrame();
    EXPECT_TRUE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButton(0));
    ASSERT_EQ(in.touchCount(), 1);  // the pointer is the first finger
    EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Began);

    in.FeedPointer(PointerAction::Move, {110, 190});
    in.BeginFrame();
    EXPECT_FALSE(in.GetMouseButtonDown(0));
    EXPECT_TRUE(in.GetMouseButton(0));
    EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Moved);
    EXPECT_EQ(in.GetTouch(0)->deltaPosition, engine::Vec2(10, -10));

    in.BeginFrame();
    EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Stationary);

    in.FeedPointer(PointerAction::Up, {110, 190});
    in.BeginFrame();
    EXPECT_TRUE(in.GetMouseButtonUp(0));
    EXPECT_FALSE(in.GetMouseButton(0));
    EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Ended);
    in.BeginFrame();
    EXPECT_EQ(in.touchCount(), 0);
}

// With fingers only, the pointer is the first finger: its position and its
// press, hold and release (a placement ray goes through the finger, not
// through wherever the mouse was last).
TEST(Input, FingersAloneDriveThePointer) {
    Input in;
    in.FeedPointer(PointerAction::Move, {5, 5});
    in.BeginFrame();
    in.FeedTouch(10, TouchPhase::Began, {300, 400});
    in.BeginFrame();
    EXPECT_EQ(in.mousePosition(), engine::Vec2(300, 400));
    EXPECT_TRUE(in.GetMouseButtonDown());
    in.FeedTouch(11, TouchPhase::Began, {900, 900});  // a second finger does not move the pointer
    in.FeedTouch(10, TouchPhase::Moved, {320, 410});
    in.BeginFrame();
    EXPECT_EQ(in.mousePosition(), engine::Vec2(320, 410));
    EXPECT_TRUE(in.GetMouseButton());
    EXPECT_FALSE(in.GetMouseButtonDown());
    in.FeedTouch(10, TouchPhase::Ended, {320, 410});
    in.BeginFrame();
    EXPECT_TRUE(in.GetMouseButtonUp());
    EXPECT_FALSE(in.GetMouseButton());
    in.BeginFrame();  // finger 11 is first now; it was down already, so no new press
    EXPECT_EQ(in.mousePosition(), engine::Vec2(900, 900));
    EXPECT_FALSE(in.GetMouseButtonDown());
    in.FeedTouch(11, TouchPhase::Ended, {900, 900});
    in.BeginFrame();
    // A tap within one frame presses and releases at once.
    in.FeedTouch(12, TouchPhase::Began, {50, 60});
    in.FeedTouch(12, TouchPhase::Ended, {50, 60});
    in.BeginFrame();
    EXPECT_EQ(in.mousePosition(), engine::Vec2(50, 60));
    EXPECT_TRUE(in.GetMouseButtonDown());
    EXPECT_TRUE(in.GetMouseButtonUp());
}

// A finger that was down while another one was the pointer never presses it: not when the
// pointer's finger lifts before it, nor at its own lift (that would be a tap nobody made).
// The pointer rests where it is until a new finger lands.
TEST(Input, AFingerDownBesideThePointerNeverPressesIt) {
    Input in;
    in.FeedTouch(10, TouchPhase::Began, {300, 400});
    in.FeedTouch(11, TouchPhase::Began, {900, 900});
    in.BeginFrame();
    EXPECT_EQ(in.pointerFinger(), 10);
    in.FeedTouch(10, TouchPhase::Ended, {300, 400});
    in.BeginFrame();
    EXPECT_TRUE(in.GetMouseButtonUp());
    in.BeginFrame();
    EXPECT_EQ(in.mousePosition(), engine::Vec2(900, 900));
    in.FeedTouch(11, TouchPhase::Ended, {900, 900});
    in.BeginFrame();
    EXPECT_FALSE(in.GetMouseButtonDown());
    EXPECT_FALSE(in.GetMouseButtonUp());
    EXPECT_FALSE(in.GetMouseButton());
    // With 11 still down, a new finger takes the pointer as it lands.
    in.FeedTouch(10, TouchPhase::Began, {300, 400});
    in.FeedTouch(11, TouchPhase::Began, {900, 900});
    in.BeginFrame();
    EXPECT_EQ(in.pointerFinger(), 10);
    in.FeedTouch(10, TouchPhase::Ended, {300, 400});
    in.BeginFrame();
    in.BeginFrame();
    in.FeedTouch(12, TouchPhase::Began, {50, 60});
    in.BeginFrame();
    EXPECT_EQ(in.pointerFinger(), 12);
    EXPECT_TRUE(in.GetMouseButtonDown());
    EXPECT_EQ(in.mousePosition(), engine::Vec2(50, 60));
}

// The pointer handed to a finger that landed while the first one rests: pressed where the new
// finger is, following it to its lift, and the resting finger's lift is nobody's.
TEST(Input, ThePointerHandedToALandingFingerFollowsIt) {
    Input in;
    in.FeedTouch(1, TouchPhase::Began, {100, 100});
    in.BeginFrame();
    in.FeedTouch(2, TouchPhase::Began, {500, 700});
    in.BeginFrame();
    EXPECT_FALSE(in.GetMouseButtonDown());
    EXPECT_FALSE(in.HandPointerTo(1));  // the pointer's own finger
    EXPECT_FALSE(in.HandPointerTo(7));  // no such finger
    ASSERT_TRUE(in.HandPointerTo(2));
    EXPECT_EQ(in.pointerFinger(), 2);
    EXPECT_TRUE(in.GetMouseButtonDown());
    EXPECT_TRUE(in.GetMouseButton());
    EXPECT_FALSE(in.GetMouseButtonUp());
    EXPECT_EQ(in.mousePosition(), engine::Vec2(500, 700));
    in.FeedTouch(2, TouchPhase::Moved, {520, 760});
    in.FeedTouch(1, TouchPhase::Moved, {110, 100});
    in.BeginFrame();
    EXPECT_FALSE(in.HandPointerTo(2));  // it landed last frame
    EXPECT_EQ(in.mousePosition(), engine::Vec2(520, 760));
    EXPECT_FALSE(in.GetMouseButtonDown());
    in.FeedTouch(1, TouchPhase::Ended, {110, 100});
    in.BeginFrame();
    EXPECT_FALSE(in.GetMouseButtonUp());
    EXPECT_TRUE(in.GetMouseButton());
    in.FeedTouch(2, TouchPhase::Ended, {530, 780});
    in.BeginFrame();
    EXPECT_TRUE(in.GetMouseButtonUp());
    EXPECT_EQ(in.mousePosition(), engine::Vec2(530, 780));
    // A one-frame tap handed the pointer presses and releases it at once.
    in.FeedTouch(1, TouchPhase::Began, {100, 100});
    in.BeginFrame();
    in.FeedTouch(3, TouchPhase::Began, {40, 40});
    in.FeedTouch(3, TouchPhase::Ended, {40, 40});
    in.BeginFrame();
    ASSERT_TRUE(in.HandPointerTo(3));
    EXPECT_TRUE(in.GetMouseButtonDown());
    EXPECT_TRUE(in.GetMouseButtonUp());
    EXPECT_FALSE(in.GetMouseButton());
    // While the mouse drives the pointer, no finger is handed it.
    Input mouse;
    mouse.FeedPointer(PointerAction::Down, {10, 10});
    mouse.FeedTouch(4, TouchPhase::Began, {60, 60});
    mouse.BeginFrame();
    EXPECT_EQ(mouse.pointerFinger(), -1);
    EXPECT_FALSE(mouse.HandPointerTo(4));
    EXPECT_EQ(mouse.mousePosition(), engine::Vec2(10, 10));
}

// A swipe: pressed where the finger went down, released where it came up, and the release
// frame is not a press as well (a cutter would measure the swipe from its end).
TEST(Input, AFingersLiftIsOnlyARelease) {
    Input in;
    in.FeedTouch(1, TouchPhase::Began, {100, 800});
    in.BeginFrame();
    EXPECT_TRUE(in.GetMouseButtonDown());
    in.FeedTouch(1, TouchPhase::Moved, {500, 800});
    in.BeginFrame();
    in.FeedTouch(1, TouchPhase::Ended, {900, 800});
    in.BeginFrame();
    EXPECT_TRUE(in.GetMouseButtonUp());
    EXPECT_FALSE(in.GetMouseButtonDown());
    EXPECT_EQ(in.mousePosition(), engine::Vec2(900, 800));
}

// The pointer and finger 0 are one contact: each frame of a press held still, moved and
// lifted counts one press and one release, finger 0 follows the pointer while its button
// is down, and without mouseAsTouch the pointer makes no finger at all.
TEST(Input, ThePointerIsFingerZeroOnlyOnce) {
    struct Frame {
        std::optional<PointerAction> action;
        engine::Vec2 at;
        bool down, held, up;
        std::optional<TouchPhase> finger;  // finger 0's phase with mouseAsTouch, none when absent
    };
    const Frame frames[] = {
        {PointerAction::Move, {1, 1}, false, false, false, std::nullopt},  // hovering is no finger
        {PointerAction::Down, {2, 2}, true, true, false, TouchPhase::Began},
        {std::nullopt, {2, 2}, false, true, false, TouchPhase::Stationary},
        {PointerAction::Move, {4, 2}, false, true, false, TouchPhase::Moved},
        {std::nullopt, {4, 2}, false, true, false, TouchPhase::Stationary},
        {PointerAction::Up, {4, 3}, false, false, true, TouchPhase::Ended},
        {std::nullopt, {4, 3}, false, false, false, std::nullopt},
    };
    for (const bool asTouch : {true, false}) {
        Input in;
        in.mouseAsTouch = asTouch;
        int presses = 0, releases = 0;
        for (size_t i = 0; i < std::size(frames); ++i) {
            const Frame& f = frames[i];
            if (f.action) in.FeedPointer(*f.action, f.at);
            in.BeginFrame();
            const std::string where = "frame " + std::to_string(i) + (asTouch ? " as touch" : " pointer only");
            EXPECT_EQ(in.GetMouseButtonDown(), f.down) << where;
            EXPECT_EQ(in.GetMouseButton(), f.held) << where;
            EXPECT_EQ(in.GetMouseButtonUp(), f.up) << where;
            EXPECT_EQ(in.mousePosition(), f.at) << where;
            presses += in.GetMouseButtonDown();
            releases += in.GetMouseButtonUp();
            if (asTouch && f.finger) {
                ASSERT_EQ(in.touchCount(), 1) << where;
                EXPECT_EQ(in.GetTouch(0)->fingerId, 0) << where;
                EXPECT_EQ(in.GetTouch(0)->phase, *f.finger) << where;
                EXPECT_EQ(in.GetTouch(0)->position, f.at) << where;
            } else {
                EXPECT_EQ(in.touchCount(), 0) << where;
            }
        }
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(releases, 1);
    }
}

TEST(Input, KeysAndSeveralFingers) {
    Input in;
    in.mouseAsTouch = false;
    in.FeedKey("q", true);
    in.FeedTouch(1, TouchPhase::Began, {10, 10});
    in.FeedTouch(2, TouchPhase::Began, {20, 20});
    in.BeginFrame();
    EXPECT_TRUE(in.GetKeyDown("q"));
    EXPECT_EQ(in.touchCount(), 2);
    in.FeedKey("q", false);
    in.FeedTouch(1, TouchPhase::Ended, {12, 10});
    in.BeginFrame();
    EXPECT_FALSE(in.GetKey("q"));
    EXPECT_TRUE(in.GetKeyUp("q"));
    EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Ended);
    EXPECT_EQ(in.GetTouch(1)->phase, TouchPhase::Stationary);
}

// Quick taps between two frames, where the platform gives each new touch the finger number the
// last one freed (three 60 ms taps 0.1 s apart, frames every 0.1 s): every tap is seen whole,
// down and up at its own point, one frame after the other; two fingers in one frame are two taps.
TEST(Input, TapsBetweenFramesOnAReusedFingerEachCount) {
    struct Case {
        const char* name;
        bool mouse;  // the pointer (finger 0) instead of touches of finger 10
    };
    for (const Case c : {Case{"touches", false}, Case{"pointer", true}}) {
        SCOPED_TRACE(c.name);
        Input in;
        const int finger = c.mouse ? 0 : 10;
        auto tap = [&](float x) {
            if (c.mouse) {
                in.FeedPointer(PointerAction::Down, {x, 100});
                in.FeedPointer(PointerAction::Up, {x, 100});
            } else {
                in.FeedTouch(finger, TouchPhase::Began, {x, 100});
                in.FeedTouch(finger, TouchPhase::Ended, {x, 100});
            }
        };
        tap(100);
        tap(200);
        tap(300);
        for (const float x : {100.0f, 200.0f, 300.0f}) {
            in.BeginFrame();
            ASSERT_EQ(in.touchCount(), 1) << x;
            EXPECT_EQ(in.GetTouch(0)->fingerId, finger);
            EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Ended);
            EXPECT_EQ(in.GetTouch(0)->position, engine::Vec2(x, 100));
            EXPECT_TRUE(in.GetMouseButtonDown());
            EXPECT_TRUE(in.GetMouseButtonUp());
            EXPECT_EQ(in.mousePosition(), engine::Vec2(x, 100));
        }
        in.BeginFrame();
        EXPECT_EQ(in.touchCount(), 0);
        EXPECT_FALSE(in.GetMouseButtonDown());
    }
    // Two different fingers tapping within one frame: both in it.
    Input in;
    in.FeedTouch(10, TouchPhase::Began, {100, 100});
    in.FeedTouch(11, TouchPhase::Began, {500, 100});
    in.FeedTouch(10, TouchPhase::Ended, {100, 100});
    in.FeedTouch(11, TouchPhase::Ended, {500, 100});
    in.BeginFrame();
    ASSERT_EQ(in.touchCount(), 2);
    EXPECT_EQ(in.GetTouch(0)->phase, TouchPhase::Ended);
    EXPECT_EQ(in.GetTouch(1)->phase, TouchPhase::Ended);
    EXPECT_EQ(in.GetTouch(1)->position, engine::Vec2(500, 100));
}

TEST(Replay, FeedsEventsAtTheirFrames) {
    engine::Replay r;
    std::string error;
    ASSERT_TRUE(r.LoadJson(nlohmann::json::parse(R"([
        {"frame": 2, "pointer": "down", "x": 5, "y": 6},
        {"frame": 3, "key": "space"},
        {"frame": 4, "pointer": "up", "x": 5, "y": 6}
    ])"),
                           "r.json", &error))
        << error;
    Input in;
    for (int64_t f = 1; f <= 5; ++f) {
        ASSERT_TRUE(r.Feed(f, nullptr, in, &error)) << error;
        in.BeginFrame();
        EXPECT_EQ(in.GetMouseButtonDown(0), f == 2);
        EXPECT_EQ(in.GetKeyDown("space"), f == 3);
        EXPECT_EQ(in.GetKeyUp("space"), f == 4);
        EXPECT_EQ(in.GetMouseButtonUp(0), f == 4);
    }
}

TEST(Replay, BadScriptsNameTheEventAndField) {
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"pointer": "down", "x": 1, "y": 2}])", "field \"frame\""},
        {R"([{"frame": 1, "pointer": "press", "x": 1, "y": 2}])", "field \"pointer\""},
        {R"([{"frame": 1, "touch": "began", "x": 1, "y": 2}])", "field \"id\""},
        {R"([{"frame": 1, "pointer": "down", "x": "a", "y": 2}])", "\"x\""},
        {R"([{"frame": 1, "ui": "Button", "action": "poke"}])", "field \"action\""},
        {R"([{"frame": 1, "key": "a", "ui": "B"}])", "exactly one"},
        {R"({"steps": []})", "list of events"},
        {R"([{"frame": 1, "ui": "Button", "action": 3}])", "field \"action\""},
        {R"([{"frame": 9223372036854775807, "key": "a"}])", "field \"frame\""},
        {R"([{"frame": 2147483647, "key": "a"}])", "field \"frame\""},
        {R"([{"frame": 1, "pointer": "down", "x": 1e39, "y": 2}])", "\"x\""},
        {R"([{"frame": 1, "touch": "began", "id": -1, "x": 1, "y": 2}])", "field \"id\""},
    };
    for (auto& [text, mention] : cases) {
        SCOPED_TRACE(text);
        engine::Replay r;
        std::string error;
        EXPECT_FALSE(r.LoadJson(nlohmann::json::parse(text), "r.json", &error));
        EXPECT_NE(error.find(mention), std::string::npos) << error;
        EXPECT_NE(error.find("r.json"), std::string::npos);
    }
}

// Events are played from a cursor over the sorted list: each at its own frame and once,
// events of a frame that was never fed are not played later.
TEST(Replay, EachEventPlaysOnceAtItsFrame) {
    engine::Replay r;
    std::string error;
    ASSERT_TRUE(r.LoadJson(nlohmann::json::parse(R"([
        {"frame": 6, "key": "b"},
        {"frame": 2, "key": "a"},
        {"frame": 5, "key": "skipped"},
        {"frame": 2, "pointer": "down", "x": 3, "y": 4},
        {"frame": 1000000, "key": "late"}
    ])"),
                           "r.json", &error))
        << error;
    Input in;
    std::vector<std::string> downs;
    for (int64_t f : {1, 2, 2, 3, 4, 6, 7, 8, 1000000, 1000001}) {  // 2 twice, 5 never
        ASSERT_TRUE(r.Feed(f, nullptr, in, &error)) << error;
        in.BeginFrame();
        for (const char* k : {"a", "b", "skipped", "late"})
            if (in.GetKeyDown(k)) downs.push_back(std::to_string(f) + k);
        if (in.GetMouseButtonDown(0)) downs.push_back(std::to_string(f) + "pointer");
    }
    EXPECT_EQ(downs, (std::vector<std::string>{"2a", "2pointer", "6b", "1000000late"}));
}

TEST(Replay, AUiEventWithoutThatElementFailsThePlay) {
    engine::Replay r;
    std::string error;
    ASSERT_TRUE(r.LoadJson(nlohmann::json::parse(R"([{"frame": 1, "ui": "StartButton"}])"), "r.json", &error));
    Input in;
    EXPECT_FALSE(r.Feed(1, nullptr, in, &error));
    EXPECT_NE(error.find("StartButton"), std::string::npos);
}

}  // namespace

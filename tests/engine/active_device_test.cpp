/*
 * Checks how key and stick events turn into one direction and which device counts as active. The
 * tests feed events to an Input, call BeginFrame to make them the frame's state, then read
 * direction() and activeDevice(). A Replay can also do the feeding, from a JSON list of events
 * keyed by frame, and its loader must refuse bad events with a message that says what is wrong.
 */
#include <gtest/gtest.h>

#include "engine/core/input.h"
#include "engine/core/replay.h"

namespace {

using engine::Input;
using engine::InputDevice;
using engine::Vec2;

TEST(ActiveDevice, KeysMakeADirectionAndTheLastDeviceUsedWins) {
    Input in;
    EXPECT_EQ(in.activeDevice(), InputDevice::None);
    EXPECT_EQ(in.direction(), Vec2(0, 0));
    in.FeedKey("up", true);
    in.FeedKey("d", true);
    in.BeginFrame();
    EXPECT_EQ(in.activeDevice(), InputDevice::Keyboard);
    // Each axis is worked out on its own, so up and d give (1, 1), not a vector of length 1.
    EXPECT_EQ(in.direction(), Vec2(1, 1));

    in.FeedPadAxis({-0.5f, 0});
    in.BeginFrame();
    EXPECT_EQ(in.activeDevice(), InputDevice::Gamepad);
    EXPECT_EQ(in.direction(), Vec2(-0.5f, 0));  // the held keys no longer count

    // A stick resting inside the dead zone gives no direction and takes nothing over.
    in.FeedPadAxis({0.1f, 0.1f});
    // No release was fed for up and d, so they are still held here.
    in.FeedKey("left", true);
    in.BeginFrame();
    EXPECT_EQ(in.activeDevice(), InputDevice::Keyboard);
    EXPECT_EQ(in.direction(), Vec2(0, 1));  // left and d cancel, up stays
    in.FeedPadAxis({0.15f, 0});
    in.BeginFrame();
    EXPECT_EQ(in.activeDevice(), InputDevice::Keyboard);

    // Out-of-range axes are clamped.
    in.FeedPadAxis({3, -3});
    in.BeginFrame();
    EXPECT_EQ(in.direction(), Vec2(1, -1));
    in.Reset();
    EXPECT_EQ(in.activeDevice(), InputDevice::None);
}

TEST(ActiveDevice, ReplaysHoldKeysAndSetThePad) {
    engine::Replay replay;
    std::string error;
    ASSERT_TRUE(replay.LoadJson(nlohmann::json::parse(R"([
        {"frame": 2, "key": "w", "hold": 3},
        {"frame": 6, "pad": [0.5, -1]},
        {"frame": 8, "pad": [0, 0]}])"),
                                "pad.json", &error))
        << error;
    Input in;
    std::vector<Vec2> seen;
    for (int64_t f = 1; f <= 8; ++f) {
        ASSERT_TRUE(replay.Feed(f, nullptr, in, &error)) << error;
        in.BeginFrame();
        seen.push_back(in.direction());
    }
    // The w key goes down on frame 2 and holds for 3 frames, 2 to 4. The pad value of frame 6
    // stays through frame 7, until frame 8 sets it to zero.
    const std::vector<Vec2> expected{{0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 0}, {0.5f, -1}, {0.5f, -1}, {0, 0}};
    EXPECT_EQ(seen, expected);
}

TEST(ActiveDevice, BadPadAndHoldFieldsAreNamed) {
    struct Case {
        const char* doc;
        const char* expected;
    };
    // A replay refuses a pad value of 2, where FeedPadAxis would clamp it to 1.
    const Case cases[] = {
        {R"([{"frame": 1, "pad": [2, 0]}])", "field \"pad\""},
        {R"([{"frame": 1, "pad": "up"}])", "field \"pad\""},
        {R"([{"frame": 1, "key": "w", "hold": 0}])", "field \"hold\""},
        {R"([{"frame": 1, "key": "w", "pad": [0, 1]}])", "exactly one of"},
    };
    for (const Case& c : cases) {
        engine::Replay replay;
        std::string error;
        EXPECT_FALSE(replay.LoadJson(nlohmann::json::parse(c.doc), "bad.json", &error)) << c.doc;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(error.find("bad.json: event #0"), std::string::npos) << error;
    }
}

}  // namespace

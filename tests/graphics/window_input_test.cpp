/*
 * Feeds hand-made SDL events to the window input and reads the result from the engine's Input.
 * Handle takes each event as it comes, and BeginFrame then makes the collected changes visible, so
 * each check follows a BeginFrame. The tests cover the mouse, real touches, keys and requests to
 * close the window. Positions go from window pixels with y down to the virtual screen with y up.
 */
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "app/window_input.h"

namespace {

using engine::TouchPhase;
using engine::Vec2;

// A 540 x 960 window showing the 1080 x 1920 virtual screen: scale 2, y flipped.
app::WindowInput MakeInput() {
    // The first function maps a window point to the screen, so (100, 200) becomes (200, (960 -
    // 200) * 2) = (200, 1520). The second gives the window's size, which is needed to turn finger
    // positions into pixels.
    return app::WindowInput([](Vec2 p) { return Vec2(p.x * 2, (960 - p.y) * 2); }, [] { return Vec2(540, 960); });
}

SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    // SDL_Event is a union, and motion and button events keep x and y in different places, so the
    // part that fits the type has to be filled.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x, e.motion.y = y, e.motion.which = which;
    } else {
        e.button.x = x, e.button.y = y, e.button.which = which, e.button.button = SDL_BUTTON_LEFT;
    }
    return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, not in pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x, e.tfinger.y = y;
    return e;
}

SDL_Event Key(Uint32 type, SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

TEST(WindowInput, TheMouseIsThePointerAndFingerZeroWithYFlipped) {
    app::WindowInput in = MakeInput();
    engine::Input input;
    in.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 100, 200), input);
    input.BeginFrame();
    EXPECT_TRUE(input.GetMouseButtonDown());
    EXPECT_EQ(input.mousePosition(), Vec2(200, 1520));
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0)->fingerId, 0);

    // The window's top right corner, which maps to the largest x and y of the virtual screen. Move
    // and release arrive within the same frame.
    in.Handle(Mouse(SDL_MOUSEMOTION, 540, 0), input);
    in.Handle(Mouse(SDL_MOUSEBUTTONUP, 540, 0), input);
    input.BeginFrame();
    EXPECT_TRUE(input.GetMouseButtonUp());
    EXPECT_EQ(input.mousePosition(), Vec2(1080, 1920));
}

TEST(WindowInput, MouseEventsMadeUpFromTouchesAreSkipped) {
    app::WindowInput in = MakeInput();
    engine::Input input;
    // SDL marks mouse events it makes from touches with this id. The same touch also comes as a
    // finger event, so taking both would count it twice.
    in.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID), input);
    input.BeginFrame();
    EXPECT_FALSE(input.GetMouseButton());
    EXPECT_EQ(input.touchCount(), 0);
}

TEST(WindowInput, TouchesBecomeFingersClearOfFingerZero) {
    app::WindowInput in = MakeInput();
    engine::Input input;
    // SDL's finger ids can be any number; they are mapped to small ones from kTouchIdBase upwards.
    // Here (0.5, 0.25) is pixel (270, 240), which becomes (540, 1440).
    in.Handle(Finger(SDL_FINGERDOWN, 777, 0.5f, 0.25f), input);
    in.Handle(Finger(SDL_FINGERDOWN, 778, 0.0f, 1.0f), input);
    input.BeginFrame();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0)->fingerId, app::WindowInput::kTouchIdBase);
    EXPECT_EQ(input.GetTouch(0)->position, Vec2(540, 1440));
    EXPECT_EQ(input.GetTouch(0)->phase, TouchPhase::Began);
    EXPECT_EQ(input.GetTouch(1)->fingerId, app::WindowInput::kTouchIdBase + 1);
    EXPECT_EQ(input.GetTouch(1)->position, Vec2(0, 0));

    in.Handle(Finger(SDL_FINGERUP, 777, 0.5f, 0.25f), input);
    input.BeginFrame();
    input.BeginFrame();
    // The freed id goes to the next finger that lands.
    in.Handle(Finger(SDL_FINGERDOWN, 900, 0.25f, 0.5f), input);
    input.BeginFrame();
    bool found = false;
    // Finger 778 is still down, so the new touch is found by its id rather than by its place in
    // the list. Its position is pixel (135, 480), or (270, 960) on the screen.
    for (const auto& t : input.touches())
        if (t.fingerId == app::WindowInput::kTouchIdBase)
            found = t.phase == TouchPhase::Began && t.position == Vec2(270, 960);
    EXPECT_TRUE(found);
}

TEST(WindowInput, KeysGoByLowerCaseNameAndRepeatsAreSkipped) {
    struct Case {
        SDL_Keycode key;
        std::string name;
    };
    const Case cases[] = {
        {SDLK_q, "q"}, {SDLK_SPACE, "space"}, {SDLK_ESCAPE, "escape"}, {SDLK_LEFT, "left"}, {SDLK_RETURN, "return"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::KeyName(c.key), c.name);
        app::WindowInput in = MakeInput();
        engine::Input input;
        in.Handle(Key(SDL_KEYDOWN, c.key), input);
        input.BeginFrame();
        EXPECT_TRUE(input.GetKeyDown(c.name));
        // A repeat while the key is held must not count as a new press, yet the key has to stay
        // down.
        in.Handle(Key(SDL_KEYDOWN, c.key, true), input);
        input.BeginFrame();
        EXPECT_FALSE(input.GetKeyDown(c.name));
        EXPECT_TRUE(input.GetKey(c.name));
        in.Handle(Key(SDL_KEYUP, c.key), input);
        input.BeginFrame();
        EXPECT_TRUE(input.GetKeyUp(c.name));
    }
}

TEST(WindowInput, CloseRequestsEndTheRun) {
    for (Uint32 type : {Uint32(SDL_QUIT), Uint32(SDL_WINDOWEVENT)}) {
        app::WindowInput in = MakeInput();
        engine::Input input;
        // A new event and input for each type, so each one must request the end by itself. The
        // window field matters only to the window event; a quit event needs nothing but its type.
        SDL_Event e{};
        e.type = type;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        EXPECT_FALSE(in.quitRequested());
        in.Handle(e, input);
        EXPECT_TRUE(in.quitRequested());
    }
}

}  // namespace

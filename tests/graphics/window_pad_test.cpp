/*
 * Feeds game controller and key events to WindowInput and checks which device is active and what
 * direction results. The direction has y pointing up, while SDL's stick axis grows downwards, so
 * the sign of y is turned on the way. Stick and button states last until another event changes
 * them, and the tests build on that by sending each change once.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/window_input.h"

namespace {

using engine::InputDevice;
using engine::Vec2;

app::WindowInput MakeInput() {
    // Points pass through unchanged, since no test here reads a pointer position.
    return app::WindowInput([](Vec2 p) { return p; }, [] { return Vec2(540, 960); });
}

SDL_Event Axis(Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

SDL_Event Button(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.button = button;
    return e;
}

SDL_Event Key(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    return e;
}

TEST(WindowPad, TheLeftStickIsTheDirectionWithUpForward) {
    app::WindowInput window = MakeInput();
    engine::Input input;
    window.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767), input);
    // The axis range is lopsided, -32768 to 32767, yet both ends have to give a full 1.
    window.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768), input);  // pushed away from the player
    input.BeginFrame();
    EXPECT_EQ(input.activeDevice(), InputDevice::Gamepad);
    EXPECT_EQ(input.direction(), Vec2(1, 1));
    // The right stick is not the direction.
    window.Handle(Axis(SDL_CONTROLLER_AXIS_RIGHTX, -32768), input);
    input.BeginFrame();
    EXPECT_EQ(input.direction(), Vec2(1, 1));
}

TEST(WindowPad, AHeldDPadButtonWinsOverTheStickUntilReleased) {
    app::WindowInput window = MakeInput();
    engine::Input input;
    // 16384 / 32767 is a little over 0.5, which is why the later check allows 0.001.
    window.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTX, 16384), input);
    window.Handle(Button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN), input);
    input.BeginFrame();
    EXPECT_EQ(input.direction(), Vec2(0, -1));
    // No new axis event follows, so the stick's value must have been remembered while the button
    // overrode it.
    window.Handle(Button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_DOWN), input);
    input.BeginFrame();
    EXPECT_NEAR(input.direction().x, 0.5f, 1e-3f);
    EXPECT_EQ(input.direction().y, 0.0f);
}

TEST(WindowPad, ArrowKeysTakeOverFromThePad) {
    app::WindowInput window = MakeInput();
    engine::Input input;
    window.Handle(Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768), input);
    input.BeginFrame();
    // The stick is still held fully left, so a direction of exactly (0, 1) shows that the pad's x
    // is not mixed in.
    window.Handle(Key(SDL_KEYDOWN, SDLK_UP), input);
    input.BeginFrame();
    EXPECT_EQ(input.activeDevice(), InputDevice::Keyboard);
    EXPECT_EQ(input.direction(), Vec2(0, 1));
}

}  // namespace

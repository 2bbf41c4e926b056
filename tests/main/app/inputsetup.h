// Set-up shared by the input and control-mapping tests: the default bindings
// and device settings of the configuration, and a fresh input state with
// both input devices open.
#pragma once
#include <cstring>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/input.h"
#include "main/app/window.h"
#include "main/app/winmain.h"
#include "main/frontend/savegame.h"
#include "platform/dinput.h"
#include "platform/testing.h"

inline void use_default_input_config() {
    ConfigRecord& c = config;
    c = ConfigRecord{};
    c.KeyLeft = 105, c.KeyRight = 106, c.KeyUp = 103, c.KeyDown = 108;
    c.KeyJump = 56, c.KeySide = 45, c.KeyFire = 29, c.KeySniper = 57;
    c.KeyTurbo = 42, c.KeySturbo = 58, c.KeyLookUp = 30, c.KeyLookDown = 44;
    c.KeyZoomIn = 30, c.KeyZoomOut = 44;
    for (int i = 0; i < 10; i++) c.KeyNumber[i] = 2 + i;
    c.KeyItemNext = 27, c.KeyItemPrev = 26, c.KeyItemUse = 28, c.KeySideL = 51, c.KeySideR = 52;
    strcpy(c.JoyWAxesMap, "AB");
    c.JoyWButtMapA = 260, c.JoyWButtMapB = 1, c.JoyWButtMapC = 2, c.JoyWButtMapD = 512;
    c.JoyDButtMapA = 260, c.JoyDButtMapB = 1, c.JoyDButtMapC = 2, c.JoyDButtMapD = 512;
    strcpy(c.MouseWAxesMap, "ABG");
    c.MouseWButtMapA = 1, c.MouseWButtMapB = 4, c.MouseWButtMapC = 2, c.MouseWButtMapD = 0;
    c.MouseWXScale = 16, c.MouseWYScale = 16, c.MouseWZScale = 50;
    c.MouseOn = 1;
}

// Input as at start-up, on the virtual clock, with no joystick attached.
inline void start_input_for_test(bool open_devices = true) {
    testing_set_clock(50000);
    testing_reset_dinput();
    testing_joystick_none();
    release_dinput();
    demo_playing = demo_recording = 0;
    game_state.demo_advance = 0;
    windowed_mode = 0;
    window_mouse = WindowMouse{};
    use_default_input_config();
    input = InputState{};
    debug_key_latch = 0;
    joy_caps_pending = 1;
    release_input();
    init_input();
    if (open_devices) init_dinput(nullptr, nullptr);
}

inline void stop_input_for_test() {
    savegame_end_demo();
    release_dinput();
    testing_reset_dinput();
    testing_joystick_use_host();
}

inline bool mask_has(const uint32_t* mask, int code) { return (mask[code >> 5] >> (code & 31)) & 1; }

// The blinking "PAUSED" sign while the game is paused.
#pragma once
#include <cstdint>

constexpr int32_t PAUSE_BLINK_SHOWN = 30;   // turns the sign shows
constexpr int32_t PAUSE_BLINK_PERIOD = 45;  // turns of one blink

struct PauseSign {
    const char* text;  // looked up on first use after each pause_remove
    int width;         // in the big font
    int32_t counter;   // blink turns 0..44; never reset
    int shown;
};
extern PauseSign pause_sign;

// One pass while paused: the sign, then the frame wait.
void pause_update();
// Removes the sign when the pause ends.
void pause_remove();
void pause_draw_box();

// The frame-rate governor and the game clock.
#pragma once
#include <cstddef>
#include <cstdint>

// A paced 34 ms step for menus and fades, whatever the frame hold is set to.
void wait_one_frame();

// The frame timing record: ticks of 1/120 s, turns of 4 ticks (1/30 s), and
// the smoothed factors for motion that is scaled rather than stepped.
#pragma pack(push, 1)
struct FrameTimer {
    float factor;               // ticks of the last frame / 4
    int32_t turns;              // game turns to simulate, 1..4
    int32_t ticks;              // measured or recorded for the last frame
    float smoothed_factor;      // old x 0.75 + factor x 0.25; 4.0 when clamped
    float seconds;              // smoothed factor / 30
    int32_t remainder;          // ticks 0..3 carried to the next frame
};
#pragma pack(pop)

static_assert(sizeof(FrameTimer) == 24);
static_assert(offsetof(FrameTimer, turns) == 4);
static_assert(offsetof(FrameTimer, ticks) == 8);
static_assert(offsetof(FrameTimer, smoothed_factor) == 12);
static_assert(offsetof(FrameTimer, seconds) == 16);
static_assert(offsetof(FrameTimer, remainder) == 20);

// The game's frame timer: its turns drive every per-frame motion.
extern FrameTimer game_timer;

// 1 normally; 0 on a frame whose drawing demo playback skips (read by the
// frame functions and the drawing code).
extern int draw_this_frame;

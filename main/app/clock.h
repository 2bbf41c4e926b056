// The frame-rate governor and the game clock.
#pragma once
#include <cstddef>
#include <cstdint>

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

// ---- the frame-rate governor ----

constexpr uint32_t FRAME_HOLD_MS = 34;       // no frame starts sooner after the last
constexpr uint32_t FRAME_HOLD_LIMIT_MS = 2000;  // a deadline further ahead is dropped
constexpr int32_t TICKS_PER_SECOND = 120;
constexpr int32_t TICKS_PER_TURN = 4;
constexpr int32_t MAX_TURNS = 4;
constexpr int32_t PLAYBACK_MAX_SKIPS = 4;    // frames in a row without drawing
constexpr int32_t PLAYBACK_MAX_LAG = 50;     // ticks behind that skipping may make up

// The game's timer: its turns go into game_clock and drive every per-frame
// motion. playback_timer measures real time while a demo plays.
extern FrameTimer game_timer;
extern FrameTimer playback_timer;
// Millisecond time of the last whole tick counted; 0 = not started.
extern uint32_t frame_last_time;
extern uint32_t frame_deadline;
// Recorded and real tick sums since the demo started (the demo start clears
// them), and the frames in a row whose drawing was skipped.
extern int64_t playback_game_ticks, playback_real_ticks;
extern int32_t playback_skips;
// 1 normally; 0 on a frame whose drawing demo playback skips.
extern int32_t draw_this_frame;

// A RATE packet's unsigned tick count as the timer's int: a count past the
// int's range is held at its top (still a frame of 4 turns), never read as a
// negative length that would run every scaled motion backwards.
inline int32_t recorded_rate_ticks(uint32_t ticks) {
    return ticks > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(ticks);
}

uint32_t get_time_ms();
void reset_frame_timer(FrameTimer* timer);
// The 34 ms hold and the tick measurement.
void wait_frame(FrameTimer* timer);
void update_frame_rate(FrameTimer* timer);
// The per-frame wait of every frame function and of the pause screen.
void sync_frame();
// A paced 34 ms step for menus and fades, whatever the frame hold is set to.
void wait_one_frame();

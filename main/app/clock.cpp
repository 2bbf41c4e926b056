// The frame-rate governor: holds each frame to at least 34 ms, counts the
// ticks of 1/120 s that passed and turns them into game turns; during demo
// playback the ticks come from the recording.
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/winmain.h"
#include "main/frontend/savegame.h"
#include "platform/win32.h"

FrameTimer game_timer;
FrameTimer playback_timer;
uint32_t frame_last_time;
uint32_t frame_deadline;
int64_t playback_game_ticks, playback_real_ticks;
int32_t playback_skips;
int32_t draw_this_frame = 1;

uint32_t get_time_ms() { return timeGetTime(); }

void reset_frame_timer(FrameTimer* t) {
    t->factor = 1.0f;
    t->turns = 1;
    t->ticks = TICKS_PER_TURN;
    t->smoothed_factor = 1.0f;
    t->seconds = 1.0f / 30.0f;
    t->remainder = 0;
}

void update_frame_rate(FrameTimer* t) {
    t->factor = float(t->ticks) * 0.25f;
    t->smoothed_factor = t->smoothed_factor * 0.75f + t->factor * 0.25f;
    t->seconds = t->smoothed_factor * (1.0f / 30.0f);
    // Recorded ticks come from a file: sum wide so a wild value cannot overflow.
    int64_t sum = int64_t(t->remainder) + t->ticks;
    int64_t turns = sum >> 2;
    t->remainder = int32_t(sum & 3);
    if (turns < 1) {
        t->turns = 1;
        t->remainder = 0;
    } else if (t->smoothed_factor > 4.0f || turns > MAX_TURNS) {
        t->turns = MAX_TURNS;
        t->smoothed_factor = 4.0f;
        t->seconds = 4.0f * (1.0f / 30.0f);
        t->remainder = 0;
    } else {
        t->turns = int32_t(turns);
    }
}

// Whether now lies before the deadline, read across the 2^32 wrap: a plain
// compare would see a deadline just past the wrap as long gone and never hold
// again until the clock came round.
static bool before_deadline(uint32_t now) { return int32_t(frame_deadline - now) > 0; }

// Waits through the platform until the deadline; a deadline far ahead of the
// clock (it jumped back) is dropped.
static uint32_t hold_until_deadline(uint32_t now) {
    while (before_deadline(now)) {
        if (frame_deadline - now > FRAME_HOLD_LIMIT_MS) {
            frame_deadline = now;
            break;
        }
        platform_wait(frame_deadline - now);
        now = get_time_ms();
    }
    return now;
}

void wait_frame(FrameTimer* t) {
    // With the hold off the virtual clock still moves a frame's worth, so the
    // measured frames never shrink to nothing.
    if (!game_state.frame_wait_enabled) platform_frame_step();
    uint32_t now = get_time_ms();
    if (frame_last_time == 0) {
        reset_frame_timer(t);
        frame_last_time = now;
        frame_deadline = now + FRAME_HOLD_MS;
        return;
    }
    if (now < frame_last_time) frame_last_time = now;  // the clock wrapped or went back
    if (game_state.frame_wait_enabled && draw_this_frame) now = hold_until_deadline(now);
    uint32_t ticks = (now - frame_last_time) * uint32_t(TICKS_PER_SECOND) / 1000u;
    t->ticks = int32_t(ticks);
    update_frame_rate(t);
    // Only whole ticks move the mark; the rest of a tick carries over.
    // Never past now, so the mark cannot come round to 0 ("not started").
    frame_last_time += uint32_t(double(ticks) * 8.3333333);
    frame_deadline = frame_last_time + FRAME_HOLD_MS;
}

// Real time against the recording: skip drawing while playback lags a little,
// give up catching up when it lags too much.
static void pace_playback(int32_t recorded_ticks) {
    playback_game_ticks += recorded_ticks;
    playback_real_ticks += playback_timer.ticks;
    if (playback_game_ticks >= playback_real_ticks) {
        playback_skips = 0;
    } else if (playback_skips < PLAYBACK_MAX_SKIPS && playback_real_ticks - playback_game_ticks <= PLAYBACK_MAX_LAG) {
        draw_this_frame = 0;
        playback_skips++;
    } else {
        playback_skips = 0;
        playback_real_ticks = playback_game_ticks;
    }
}

void sync_frame() {
    if (!demo_playing) {
        draw_this_frame = 1;
        wait_frame(&game_timer);
        if (demo_recording) {
            uint32_t ticks = uint32_t(game_timer.ticks);
            savegame_write_packet(TAG_RATE, &ticks);
        }
        return;
    }
    // The hold still sees the last frame's draw flag: no hold after a skip.
    wait_frame(&playback_timer);
    draw_this_frame = 1;
    uint32_t rate;
    if (!savegame_read_packet(TAG_RATE, &rate)) {
        log_debug_error("FATAL - cannot find framerate");
        game_timer = playback_timer;
        return;
    }
    int32_t recorded = recorded_rate_ticks(rate);
    game_timer.ticks = recorded;
    update_frame_rate(&game_timer);
    pace_playback(recorded);
}

void wait_one_frame() {
    int saved_wait = game_state.frame_wait_enabled;
    int32_t saved_draw = draw_this_frame;
    game_state.frame_wait_enabled = 1;
    draw_this_frame = 1;
    wait_frame(&game_timer);
    game_state.frame_wait_enabled = saved_wait;
    draw_this_frame = saved_draw;
}

// The millisecond clock. The real clock follows the machine's monotonic time;
// the virtual clock (ZEF_CLOCK=virtual) moves only when the program waits, so
// a run is reproducible and never spends real time in a wait loop.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>
#include "platform/testing.h"
#include "platform/win32.h"

enum ClockMode { CLOCK_UNSET, CLOCK_REAL, CLOCK_VIRTUAL };

static ClockMode clock_mode = CLOCK_UNSET;
static uint32_t virtual_now;   // may pass through 0; timeGetTime hides it
static uint32_t real_offset;   // added to the monotonic milliseconds

static uint32_t monotonic_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

// ZEF_CLOCK_START lets a whole-program run begin at a chosen value (for
// instance just before the 32-bit wrap).
static bool clock_start_from_env(uint32_t* start) {
    const char* s = getenv("ZEF_CLOCK_START");
    if (!s || !*s) return false;
    char* end = nullptr;
    unsigned long long v = strtoull(s, &end, 0);
    if (*end || v > 0xFFFFFFFFull) return false;
    *start = uint32_t(v);
    return true;
}

static void clock_init() {
    if (clock_mode != CLOCK_UNSET) return;
    const char* mode = getenv("ZEF_CLOCK");
    uint32_t start = 0;
    bool has_start = clock_start_from_env(&start);
    if (mode && strcmp(mode, "virtual") == 0) {
        clock_mode = CLOCK_VIRTUAL;
        virtual_now = has_start ? start : 1000;
    } else {
        clock_mode = CLOCK_REAL;
        real_offset = has_start ? start - monotonic_ms() : 0;
    }
}

uint32_t timeGetTime() {
    clock_init();
    uint32_t now = clock_mode == CLOCK_VIRTUAL ? virtual_now : monotonic_ms() + real_offset;
    return now ? now : 1;   // 0 means "not started" to the game
}

static void real_sleep(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void platform_wait(uint32_t ms) {
    clock_init();
    if (clock_mode == CLOCK_VIRTUAL)
        virtual_now += ms ? ms : 1;   // a wait of 0 still moves, so no loop spins
    else
        real_sleep(ms);
}

// Tests may script the frame steps: a list used in turn, round and round.
static const uint32_t* frame_steps;
static int frame_step_count, frame_step_next;

void platform_frame_step() {
    clock_init();
    if (clock_mode != CLOCK_VIRTUAL) return;
    if (frame_step_count > 0) {
        virtual_now += frame_steps[frame_step_next];
        frame_step_next = (frame_step_next + 1) % frame_step_count;
    } else {
        virtual_now += VIRTUAL_FRAME_STEP_MS;
    }
}

int64_t win_time() {
    clock_init();
    if (clock_mode != CLOCK_VIRTUAL) return int64_t(time(nullptr));
    constexpr int64_t VIRTUAL_EPOCH = 915148800;  // 1 January 1999
    return VIRTUAL_EPOCH + virtual_now / 1000;
}

bool platform_clock_is_virtual() {
    clock_init();
    return clock_mode == CLOCK_VIRTUAL;
}

// ---- test control ----

void testing_set_clock(uint32_t ms) {
    clock_mode = CLOCK_VIRTUAL;
    virtual_now = ms ? ms : 1;
}

void testing_advance_clock(uint32_t ms) {
    clock_init();
    if (clock_mode == CLOCK_VIRTUAL)
        virtual_now += ms;
    else
        real_offset += ms;
}

bool testing_clock_is_virtual() { return platform_clock_is_virtual(); }

void testing_set_frame_steps(const uint32_t* steps, int count) {
    frame_steps = steps;
    frame_step_count = steps ? count : 0;
    frame_step_next = 0;
}

void testing_use_real_clock(uint32_t ms) {
    clock_mode = CLOCK_REAL;
    real_offset = ms - monotonic_ms();
}

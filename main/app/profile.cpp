// The frame profiler.
#include "main/app/profile.h"

#include <cstring>

#include "main/app/cpu.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "platform/cpuid.h"

// Draws the cycles counted in named slots as one stacked bar. Slots are claimed through
// add_profile_timer, and draw_profile_bars scales them against the cycles since its previous call.
// It then empties the slot mask, so timers must be claimed again for the next bar.
Profiler profiler;
uint32_t* profile_current_counter;

namespace {

// Columns x1 .. x2 - 1 of rows y .. y + 7, kept inside the view (fill_rect
// does not clip). Through fill_rect the hardware programs draw it on their
// screen too.
void fill_bar(int x1, int x2, int y, int colour) {
    int top = y, bottom = y + PROFILE_BAR_HEIGHT - 1;
    if (x1 < 0) x1 = 0;
    if (x2 > VIEW_WIDTH) x2 = VIEW_WIDTH;
    if (top < 0) top = 0;
    if (bottom > VIEW_HEIGHT - 1) bottom = VIEW_HEIGHT - 1;
    if (x1 >= x2 || top > bottom) return;
    fill_rect(colour, x1, top, x2 - 1, bottom);
}

void draw_bars(int x, int y, uint32_t total) {
    // 64 bits: cycles times 512 overflow 32 bits within a frame at today's
    // clock rates.
    uint64_t sum = 0;
    int prev_end = 0, pen = x;
    for (int i = 0; i < PROFILE_SLOTS; i++) {
        if (!(profiler.slot_mask & (1u << i))) continue;
        sum += profiler.counters[i];
        // Ends come from the running sum, so rounding does not pile up: at 512 wide, counts of 250
        // and 500 in a total of 1000 end at 128 and 384.
        uint64_t share = sum * PROFILE_BAR_WIDTH / total;
        int end = share > PROFILE_BAR_WIDTH ? PROFILE_BAR_WIDTH : int(share);
        if (end < prev_end) end = prev_end;
        draw_f8_text(i + 1, pen, y + PROFILE_BAR_HEIGHT, profiler.names[i]);
        fill_bar(x + prev_end, x + end, y, i + 1);
        pen += end - prev_end;
        prev_end = end;
    }
    fill_bar(x + prev_end, x + PROFILE_BAR_WIDTH, y, 0);
}

}  // namespace

uint32_t read_cycle_counter() {
    int32_t family = game_state.cpu_id & ~CPU_FEATURE_MASK;
    // For other families the stamp stays 0, which keeps draw_profile_bars from drawing.
    if (family < 5 || family > 15) return 0;
    return uint32_t(cpu_read_tsc());
}

uint32_t* add_profile_timer(const char* name) {
    for (int i = 0; i < PROFILE_SLOTS; i++) {
        if (profiler.slot_mask & (1u << i)) continue;
        profiler.slot_mask |= 1u << i;
        profiler.counters[i] = 0;
        strncpy(profiler.names[i], name ? name : "", PROFILE_NAME_SIZE - 1);
        profiler.names[i][PROFILE_NAME_SIZE - 1] = 0;
        return &profiler.counters[i];
    }
    // With every slot taken the caller shares slot 0, whose count is kept, so the result is never
    // null.
    strcpy(profiler.names[0], "VOID");
    return &profiler.counters[0];
}

void draw_profile_bars(int show, int x, int y) {
    if (profiler.last_stamp && show) {
        // Unsigned subtraction survives one wrap of the counter: 0x10 - 0xFFFFFFF0 gives 0x20.
        uint32_t total = read_cycle_counter() - profiler.last_stamp;
        if (total) draw_bars(x, y, total);
    }
    // Stamped after drawing, so the bars' own cost stays out of the next total.
    profiler.last_stamp = read_cycle_counter();
    profiler.slot_mask = 0;
}

void profile_start() {}
void profile_stop() {}

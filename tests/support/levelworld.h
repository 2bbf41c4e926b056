// What every level-play test world starts from: the memory block, the view
// buffer, empty level memory, the generator seeded, frames of one turn
// drawn.
#pragma once
#include "main/app/clock.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"

// Frames of that many turns (30 turns a second).
inline void set_frame_turns(int turns) {
    const float f = float(turns);
    game_timer = FrameTimer{f, turns, 4 * turns, f, f / 30.0f, 0};
}

inline void start_level_world() {
    if (!memblock.base) {
        memblock.units = 2048;
        init_memblock();
    }
    if (!ViewBuffer) alloc_view_buffer();
    clear_level_mem();
    zef_srand(1);
    set_frame_turns(1);
    draw_this_frame = 1;
}

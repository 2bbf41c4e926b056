// The frame profiler: named slots whose cycle counts a level frame adds up,
// drawn as one stacked bar of at most 512 pixels.
#pragma once
#include <cstdint>

constexpr int PROFILE_SLOTS = 32;
constexpr int PROFILE_NAME_SIZE = 16;   // names of at most 15 characters
constexpr int PROFILE_BAR_WIDTH = 512;
constexpr int PROFILE_BAR_HEIGHT = 8;

struct Profiler {
    uint32_t slot_mask;                          // bit i: slot i registered this frame
    char names[PROFILE_SLOTS][PROFILE_NAME_SIZE];
    uint32_t counters[PROFILE_SLOTS];            // cycles booked to each slot
    uint32_t last_stamp;                         // counter at the last drawing; 0 never
};
extern Profiler profiler;

// The slot counter that draw_triangle adds the cycles of every triangle to
// (the level frame points it at a slot it registered); none: not counted.
extern uint32_t* profile_current_counter;

// The low 32 bits of the time-stamp counter on an Intel processor of family 5
// or later; 0 on every other.
uint32_t read_cycle_counter();
// The counter of the lowest free slot, cleared and named; with every slot
// taken, slot 0 (renamed "VOID").
uint32_t* add_profile_timer(const char* name);
// With show set and a stamp taken before: each registered slot's name and
// its share of the cycles since the last call, from x on rows y .. y + 7.
// Always takes a new stamp and frees every slot.
void draw_profile_bars(int show, int x, int y);
void profile_start();
void profile_stop();

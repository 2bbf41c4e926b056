// The save screen, menu screen 8.
#pragma once
#include <cstdint>
#include "main/frontend/savegame.h"

constexpr int OPTSAVE_NAME_MAX = 8;

struct OptSaveState {
    char name[OPTSAVE_NAME_MAX + 1];  // kept between openings
    int cursor;                       // 0..length
    int entering;                     // 0 the yes/no question, 1 the name
    int answer;                       // 0 yes, 1 no
    int level_start;                  // the offer after a level
    int fade_in_pending, faded_in;
    int previous_screen;
    Thumbnail thumbnail;              // taken on opening
};
extern OptSaveState optsave;

// Flag 0 from the F2 hot key (plain level play only), 1 as the save offer
// after a level; non-zero when the screen opened.
int optsave_enter(int level_start);
void optsave_update();
void optsave_leave();
// Writes the save of that name; a failure shows "SV_FAIL" and the screen
// stays open.
bool optsave_write(const char* name);

// Level staging and the loading screen. This form copies nothing (it only
// sets the level index) and draws no loading screen: it keeps the progress.
#include "main/level/newgame.h"

#include "main/app/winmain.h"

LoadingScreen loading_screen;
int32_t loading_steps_shown[32];
int loading_step_count;

void stage_level_files(int level_index) { game_state.level_index = level_index; }

void set_loading_step(int step, int count) {
    loading_screen.step = step;
    loading_screen.step_count = count;
    loading_screen.sub_done = 0;
    if (step == 0) loading_step_count = 0;
    if (loading_step_count < 32) loading_steps_shown[loading_step_count++] = step;
}

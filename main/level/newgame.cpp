// Level staging, the loading screen and the new game. This form copies
// nothing (it only sets the level index) and draws no loading screen: it
// keeps the progress. The new game resets the player and opens the briefing.
#include "main/level/newgame.h"

#include <cstring>

#include "main/app/winmain.h"
#include "main/frontend/intermission.h"
#include "main/level/pickups.h"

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

void reset_game_state() {
    game_state.level_index = 0;
    PlayerStats* stats = player_stats_record();
    memset(static_cast<void*>(stats), 0, sizeof *stats);
    stats->health = 100;
}

void start_new_game(int) {
    reset_game_state();
    intermission_enter(1);
}

// New game, game reset, the level time limit, level staging and the loading
// screen.
#pragma once
#include <cstdint>

// Sets level_index and stages that level's files by the install mode.
void stage_level_files(int level_index);

// The loading screen shared by the staging and the level load.
struct LoadingScreen {
    int32_t active;
    int32_t step;
    int32_t step_count;
    int32_t sub_done;
    int32_t sub_total;
    const char* text_key;
    int32_t picture_width, picture_height;
    uint8_t* picture;  // null while staging
};
extern LoadingScreen loading_screen;

// Progress: steps done of count; the sub-progress starts again at 0.
void set_loading_step(int step, int count);
// What this form keeps of the steps shown since the screen was last
// cleared: each step in order.
extern int32_t loading_steps_shown[32];
extern int loading_step_count;
// A new game's state: level 0, the player record cleared with health 100.
void reset_game_state();
// From the main menu: the state reset, then the first briefing.
void start_new_game(int flag);

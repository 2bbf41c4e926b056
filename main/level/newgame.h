// New game, game reset, the level time limit, level staging and the loading
// screen.
#pragma once
#include <cstdint>

// The one seed the random generator is reset to at a new game, at level
// entry and by the save code.
constexpr uint32_t GAME_RANDOM_SEED = 19980601;

constexpr float LEVEL_TIMER_RESET = 1000.0f;

// Game reset, staging of the level's files, then the intermission's briefing.
void start_new_game(int level_index);
// The random seed, the three LevelTimers (1000), draw_this_frame,
// level_index 0, the Camera (zoom 2.4) and PlayerStats (health 100).
void reset_game_state();
// Sets level_index and stages that level's files by the install mode, with
// the loading screen's progress.
void stage_level_files(int level_index);
// The level's time limit, once a frame; its end shakes the screen, posts
// "OOT_L%d" or "OOT_L%dA" and sets bit 30 or 29 of the script flag word.
void update_level_countdown();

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

// Progress: steps done of count; the sub-progress starts again at 0. Both
// draw the screen while it is active.
void set_loading_step(int step, int count);
void set_loading_substep(int done, int total);
void draw_loading_screen();

// Game mode 6. This form is done at once and keeps level_index, so the road
// of a game goes on to the next level.
#include "main/frontend/intermission.h"

#include "main/app/winmain.h"

void intermission_enter(int) { game_state.game_mode = MODE_INTERMISSION; }
int intermission_update() { return 1; }
void intermission_leave() {}

// The statistics of enemies met come with the intermission's screens.
void count_enemy_met(Alien*) {}

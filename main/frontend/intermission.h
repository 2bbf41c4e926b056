// Game mode 6: the intermission between levels and before the first.
#pragma once

// Flag 0 after a level, 1 for a new game, a loaded save or a demo.
void intermission_enter(int flag);
// Non-zero when the intermission is done; the next level is then level_index.
int intermission_update();
void intermission_leave();

struct Alien;
// Adds one to the level statistics of enemies met when the alien's type is counted.
void count_enemy_met(Alien* alien);

// Game mode 1: the title fire, a fire effect on the lower part of the view.
#pragma once
#include <cstdint>

constexpr int INTRO_FIRST_ROW = 300;  // the rows that burn: 300..358
constexpr int INTRO_SEED_ROW = 359;

// The fire's intensity, 600 x 360 bytes; null while the mode is not running.
extern uint8_t* intro_fire;

// Enters game mode 1 with a fresh buffer and a seeded bottom row.
void intro_start();
// One pass of the fire.
void intro_update();
// Frees the fire buffer; every teardown of game mode 1 calls it.
void intro_free();

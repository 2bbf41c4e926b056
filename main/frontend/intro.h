// Game mode 1: the title fire.
#pragma once

// One pass of the fire.
void intro_update();
// Frees the fire buffer; every teardown of game mode 1 calls it.
void intro_free();

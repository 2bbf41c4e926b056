// The sound screen. This form returns to the options menu on its first pass.
#include "main/frontend/optsound.h"

#include "main/app/winmain.h"

void optsound_enter() { game_state.menu_screen = MENU_SOUND; }

void optsound_update() { game_state.menu_screen = MENU_OPTIONS; }

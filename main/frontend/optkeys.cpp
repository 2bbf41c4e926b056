// The keys screen. This form returns to the options menu on its first pass.
#include "main/frontend/optkeys.h"

#include "main/app/winmain.h"

void optkeys_enter() { game_state.menu_screen = MENU_KEYS; }

void optkeys_update() { game_state.menu_screen = MENU_OPTIONS; }

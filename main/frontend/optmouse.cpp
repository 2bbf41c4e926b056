// The mouse screen. This form returns to the options menu on its first pass.
#include "main/frontend/optmouse.h"

#include "main/app/winmain.h"

void optmouse_enter() { game_state.menu_screen = MENU_MOUSE; }

void optmouse_update() { game_state.menu_screen = MENU_OPTIONS; }

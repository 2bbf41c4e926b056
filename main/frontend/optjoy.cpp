// The joystick screen. This form returns to the options menu on its first pass.
#include "main/frontend/optjoy.h"

#include "main/app/winmain.h"

void optjoy_enter() { game_state.menu_screen = MENU_JOYSTICK; }

void optjoy_update() { game_state.menu_screen = MENU_OPTIONS; }

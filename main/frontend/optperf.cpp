// The performance screen. This form returns to the options menu on its first pass.
#include "main/frontend/optperf.h"

#include "main/app/winmain.h"

void optperf_enter() { game_state.menu_screen = MENU_PERFORMANCE; }

void optperf_update() { game_state.menu_screen = MENU_OPTIONS; }

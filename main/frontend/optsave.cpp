// The save screen. This form writes nothing: it closes on its first pass.
#include "main/frontend/optsave.h"

#include "main/app/winmain.h"

void optsave_enter(int flag) {
    if (flag == 0 && game_state.game_mode != MODE_LEVEL) return;
    game_state.menu_screen = MENU_SAVE;
}

void optsave_update() { game_state.menu_screen = MENU_NONE; }

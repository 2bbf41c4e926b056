// The options menu. This form has no rows: it closes on its first pass.
#include "main/frontend/optmenu.h"

#include "main/app/sound.h"
#include "main/app/winmain.h"

void optmenu_enter() {
    if (game_state.game_mode != MODE_FRONT_END) SOUND_PauseAll();
    game_state.menu_screen = MENU_OPTIONS;
}

void optmenu_update() {
    game_state.menu_screen = MENU_NONE;
    if (game_state.game_mode != MODE_FRONT_END) SOUND_ResumeAll();
}

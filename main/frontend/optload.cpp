// The load screen. This form lists no saves: it closes on its first pass.
#include "main/frontend/optload.h"

#include "main/app/sound.h"
#include "main/app/winmain.h"

void optload_enter() {
    if (game_state.game_mode != MODE_FRONT_END) SOUND_PauseAll();
    game_state.menu_screen = MENU_LOAD;
}

void optload_update() {
    game_state.menu_screen = MENU_NONE;
    if (game_state.game_mode != MODE_FRONT_END) SOUND_ResumeAll();
}

// The load screen. This form lists no saves: it closes on its first pass,
// back to the front end when the front end opened it.
#include "main/frontend/optload.h"

#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/frontend/options.h"

void optload_enter() {
    if (game_state.game_mode != MODE_FRONT_END) SOUND_PauseAll();
    game_state.menu_screen = MENU_LOAD;
}

void optload_update() {
    game_state.menu_screen = MENU_NONE;
    if (game_state.game_mode == MODE_FRONT_END)
        options_enter(0);
    else
        SOUND_ResumeAll();
}

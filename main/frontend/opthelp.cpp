// The help screen. This form shows no page: it closes on its first pass and
// gives the screen back to whichever screen (or none) opened it.
#include "main/frontend/opthelp.h"

#include <cstdint>

#include "main/app/sound.h"
#include "main/app/winmain.h"

namespace {

uint8_t previous_screen;

}  // namespace

void opthelp_enter() {
    if (game_state.game_mode != MODE_FRONT_END && game_state.menu_screen == MENU_NONE) SOUND_PauseAll();
    previous_screen = game_state.menu_screen;
    game_state.menu_screen = MENU_HELP;
}

void opthelp_update() {
    game_state.menu_screen = previous_screen;
    if (game_state.game_mode != MODE_FRONT_END && previous_screen == MENU_NONE) SOUND_ResumeAll();
}

// The quit dialog. This form asks nothing: its first pass answers "quit",
// which ends the program on the front end and returns to the front end from
// a game.
#include "main/frontend/abortcon.h"

#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "main/frontend/intermission.h"
#include "main/frontend/intro.h"
#include "main/frontend/options.h"
#include "main/level/fall_3d.h"
#include "main/level/finish.h"
#include "main/level/stream.h"
#include "main/level/traverse.h"

namespace {

void tear_down_running_mode() {
    switch (game_state.game_mode) {
    case MODE_TITLE_FIRE: intro_free(); break;
    case MODE_FALL: end_fall(); break;
    case MODE_LEVEL: leave_level(); break;
    case MODE_STREAM: end_stream(); break;
    case MODE_FINALE: end_finish(); break;
    case MODE_INTERMISSION: intermission_leave(); break;
    default: break;
    }
}

}  // namespace

void abortcon_enter() {
    game_state.menu_screen = MENU_QUIT;
    SOUND_PauseAll();
}

void abortcon_update() {
    SOUND_StopAll();
    game_state.menu_screen = MENU_NONE;
    if (game_state.game_mode == MODE_FRONT_END) {
        game_state.quit_requested = 1;
        return;
    }
    tear_down_running_mode();
    options_enter(0);
}

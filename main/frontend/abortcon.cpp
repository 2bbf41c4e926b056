// The quit dialog.
#include "main/frontend/abortcon.h"

#include <cstdint>

#include "main/app/clock.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memheap.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/frontend/options.h"
#include "main/level/leveldraw.h"
#include "main/render/stereo.h"

// Asks whether to quit or continue, over a paused game or the front end. abortcon_enter pauses the
// sound and saves the whole palette; abortcon_update then reads input first and draws only when no
// choice has closed the dialog. Both ways out clear menu_screen and free the saved palette, but
// only resuming applies it. abortcon_selection, 0 or 1, links the input handling to the
// highlighted row.
int abortcon_selection;

namespace {

constexpr int LINE_ZERO_Y = 175;
constexpr int MOUSE_FIRST = 149;
constexpr int ROW_QUIT = 0, ROW_CONTINUE = 1;

uint8_t* saved_palette;  // "sl"

void draw_lines() {
    clear_view();
    abortcon_draw_line(-1, "ABORT1");
    abortcon_draw_line(ROW_QUIT, "ABORT2");
    abortcon_draw_line(ROW_CONTINUE, "ABORT3");
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
}

void draw_dialog() {
    if (game_state.stereo_view) {
        for (int eye = -1; eye <= 1; eye += 2) {
            set_eye_shift(eye);
            draw_lines();
        }
        // Back to no shift, so that later drawing is not offset for the last eye.
        set_eye_shift(0);
    } else {
        draw_lines();
    }
    present_view();
    wait_one_frame();
}

}  // namespace

void abortcon_draw_line(int n, const char* key) {
    // The title's n of -1 puts it one row height above 175; quit is at 175 itself.
    int y = n * MENU_ROW_HEIGHT + LINE_ZERO_Y;
    if (n < 0)
        draw_big_text_centred(0, y, find_fti_entry(key));
    else
        menu_draw_row(n == abortcon_selection, y, find_fti_entry(key));
}

void abortcon_enter() {
    abortcon_selection = ROW_QUIT;
    game_state.menu_screen = MENU_QUIT;
    SOUND_PauseAll();
    poll_input();  // the key that opened the dialog must not act in it
    clear_screen();
    // 256 entries of 3 bytes; a block still held from an earlier entry is reused.
    if (!saved_palette) saved_palette = static_cast<uint8_t*>(MemAllocFatal(768, "sl", __FILE__, __LINE__));
    get_palette(saved_palette);
    set_palette(0, 64, game_palette);
}

void abortcon_update() {
    // With two rows, up and down both just flip the choice, so it wraps at either end.
    if (menu_key_up()) abortcon_selection = !abortcon_selection;
    if (menu_key_down()) abortcon_selection = !abortcon_selection;
    int row = menu_mouse_row(MOUSE_FIRST, MENU_ROW_HEIGHT);
    // A pointer off both rows leaves the keyboard's choice standing.
    if (row == ROW_QUIT || row == ROW_CONTINUE) abortcon_selection = row;
    if (menu_select_pressed()) {
        if (abortcon_selection == ROW_QUIT)
            abortcon_quit();
        else
            abortcon_resume();
        return;
    }
    if (input.fixed.new_yes) {
        abortcon_quit();
        return;
    }
    if (input.fixed.new_n || input.fixed.new_esc) {
        abortcon_resume();
        return;
    }
    draw_dialog();
}

void abortcon_restore_palette(int apply) {
    if (saved_palette && apply) set_palette(0, 256, saved_palette);
    MemFree(saved_palette, __FILE__, __LINE__);
    // Null makes the next abortcon_enter allocate a new block.
    saved_palette = nullptr;
}

void abortcon_resume() {
    game_state.menu_screen = MENU_NONE;
    SOUND_ResumeAll();
    abortcon_restore_palette(1);
    if (game_state.game_mode == MODE_FRONT_END) {
        options_leave();
        options_enter(0);
    } else if (game_state.game_mode == MODE_LEVEL) {
        restore_sniper_screen();
    }
}

void abortcon_quit() {
    SOUND_StopAll();
    abortcon_restore_palette(0);
    game_state.menu_screen = MENU_NONE;
    if (game_state.game_mode == MODE_FRONT_END) {
        options_leave();
        game_state.quit_requested = 1;
        return;
    }
    clear_view();
    present_view();
    // Picks what to free by game_mode, so it must run before the front end is entered.
    tear_down_game_mode();
    options_enter(0);
    clear_view();
}

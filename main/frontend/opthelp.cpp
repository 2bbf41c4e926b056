// The help screen.
#include "main/frontend/opthelp.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/level/leveldraw.h"

namespace {

// Shows a page of help text in front of a menu or the running game. Entering remembers the screen
// that was open and pauses the sound if the game was running without a menu; each update draws the
// page until Esc, select or an arrow leaves it. Leaving relies on the screen remembered by the
// last enter.
constexpr int TOP_Y = 31;
constexpr int LINE_FIRST_Y = 60;
constexpr int LINE_PITCH = 16;
constexpr int LEFT_X = 4, RIGHT_X = 150;
constexpr int BOTTOM_Y = 354;

uint8_t previous_screen;

bool in_game() { return game_state.game_mode != MODE_FRONT_END; }

void draw_page() {
    clear_view();
    draw_big_text_centred(0, TOP_Y, find_fti_entry("HELP_TOP"));
    for (int i = 1; i <= HELP_LINES; i++) {
        char key[12];
        snprintf(key, sizeof key, "HELP_%2.2d", i);
        opthelp_draw_line(i - 1, key);
    }
    draw_small_text_centred(0, BOTTOM_Y, find_fti_entry("HELP_BOT"));
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    wait_one_frame();
}

}  // namespace

// For "A", TAB, "B" left becomes "A" and the result points at "B" inside text itself, so it lasts
// only as long as text does. left_size must be at least 1 for the closing zero.
const char* opthelp_split(const char* text, char* left, size_t left_size) {
    const char* tab = strchr(text, '\t');
    size_t n = tab ? size_t(tab - text) : strlen(text);
    if (n >= left_size) n = left_size - 1;
    memcpy(left, text, n);
    left[n] = 0;
    return tab ? tab + 1 : nullptr;
}

void opthelp_draw_line(int n, const char* key) {
    char left[256];
    const char* right = opthelp_split(find_fti_entry(key), left, sizeof left);
    // The last line, n 17, lands at y 332, clear of the bottom text at 354.
    int y = n * LINE_PITCH + LINE_FIRST_Y;
    draw_small_text(0, LEFT_X, y, left);
    if (right) draw_small_text(0, RIGHT_X, y, right);
}

void opthelp_enter() {
    // This test has to come before menu_screen is overwritten below.
    if (in_game() && game_state.menu_screen == MENU_NONE) SOUND_PauseAll();
    previous_screen = game_state.menu_screen;
    game_state.menu_screen = MENU_HELP;
    clear_screen();
}

void opthelp_update() {
    // Every edge is read each pass, so that each keeps its own repeat.
    int up = menu_key_up(), down = menu_key_down(), left = menu_key_left(), right = menu_key_right();
    if (input.fixed.new_esc || menu_select_pressed() || up || down || left || right) {
        opthelp_leave();
        return;
    }
    draw_page();
}

void opthelp_leave() {
    game_state.menu_screen = previous_screen;
    // The same condition as on entry, so sound is resumed only where it was paused.
    if (!in_game() || previous_screen != MENU_NONE) return;
    SOUND_ResumeAll();
    if (game_state.game_mode == MODE_LEVEL) restore_sniper_screen();
}

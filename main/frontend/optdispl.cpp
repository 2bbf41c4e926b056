// The display screen and the brightness hot key.
#include "main/frontend/optdispl.h"

#include <cstdint>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/memheap.h"
#include "main/app/text.h"
#include "main/app/textfmt.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/render/sky.h"
#include "share/loadmats.h"

// Runs the settings screen for brightness and detail over colour ramps. Entering saves the palette
// in force and installs a test palette; each update turns keys and mouse into a selection, lets
// act change the setting, and draws unless the screen was left. Leaving puts the saved palette
// back and frees both buffers. The brightness hot key needs none of this and works on a local copy
// of the palette.
int optdispl_selection;

namespace {

constexpr int ROWS = 3;
constexpr int ROW_BRIGHTNESS = 0, ROW_DETAIL = 1, ROW_QUIT = 2;
constexpr int ROW_FIRST_Y = 31;
constexpr int MOUSE_FIRST = 5;
constexpr int RAMP = 48;
constexpr int BRIGHTNESS_STEPS = 8;

uint8_t* entry_palette;  // "dlut": the palette in force on entry
uint8_t* test_palette;   // "slut"

// The Direct3D programs converted their textures and the background with
// the old brightness: they are made again.
void remake_with_brightness() {
    if (program_kind != PROGRAM_D3D && program_kind != PROGRAM_D3D_BASIC) return;
    unload_textures();
    remake_bg_surfaces();
}

void step_brightness(int step) {
    // Wraps over 0..7: one up from 7 gives 0, one down from 0 gives 7. The new value is stored
    // before the palette and the textures are made again, since neither call is passed it.
    config.Brightness = menu_wrap(config.Brightness, step, BRIGHTNESS_STEPS);
    config.settings_changed = 1;
    set_picture_palette(test_palette);  // the setter adds the brightness
    remake_with_brightness();
}

// true when the screen was left.
bool act(int left, int right, int select) {
    switch (optdispl_selection) {
    case ROW_BRIGHTNESS:
        if (left) step_brightness(-1);
        if (right || select) step_brightness(1);
        return false;
    case ROW_DETAIL:
        if (left || right || select) optdispl_toggle_detail();
        return false;
    default:
        // Left and right do nothing on the quit row.
        if (!select) return false;
        optdispl_leave();
        return true;
    }
}

void draw_screen() {
    clear_view();
    char brightness[160];
    TextArg arg = text_arg_d(config.Brightness);
    format_table_text(brightness, sizeof brightness, find_fti_entry("DSP_BRGT"), &arg, 1);
    menu_draw_row(optdispl_selection == ROW_BRIGHTNESS, ROW_FIRST_Y, brightness);
    menu_draw_row(optdispl_selection == ROW_DETAIL, ROW_FIRST_Y + MENU_ROW_HEIGHT,
                  find_fti_entry(config.ForcePCorrect ? "DSP_DETH" : "DSP_DETL"));
    menu_draw_row(optdispl_selection == ROW_QUIT, ROW_FIRST_Y + 2 * MENU_ROW_HEIGHT, find_fti_entry("DSP_QUIT"));
    optdispl_draw_test_pattern();
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    wait_one_frame();
}

}  // namespace

void optdispl_build_test_palette(const uint8_t* palette, uint8_t* out) {
    memcpy(out, palette, 64 * 3);
    for (int ramp = 0; ramp < 4; ramp++) {
        for (int k = 0; k < RAMP; k++) {
            uint8_t* c = out + 3 * (64 + RAMP * ramp + k);
            // The division by 47 makes the last bar reach full strength: k 0 gives 0, k 24 gives
            // 130 and k 47 gives 255.
            uint8_t v = uint8_t(k * 255 / (RAMP - 1));
            // Ramp 0 sets all three channels; ramps 1 to 3 set only channel ramp - 1.
            for (int ch = 0; ch < 3; ch++) c[ch] = ramp == 0 || ramp == ch + 1 ? v : 0;
        }
    }
}

void optdispl_draw_test_pattern() {
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < RAMP; k++)
            fill_rect(64 + RAMP * r + k, 60 + 10 * k, 200 + 32 * r, 69 + 10 * k, 231 + 32 * r);
}

void optdispl_enter() {
    game_state.menu_screen = MENU_DISPLAY;
    optdispl_selection = ROW_QUIT;
    entry_palette = static_cast<uint8_t*>(MemAllocFatal(768, "dlut", __FILE__, __LINE__));
    test_palette = static_cast<uint8_t*>(MemAllocFatal(768, "slut", __FILE__, __LINE__));
    // The palette in force must be read before the test palette replaces it, or leaving could not
    // restore it.
    get_palette(entry_palette);
    optdispl_build_test_palette(entry_palette, test_palette);
    set_picture_palette(test_palette);
}

void optdispl_update() {
    if (menu_key_up()) optdispl_selection = menu_wrap(optdispl_selection, -1, ROWS);
    if (menu_key_down()) optdispl_selection = menu_wrap(optdispl_selection, 1, ROWS);
    int row = menu_mouse_row(MOUSE_FIRST, MENU_ROW_HEIGHT);
    // The mouse row is -1 when the mouse did nothing, and 3 or more from y 113 down; both leave
    // the selection alone.
    if (row >= 0 && row < ROWS) optdispl_selection = row;
    if (input.fixed.new_esc) {
        optdispl_leave();
        return;
    }
    // All three are read before act, so the arrows' repeat deadlines stay current whichever row is
    // selected.
    int left = menu_key_left(), right = menu_key_right(), select = menu_select_pressed();
    if (act(left, right, select)) return;
    draw_screen();
}

void optdispl_leave() {
    game_state.menu_screen = MENU_OPTIONS;
    // The palette goes back before the release below frees the copy it is read from.
    if (entry_palette) set_palette(0, 256, entry_palette);
    optdispl_release();
}

void optdispl_release() {
    if (entry_palette) MemFree(entry_palette, __FILE__, __LINE__);
    if (test_palette) MemFree(test_palette, __FILE__, __LINE__);
    // Null pointers make a second release do nothing.
    entry_palette = nullptr;
    test_palette = nullptr;
}

void optdispl_toggle_detail() {
    config.ForcePCorrect = !config.ForcePCorrect;
    config.settings_changed = 1;
}

void optdispl_cycle_brightness() {
    uint8_t rgb[768];
    get_palette(rgb);
    config.Brightness = menu_wrap(config.Brightness, 1, BRIGHTNESS_STEPS);
    set_palette(0, 256, rgb);
    remake_with_brightness();
}

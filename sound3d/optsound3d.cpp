// The 3D sound options screen.
#include "sound3d/optsound3d.h"

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "sound3d/w95sound3d.h"

// Runs the 3D sound options screen a frame at a time: run_sound3d_menu moves the selection,
// applies key presses to config, then draws. Changes are written to config at once and flagged in
// settings_changed, while leave_sound3d_menu restarts the sound layer and passes on the factors.
// Leaving returns before the drawing, so the screen is not painted in that frame.
int sound3d_selection;

namespace {

constexpr int ROW_ON = 0, ROW_DOPPLER = 1, ROW_FALLOFF = 2, ROW_QUIT = 3, ROWS = 4;
constexpr int ROW_PITCH = 46, ROW_FIRST_Y = 87, MOUSE_FIRST = 61;
constexpr int BAR_X = 210, BAR_STEP = 14, BAR_COLOUR = 4;
constexpr int BAR_TOP = -12, BAR_BOTTOM = -1;
constexpr int FACTOR_MIN = -10, FACTOR_MAX = 10;

// Every row but Doppler yields the fall-off, so callers must pass one of the two slider rows.
int32_t* factor_of(int row) { return row == ROW_DOPPLER ? &config.S3DDoppler : &config.S3DFallOff; }

void toggle_on() {
    config.S3DOn = config.S3DOn ? 0 : 1;
    config.settings_changed = 1;
}

void step_factor(int row, int step) {
    int32_t* v = factor_of(row);
    // ZEF.CFG may hold any int: the step is taken whole before the clamp.
    const int64_t n = int64_t(*v) + step;
    *v = n < FACTOR_MIN ? FACTOR_MIN : n > FACTOR_MAX ? FACTOR_MAX : int32_t(n);
    // Set even when the clamp leaves the value alone, as a step up from 10 does.
    config.settings_changed = 1;
}

// The sign of the step matters only to the sliders; on the first row left and right both toggle,
// and on Quit neither does anything.
void change(int step) {
    if (sound3d_selection == ROW_ON)
        toggle_on();
    else if (sound3d_selection == ROW_DOPPLER || sound3d_selection == ROW_FALLOFF)
        step_factor(sound3d_selection, step);
}

void draw_screen() {
    clear_view();
    draw_big_text_centred(0, 31, get_text_or_default("S3D_TITL", "3D Sound Options"));
    const char* on = config.S3DOn ? get_text_or_default("S3D_ON", "3D Sound Enabled")
                                  : get_text_or_default("S3D_OFF", "3D Sound Disabled");
    menu_draw_row(sound3d_selection == ROW_ON, ROW_FIRST_Y, on);
    draw_sound3d_slider(ROW_DOPPLER, "S3D_DOPP", "Doppler", config.S3DDoppler);
    draw_sound3d_slider(ROW_FALLOFF, "S3D_FALL", "FallOff", config.S3DFallOff);
    menu_draw_row(sound3d_selection == ROW_QUIT, ROW_FIRST_Y + ROW_QUIT * ROW_PITCH,
                  get_text_or_default("S3D_QUIT", "Quit"));
    // Drawn after the rows so that the cursor lies on top of them.
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    wait_one_frame();
}

}  // namespace

void enter_sound3d_menu() { game_state.menu_screen = MENU_SOUND3D; }

void leave_sound3d_menu() {
    game_state.menu_screen = MENU_SOUND;
    if (s3d_on_setting())
        w95_sound_initialize3d();
    else
        w95_sound_initialize2d();
    // The factors come after the restart, so they go to the layer in the mode just chosen.
    w95_set_listener_factors();
}

void run_sound3d_menu() {
    if (menu_key_up()) sound3d_selection = menu_wrap(sound3d_selection, -1, ROWS);
    if (menu_key_down()) sound3d_selection = menu_wrap(sound3d_selection, 1, ROWS);
    int row = menu_mouse_row(MOUSE_FIRST, ROW_PITCH);
    // The mouse is read after the keys, so a pointer resting on a row overrides a key move made in
    // the same frame.
    if (row >= 0 && row < ROWS) sound3d_selection = row;
    if (input.fixed.new_esc) {
        leave_sound3d_menu();
        return;
    }
    if (menu_key_left()) change(-1);
    if (menu_key_right()) change(1);
    if (menu_select_pressed()) {
        if (sound3d_selection == ROW_QUIT) {
            leave_sound3d_menu();
            return;
        }
        if (sound3d_selection == ROW_ON) toggle_on();
    }
    draw_screen();
}

void draw_sound3d_slider(int row, const char* key, const char* default_text, int value) {
    int y = ROW_PITCH * row + ROW_FIRST_Y;
    menu_draw_text(sound3d_selection == row, 4, y, get_text_or_default(key, default_text));
    // Limits only the local copy: an out-of-range setting draws a bar within its track and stays
    // unchanged in config.
    if (value < FACTOR_MIN) value = FACTOR_MIN;
    if (value > FACTOR_MAX) value = FACTOR_MAX;
    // The bar grows 14 pixels a step from x 210: -10 ends at 210, 0 at 350 and 10 at 490. Both
    // ends are drawn, so the lowest value still shows one column.
    fill_rect(BAR_COLOUR, BAR_X, y + BAR_TOP, BAR_X + BAR_STEP * (value - FACTOR_MIN), y + BAR_BOTTOM);
    draw_small_text(0, 175, y, get_text_or_default("S3D_MIN", "Min"));
    draw_small_text(0, 498, y, get_text_or_default("S3D_MAX", "Max"));
}

// The mouse screen.
#include "main/frontend/optmouse.h"

#include "main/app/config.h"
#include "main/app/input.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"
#include "main/frontend/optjoy.h"

namespace {

// Edits the mouse settings and shows the mouse's live motion on the layout shared with the
// joystick screen. optmouse_update takes keys and pointer into the selection, lets act change
// config for the selected row, then hands switch texts, button words, axis map and scaled motion
// to draw_map_screen. Changes take effect in config at once and are marked for the options menu to
// save.
MapScreen screen;

// The action rows follow the axis rows, so this is both the end of the axis range and the start of
// the action range.
int action_row_first() { return OPTJOY_FIRST_AXIS_ROW + OPTMOUSE_AXES; }

float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// This frame's motion over a scale, held to -1..1.
float axis_position(int32_t delta, float scale) {
    // A scale of 0 counts as no motion, which avoids the division. A delta of 30 over a scale of
    // 20 is 1.5 and is held to 1.
    return scale != 0.0f ? clamp(float(delta) / scale, -1.0f, 1.0f) : 0.0f;
}

float marker_offset(int32_t delta, float scale) {
    // In pixels from the middle of the test box: 5 over a scale of 20 gives 12.5.
    return scale != 0.0f ? clamp(float(delta) * 50.0f / scale, -50.0f, 50.0f) : 0.0f;
}

// true when the screen was left.
bool act(int left, int right, int select) {
    // Row 0 matches none of the cases below and does nothing.
    int row = screen.selection;
    if (row == OPTJOY_ROW_ENABLE && (left || right || select)) {
        config.MouseOn = !config.MouseOn;
        config.settings_changed = 1;
    } else if (row == OPTJOY_ROW_TYPE && (left || right || select)) {
        // The switch is stored as a float, and whatever is not 0 counts as on.
        config.MouseYReversed = config.MouseYReversed != 0.0f ? 0.0f : 1.0f;
        config.settings_changed = 1;
    } else if (row == OPTJOY_ROW_QUIT && select) {
        optmouse_leave();
        return true;
    } else if (row >= OPTJOY_FIRST_AXIS_ROW && row < action_row_first()) {
        if (left) optmouse_step_map_char(row, -1);
        if (right || select) optmouse_step_map_char(row, 1);
    } else if (row >= action_row_first()) {
        if (left) map_screen_move_column(&screen, -1);
        if (right) map_screen_move_column(&screen, 1);
        if (select) optmouse_toggle_button(row - action_row_first(), screen.column);
    }
    return false;
}

}  // namespace

void optmouse_step_map_char(int row, int direction) {
    // The first axis row is 4, so row 5 steps the letter of axis 1.
    step_axis_map_char(config.MouseWAxesMap, int(sizeof config.MouseWAxesMap), row - OPTJOY_FIRST_AXIS_ROW,
                       direction, 'H');
    config.settings_changed = 1;
}

void optmouse_toggle_button(int r, int button) {
    if (button < 0 || button >= OPTMOUSE_BUTTONS) return;
    // The button words must lie one after another in the configuration from MouseWButtMapA on; the
    // check above keeps the index within them.
    int32_t* word = &config.MouseWButtMapA + button;
    *word = toggle_button_action(*word, r);
    config.settings_changed = 1;
}

void optmouse_enter() {
    game_state.menu_screen = MENU_MOUSE;
    screen = MapScreen{0, 0, OPTMOUSE_AXES, OPTMOUSE_BUTTONS};
}

void optmouse_update() {
    if (input.fixed.new_esc) {
        optmouse_leave();
        return;
    }
    int rows = action_row_first() + OPTJOY_ACTIONS;
    if (menu_key_up()) screen.selection = menu_wrap(screen.selection, -1, rows);
    if (menu_key_down()) screen.selection = menu_wrap(screen.selection, 1, rows);
    int x, y;
    if (menu_mouse_point(&x, &y)) {
        // This call also sets the button column when the pointer is on an action row, so a click
        // acts on the box under it.
        int row = map_screen_mouse_row(&screen, x, y);
        if (row >= 0) screen.selection = row;
    }
    int left = menu_key_left(), right = menu_key_right(), select = menu_select_pressed();
    // Nothing is drawn once the screen was left.
    if (act(left, right, select)) return;
    const MouseInput& m = input.mouse;
    const char* keys[4] = {"JOY_TEST", config.MouseOn ? "M_ENA" : "M_DIS",
                           config.MouseYReversed != 0.0f ? "M_REV" : "M_NORM", "JOY_QUIT"};
    float positions[OPTMOUSE_AXES] = {axis_position(m.mouse_dx, config.MouseWXScale),
                                      axis_position(m.mouse_dy, config.MouseWYScale),
                                      axis_position(m.mouse_dz, config.MouseWZScale)};
    // The marker follows the current motion and not a sum, so it returns to 100, 160 when the
    // mouse rests.
    float mx = 100.0f + marker_offset(m.mouse_dx, config.MouseWXScale);
    float my = 160.0f + marker_offset(m.mouse_dy, config.MouseWYScale);
    draw_map_screen(&screen, keys, uint32_t(m.mouse_buttons), &config.MouseWButtMapA, config.MouseWAxesMap,
                    positions, mx, my);
}

void optmouse_leave() { game_state.menu_screen = MENU_OPTIONS; }

// The joystick screen and the layout it shares with the mouse screen.
#include "main/frontend/optjoy.h"

#include <cstdio>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/forcefb.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/frontend/menu.h"

// Entry r holds the bits toggle_button_action clears before it sets bit r, so one button never
// carries two conflicting actions. The conflicts are mutual: entry 0 is 0x2 and entry 1 is 0x1, so
// a change to one entry needs its partners changed too. Some masks include their own bit, which is
// harmless because they apply only while that bit is clear.
const int32_t OPTJOY_EXCLUSIONS[OPTJOY_ACTIONS] = {
    0x2,   0x1,   0x0,   0x7c18, 0x7c18, 0xe0,   0x3e0,  0x3e0,
    0x3c0, 0x3c0, 0x1c18, 0x1c18, 0x1c18, 0x6018, 0x6018, 0x0,
};

MapScreen optjoy_screen;
// Holds the user's on/off choice while the screen is open, because config.JoyOn is forced to 0
// until optjoy_leave writes this back.
int32_t optjoy_enabled;

namespace {

constexpr int ROW_PITCH = 16;
constexpr int SWITCH_COLUMN_X = 150;  // the centre of the 300-px column
constexpr int SWITCH_FIRST_Y = 16;
constexpr int HEADER_Y = 30;
constexpr int ACTION_FIRST_Y = 46;
constexpr int AXIS_FIRST_Y = 270;
constexpr int BOX = 13;
constexpr int COLOUR_ON = 6, COLOUR_FRAME = 14, COLOUR_BOX = 2, COLOUR_MARKER = 3;

JoystickInput working;  // the screen's own copy: every axis polled

// Selection counts the switches first, then one row per axis, then the actions, so the first
// action row moves with the number of axes.
int action_row_first(const MapScreen* s) { return OPTJOY_FIRST_AXIS_ROW + s->axes; }
int row_count(const MapScreen* s) { return action_row_first(s) + OPTJOY_ACTIONS; }

// Centres the columns on x = 428: with 4 buttons they start at 396, 412, 428 and 444, and the
// labels end at 388.
int box_x(const MapScreen* s, int i) { return 428 - s->buttons * 8 + 16 * i; }

// Indexes the button words as one array, so their fields in config must stay adjacent and in
// order.
int32_t* button_word(int button) { return &config.JoyWButtMapA + button; }

void draw_box(int x, int y, bool filled, bool current) {
    if (filled)
        fill_rect(COLOUR_ON, x, y - BOX + 1, x + BOX - 1, y);
    else
        draw_rect(COLOUR_FRAME, x, y - BOX + 1, x + BOX - 1, y);
    // The cursor frame lies one pixel outside the box and takes the colour the box itself does not
    // use, so it shows on filled and empty boxes alike.
    if (current) draw_rect(filled ? COLOUR_FRAME : COLOUR_ON, x - 1, y - BOX, x + BOX, y + 1);
}

void draw_label_right(int selected, int y, int end, const char* text) {
    draw_small_text(selected, end - measure_small_text(text), y, text);
}

// Rows are actions and columns are buttons, so box (r, i) shows bit r of words[i]; the header row
// shows the buttons held now.
void draw_action_rows(const MapScreen* s, uint32_t live, const int32_t* words) {
    int end = 420 - s->buttons * 8;
    draw_label_right(0, HEADER_Y, end, find_fti_entry("JOY_B"));
    for (int i = 0; i < s->buttons; i++) draw_box(box_x(s, i), HEADER_Y, (live >> i) & 1, false);
    for (int r = 0; r < OPTJOY_ACTIONS; r++) {
        int y = r * ROW_PITCH + ACTION_FIRST_Y;
        bool selected = s->selection == action_row_first(s) + r;
        char key[8];
        snprintf(key, sizeof key, "JOY_B%c", 'A' + r);
        draw_label_right(selected, y, end, find_fti_entry(key));
        for (int i = 0; i < s->buttons; i++)
            draw_box(box_x(s, i), y, (words[i] >> r) & 1, selected && i == s->column);
    }
}

void draw_axis_rows(const MapScreen* s, const char* map, const float* positions) {
    size_t length = strlen(map);
    for (int i = 0; i < s->axes; i++) {
        int y = i * ROW_PITCH + AXIS_FIRST_Y;
        bool selected = s->selection == OPTJOY_FIRST_AXIS_ROW + i;
        char key[24];
        snprintf(key, sizeof key, "JOY_AX%d", i);
        draw_small_text(selected, 60, y, find_fti_entry(key));
        // The map may be shorter than the axis count; an axis past its end reads as '0',
        // unassigned.
        char c = size_t(i) < length ? map[i] : '0';
        snprintf(key, sizeof key, "JOY_A%c", c >= 'A' && c <= 'H' ? c : '0');
        draw_small_text(selected, 90, y, find_fti_entry(key));
        draw_rect(COLOUR_FRAME, 10, y - 10, 50, y - 2);
        // Position -1 lands at x = 10, 0 at 30 and 1 at 50, the ends of the frame drawn above.
        int x = int(positions[i] * 20.0f + 30.0f);
        fill_rect(COLOUR_ON, x - 2, y - 9, x + 1, y - 3);
    }
}

void draw_test_box(float mx, float my) {
    draw_rect(COLOUR_BOX, 50, 110, 150, 210);
    int x = int(mx), y = int(my);
    draw_rect(COLOUR_MARKER, x - 3, y - 3, x + 3, y + 3);
    draw_rect(COLOUR_MARKER, x - 2, y - 2, x + 2, y + 2);
}

// The two nulls are the switches whose label depends on their state; optjoy_update fills them in
// before drawing.
const char* const JOY_SWITCH_KEYS[4] = {"JOY_TEST", nullptr, nullptr, "JOY_QUIT"};

// true when the screen was left.
bool act(int left, int right, int select) {
    MapScreen* s = &optjoy_screen;
    int row = s->selection;
    bool changed = false;
    if (row == OPTJOY_ROW_ENABLE && (left || right || select)) {
        optjoy_enabled = !optjoy_enabled;
        changed = true;
    } else if (row == OPTJOY_ROW_TYPE && (left || right || select)) {
        config.JoyType = config.JoyType == 0 ? 1 : 0;  // two values: either way wraps
        changed = true;
    } else if (row == OPTJOY_ROW_QUIT && select) {
        optjoy_leave();
        // The caller must stop here without drawing, since menu_screen already names another
        // screen.
        return true;
    } else if (row >= OPTJOY_FIRST_AXIS_ROW && row < action_row_first(s)) {
        if (left) optjoy_step_map_char(row, -1);
        if (right || select) optjoy_step_map_char(row, 1);
    } else if (row >= action_row_first(s)) {
        if (left) map_screen_move_column(s, -1);
        if (right) map_screen_move_column(s, 1);
        // With no buttons the column stays 0, and this test keeps select from toggling a word that
        // has no box.
        if (select && s->column < s->buttons) optjoy_toggle_button(row - action_row_first(s), s->column);
    }
    if (changed) config.settings_changed = 1;
    return false;
}

}  // namespace

// ---- shared with the mouse screen ----

void step_axis_map_char(char* map, int size, int axis, int direction, char last) {
    // The last byte is kept for the terminator, so the highest usable axis is size - 2.
    if (axis < 0 || axis >= size - 1) return;
    int length = int(strnlen(map, size_t(size - 1)));
    while (length <= axis) map[length++] = '0';
    // Padding with '0' lets a later axis be set first: "B" stepped forward at axis 2 becomes
    // "B00", then "B0A".
    map[length] = 0;
    char c = map[axis];
    if (direction < 0)
        c = c == '0' ? last : char(c - 1);
    else
        c = c == '0' ? 'A' : char(c + 1);
    // Closes the cycle '0', 'A' to last, '0': with last 'F', a step up from 'F' gives 'G' and a
    // step down from 'A' gives '@', and both turn into '0'.
    if (c < 'A' || c > last) c = '0';
    map[axis] = c;
}

int32_t toggle_button_action(int32_t word, int r) {
    // Only switching on clears rivals: word 0x2 with r = 0 drops to 0 and then becomes 0x1, while
    // switching off touches bit r alone.
    if (!(word & (1 << r))) word &= ~OPTJOY_EXCLUSIONS[r];
    return word ^ (1 << r);
}

// Returns the row under the point or -1 for none; over an action row it also moves s->column.
int map_screen_mouse_row(MapScreen* s, int x, int y) {
    if (x >= 250) {
        if (y < 33) return -1;
        int r = (y - 33) / ROW_PITCH;
        if (r >= OPTJOY_ACTIONS) return -1;
        int c = (x + s->buttons * 8 - 428) / ROW_PITCH;
        // Clamping makes a click on the label pick the first button and one right of the boxes the
        // last; without buttons the column ends at 0.
        s->column = c >= s->buttons ? s->buttons - 1 : c;
        if (s->column < 0) s->column = 0;
        return action_row_first(s) + r;
    }
    if (y >= 2 && (y - 2) / ROW_PITCH <= OPTJOY_ROW_QUIT) return (y - 2) / ROW_PITCH;
    if (y < 259) return -1;
    int axis = (y - 259) / ROW_PITCH;
    return axis < s->axes ? OPTJOY_FIRST_AXIS_ROW + axis : -1;
}

void map_screen_move_column(MapScreen* s, int step) {
    // Keeps a count of zero out of menu_wrap.
    if (s->buttons > 0) s->column = menu_wrap(s->column, step, s->buttons);
}

void draw_map_screen(const MapScreen* s, const char* const* switch_keys, uint32_t live, const int32_t* words,
                     const char* map, const float* positions, float marker_x, float marker_y) {
    clear_view();
    // Every row is in the small font: the 16-px pitch has no room for the big one.
    for (int n = 0; n < 4; n++) {
        const char* text = find_fti_entry(switch_keys[n]);
        draw_small_text(s->selection == n, SWITCH_COLUMN_X - measure_small_text(text) / 2,
                        n * ROW_PITCH + SWITCH_FIRST_Y, text);
    }
    draw_action_rows(s, live, words);
    draw_axis_rows(s, map, positions);
    draw_test_box(marker_x, marker_y);
    // Drawn last so that the pointer lies over the rows and boxes.
    menu_draw_cursor(input.mouse.mouse_x, input.mouse.mouse_y);
    present_view();
    wait_one_frame();
}

// ---- the joystick screen ----

void optjoy_step_map_char(int row, int direction) {
    step_axis_map_char(config.JoyWAxesMap, int(sizeof config.JoyWAxesMap), row - OPTJOY_FIRST_AXIS_ROW, direction,
                       'F');
    config.settings_changed = 1;
}

void optjoy_toggle_button(int r, int button) {
    if (button < 0 || button >= OPTJOY_ACTIONS) return;
    *button_word(button) = toggle_button_action(*button_word(button), r);
    config.settings_changed = 1;
}

void optjoy_enter() {
    game_state.menu_screen = MENU_JOYSTICK;
    MapScreen* s = &optjoy_screen;
    *s = MapScreen{};
    working = input.joy;
    working.joy_axis_mask = (1 << OPTJOY_MAX_AXES) - 1;
    optjoy_enabled = config.JoyOn;
    // Cleared only after the copy above is taken, or the user's choice would be lost.
    config.JoyOn = 0;
    joy_caps_pending = 1;
    int32_t buttons, axes;
    read_joystick_caps();
    get_joystick_counts(&buttons, &axes);
    s->axes = axes < 0 ? 0 : axes > OPTJOY_MAX_AXES ? OPTJOY_MAX_AXES : axes;
    // The words of more buttons would lie over other settings.
    s->buttons = buttons < 0 ? 0 : buttons > OPTJOY_ACTIONS ? OPTJOY_ACTIONS : buttons;
}

void optjoy_update() {
    MapScreen* s = &optjoy_screen;
    poll_joystick(working.joy_axis_mask, working.joy_axes, &working.joy_buttons);
    if (input.fixed.new_esc) {
        optjoy_leave();
        return;
    }
    if (menu_key_up()) s->selection = menu_wrap(s->selection, -1, row_count(s));
    if (menu_key_down()) s->selection = menu_wrap(s->selection, 1, row_count(s));
    int x, y;
    // The mouse moves the selection before act runs, so a select in the same pass works on the row
    // under the pointer; a point over no row keeps the old selection.
    if (menu_mouse_point(&x, &y)) {
        int row = map_screen_mouse_row(s, x, y);
        if (row >= 0) s->selection = row;
    }
    int left = menu_key_left(), right = menu_key_right(), select = menu_select_pressed();
    if (act(left, right, select)) return;
    const char* keys[4] = {JOY_SWITCH_KEYS[0], optjoy_enabled ? "JOY_ENA" : "JOY_DIS",
                           config.JoyType ? "JOY_PROP" : "JOY_GPAD", JOY_SWITCH_KEYS[3]};
    // Scaled to the test box: the centre is (100, 160), and a deflection of 1 reaches its edge at
    // 150 or 210.
    float mx = 100.0f + 50.0f * working.joy_axes[0], my = 160.0f + 50.0f * working.joy_axes[1];
    draw_map_screen(s, keys, working.joy_buttons, button_word(0), config.JoyWAxesMap, working.joy_axes, mx, my);
}

void optjoy_leave() {
    // Restored before the calls below, so they run with the user's choice and not the 0 set on
    // entry.
    config.JoyOn = optjoy_enabled;
    pick_joystick_axes();
    // A joystick switched on here starts force feedback.
    if (program_kind == PROGRAM_D3D) ff_init();
    game_state.menu_screen = MENU_OPTIONS;
}

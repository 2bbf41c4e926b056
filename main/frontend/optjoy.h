// The joystick screen, menu screen 3, and the layout it shares with the
// mouse screen: rows for the switches, one per axis with its map letter,
// and sixteen action rows with a box per button.
#pragma once
#include <cstdint>

constexpr int OPTJOY_ACTIONS = 16;      // action rows; also the most buttons shown
constexpr int OPTJOY_MAX_AXES = 6;
constexpr int OPTJOY_FIRST_AXIS_ROW = 4;
constexpr int OPTJOY_ROW_ENABLE = 1, OPTJOY_ROW_TYPE = 2, OPTJOY_ROW_QUIT = 3;

// The bits an action row clears in a button's word when it is switched on.
extern const int32_t OPTJOY_EXCLUSIONS[OPTJOY_ACTIONS];

// What the joystick and mouse screens share: the selection, the button
// column and the counts of the device.
struct MapScreen {
    int selection;
    int column;
    int axes;     // axis rows
    int buttons;  // boxes per action row, 0..16
};
extern MapScreen optjoy_screen;
extern int32_t optjoy_enabled;  // JoyOn while the screen is open

// The map character of an axis stepped down (-1) or up (+1) through '0' and
// 'A'..last; the map is first padded with '0' up to that axis. size is the
// map's bytes with its terminator.
void step_axis_map_char(char* map, int size, int axis, int direction, char last);
// Action r flipped in a button's word; switching it on clears its
// exclusion mask first.
int32_t toggle_button_action(int32_t word, int r);
// The row of a map screen under the mouse, or -1; the button column is set
// for an action row.
int map_screen_mouse_row(MapScreen* s, int x, int y);
// Left (-1), right (+1) on an action row: the column moves, wrapping.
void map_screen_move_column(MapScreen* s, int step);
// The four switch rows, the button header with the live bits, the action
// rows with the words, one axis row per axis (positions -1..1 and map
// letters) and the test box with its marker.
void draw_map_screen(const MapScreen* s, const char* const* switch_keys, uint32_t live_buttons,
                     const int32_t* words, const char* axes_map, const float* positions, float marker_x,
                     float marker_y);

// Opens the screen from the options menu.
void optjoy_enter();
void optjoy_update();
// Back to the options menu: JoyOn from the screen and the axes picked again.
void optjoy_leave();
void optjoy_step_map_char(int row, int direction);
void optjoy_toggle_button(int r, int button);

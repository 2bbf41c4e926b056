// The mouse screen, menu screen 4: the joystick screen's layout with three
// axes (x, y, wheel) and four buttons.
#pragma once

constexpr int OPTMOUSE_AXES = 3;
constexpr int OPTMOUSE_BUTTONS = 4;

// Opens the screen from the options menu.
void optmouse_enter();
void optmouse_update();
// Back to the options menu.
void optmouse_leave();
void optmouse_step_map_char(int row, int direction);
void optmouse_toggle_button(int r, int button);

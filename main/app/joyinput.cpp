// The joystick through the multimedia joystick calls. game_d3d reads its
// joystick through the input devices instead and brings its own forms of
// these functions, so they stay in a file of their own.
#include <cmath>
#include "main/app/config.h"
#include "main/app/input.h"
#include "platform/joystick.h"

static int32_t joy_button_count, joy_axis_count;
static float joy_centre[JOY_MAX_AXES];
static float joy_scale[JOY_MAX_AXES];

constexpr float JOY_DEAD_ZONE = 0.2f;

void read_joystick_caps() {
    if (!joy_caps_pending) return;
    joy_caps_pending = 0;
    // Asked again with the joystick gone, it is gone for the game as well.
    joy_button_count = joy_axis_count = 0;
    for (int a = 0; a < JOY_MAX_AXES; a++) joy_centre[a] = joy_scale[a] = 0.0f;
    JoyCaps caps;
    if (joyGetNumDevs() == 0 || joyGetDevCapsA(0, &caps, sizeof caps) != JOYERR_NOERROR) return;
    joy_button_count = int32_t(caps.num_buttons);
    joy_axis_count = int32_t(caps.num_axes);
    for (int a = 0; a < JOY_MAX_AXES; a++) {
        double min = caps.axis_min[a], max = caps.axis_max[a];
        joy_centre[a] = float((min + max) / 2);
        joy_scale[a] = max == min ? 0.0f : float(1.0 / ((max - min) / 2));
    }
}

void get_joystick_counts(int32_t* buttons, int32_t* axes) {
    if (buttons) *buttons = joy_button_count;
    if (axes) *axes = joy_axis_count;
}

// The multimedia joystick is not opened: nothing to give back.
void release_joystick() {}

uint32_t poll_joystick(int32_t axis_mask, float* axes, uint32_t* buttons) {
    read_joystick_caps();
    for (int a = 0; a < JOY_MAX_AXES; a++) axes[a] = 0.0f;
    *buttons = 0;
    JoyInfoEx info{};
    info.size = sizeof info;
    info.flags = uint32_t(axis_mask & 0x3F) | JOY_RETURNBUTTONS;
    JoyResult r = joyGetPosEx(0, &info);
    if (r != JOYERR_NOERROR) return r;
    for (int a = 0; a < JOY_MAX_AXES; a++) {
        if (!(axis_mask & (1 << a))) continue;
        float v = (float(info.pos[a]) - joy_centre[a]) * joy_scale[a];
        axes[a] = std::fabs(v) < JOY_DEAD_ZONE ? 0.0f : v;
    }
    *buttons = info.buttons;
    return r;
}

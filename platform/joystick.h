// Stand-in for the multimedia joystick calls. Joysticks come from the host
// (SDL joysticks and game controllers, platform/host_joystick.cpp) or, in tests,
// from the test interface. Positions are unsigned, min..max of the
// capabilities (0..65535 for every host device).
#pragma once
#include <cstdint>

using JoyResult = uint32_t;
constexpr JoyResult JOYERR_NOERROR = 0;
constexpr JoyResult MMSYSERR_NODRIVER = 6;
constexpr JoyResult MMSYSERR_INVALPARAM = 11;
constexpr JoyResult JOYERR_PARMS = 165;
constexpr JoyResult JOYERR_UNPLUGGED = 167;

constexpr int JOY_MAX_AXES = 6;      // X, Y, Z, R, U, V
constexpr int JOY_MAX_BUTTONS = 32;

// What joyGetPosEx is asked for.
constexpr uint32_t JOY_RETURNX = 0x01, JOY_RETURNY = 0x02, JOY_RETURNZ = 0x04, JOY_RETURNR = 0x08,
                   JOY_RETURNU = 0x10, JOY_RETURNV = 0x20, JOY_RETURNBUTTONS = 0x80;

struct JoyCaps {
    char name[32];
    uint32_t axis_min[JOY_MAX_AXES];  // X, Y, Z, R, U, V
    uint32_t axis_max[JOY_MAX_AXES];
    uint32_t num_buttons;
    uint32_t num_axes;
};

struct JoyInfoEx {
    uint32_t size;   // sizeof(JoyInfoEx)
    uint32_t flags;  // JOY_RETURN* asked for
    uint32_t pos[JOY_MAX_AXES];  // X, Y, Z, R, U, V
    uint32_t buttons;  // bit b: button b + 1 is down
};

// Number of joysticks attached.
uint32_t joyGetNumDevs();
JoyResult joyGetDevCapsA(uint32_t id, JoyCaps* caps, uint32_t size);
// Only the fields asked for are filled; an unplugged joystick gives
// JOYERR_UNPLUGGED.
JoyResult joyGetPosEx(uint32_t id, JoyInfoEx* info);

// ---- the host side (platform/host_joystick.cpp) ----
struct HostJoystick {
    char name[32];
    uint32_t axes;     // 0..6
    uint32_t buttons;  // 0..32
    uint32_t pos[JOY_MAX_AXES];  // 0..65535
    uint32_t button_bits;
    bool force_feedback;   // SDL reports haptics for it
};
uint32_t host_joystick_count();
// false when the joystick is gone.
bool host_joystick_read(uint32_t id, HostJoystick* out);

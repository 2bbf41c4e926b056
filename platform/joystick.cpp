// The multimedia joystick calls over the host's joysticks, or over the one
// joystick of the test interface while a test has set one up.
#include "platform/joystick.h"
#include <cstring>
#include "platform/testing.h"

// Answers capability and position queries by checking the arguments and then taking one snapshot
// of the device, from the host or from the static test_joy record. The record's active flag picks
// the source on every call, so a switch takes effect at the next query. Attaching or removing the
// test joystick rebuilds the whole record, so positions and simulated failures have to be set
// after that.
struct TestJoystick {
    bool active;    // the test interface stands in for the host
    bool attached;
    bool caps_fail;
    bool unplugged;
    uint32_t min, max;
    HostJoystick state;
};

static TestJoystick test_joy;

static uint32_t joystick_count() {
    if (test_joy.active) return test_joy.attached ? 1 : 0;
    return host_joystick_count();
}

static bool joystick_read(uint32_t id, HostJoystick* out, uint32_t* min, uint32_t* max) {
    *min = 0;
    *max = 65535;
    if (!test_joy.active) return host_joystick_read(id, out);
    if (!test_joy.attached || id != 0) return false;
    *out = test_joy.state;
    *min = test_joy.min;
    *max = test_joy.max;
    return true;
}

uint32_t joyGetNumDevs() { return joystick_count(); }

JoyResult joyGetDevCapsA(uint32_t id, JoyCaps* caps, uint32_t size) {
    if (!caps || size < sizeof(JoyCaps)) return MMSYSERR_INVALPARAM;
    if (id >= joystick_count()) return JOYERR_PARMS;
    if (test_joy.active && test_joy.caps_fail) return MMSYSERR_NODRIVER;
    HostJoystick j;
    uint32_t min, max;
    if (!joystick_read(id, &j, &min, &max)) return JOYERR_UNPLUGGED;
    memset(caps, 0, sizeof *caps);
    memcpy(caps->name, j.name, sizeof caps->name);
    // The 32 bytes copied may hold no terminator, so the last one is forced to zero and a name
    // keeps at most 31 characters.
    caps->name[sizeof caps->name - 1] = 0;
    for (int a = 0; a < JOY_MAX_AXES; a++) {
        caps->axis_min[a] = min;
        caps->axis_max[a] = max;
    }
    caps->num_axes = j.axes > JOY_MAX_AXES ? JOY_MAX_AXES : j.axes;
    caps->num_buttons = j.buttons > JOY_MAX_BUTTONS ? JOY_MAX_BUTTONS : j.buttons;
    return JOYERR_NOERROR;
}

JoyResult joyGetPosEx(uint32_t id, JoyInfoEx* info) {
    if (!info || info->size < sizeof(JoyInfoEx)) return MMSYSERR_INVALPARAM;
    // With one joystick attached, id 1 gives JOYERR_UNPLUGGED below while id 16 is refused here;
    // joyGetDevCapsA answers JOYERR_PARMS for both.
    if (id >= 16) return JOYERR_PARMS;
    HostJoystick j;
    uint32_t min, max;
    if (id >= joystick_count() || (test_joy.active && test_joy.unplugged) || !joystick_read(id, &j, &min, &max))
        return JOYERR_UNPLUGGED;
    // Adding half the span to min avoids the overflow that min + max could have; 0..65535 gives
    // 32767.
    uint32_t centre = min + (max - min) / 2;
    for (int a = 0; a < JOY_MAX_AXES; a++) {
        // Bit a asks for axis a, from JOY_RETURNX (0x01) to JOY_RETURNV (0x20); an axis not asked
        // for keeps the caller's value.
        if (!(info->flags & (1u << a))) continue;
        // An axis the joystick does not have rests at its centre.
        info->pos[a] = uint32_t(a) < j.axes ? j.pos[a] : centre;
    }
    if (info->flags & JOY_RETURNBUTTONS) info->buttons = j.button_bits;
    return JOYERR_NOERROR;
}

// ---- test interface ----

void testing_joystick_attach(uint32_t axes, uint32_t buttons, uint32_t min, uint32_t max) {
    test_joy = TestJoystick{};
    test_joy.active = true;
    test_joy.attached = true;
    test_joy.min = min;
    test_joy.max = max;
    strcpy(test_joy.state.name, "test joystick");
    test_joy.state.axes = axes;
    test_joy.state.buttons = buttons;
    for (uint32_t& p : test_joy.state.pos) p = min + (max - min) / 2;
}

void testing_joystick_none() {
    // With active set and attached false the count is 0, even when the host has joysticks.
    test_joy = TestJoystick{};
    test_joy.active = true;
}

void testing_joystick_position(const uint32_t pos[6], uint32_t buttons) {
    memcpy(test_joy.state.pos, pos, sizeof test_joy.state.pos);
    test_joy.state.button_bits = buttons;
}

void testing_joystick_failures(bool caps_fail, bool unplugged) {
    test_joy.caps_fail = caps_fail;
    test_joy.unplugged = unplugged;
}

void testing_joystick_use_host() { test_joy = TestJoystick{}; }

// The joystick on the input-device object that init_dinput made, bound to
// the game's window in the foreground. A focus loss leaves it not acquired:
// it is kept and acquired again at the next polls; an unplugged joystick is
// given up.
#include "sound3d/joystick.h"

#include <cmath>
#include <cstring>

#include "main/app/input.h"
#include "platform/dinput.h"
#include "sound3d/forcefb.h"

namespace {

constexpr int AXIS_SLOTS = 6;
constexpr int32_t AXIS_RANGE = 1000;
constexpr float AXIS_SCALE = 0.001f;
constexpr float DEAD_ZONE = 0.2f;
constexpr uint32_t BUTTONS_READ = 10;

struct JoystickState {
    DiDevice* device;
    uint32_t axis_offsets[AXIS_SLOTS];
    int32_t axis_count;
    int32_t button_count;
    int32_t force_feedback;
};

JoystickState joy;

void forget_device() {
    if (joy.device) {
        di_unacquire(joy.device);
        di_release_device(joy.device);
    }
    joy = JoystickState{};
}

bool enum_joystick_callback(const DiDeviceInstance* instance, void*) {
    if (joy.device) return true;
    DiDevice* first = nullptr;
    if (di_create_joystick(dinput_object(), instance, &first) != DI_OK) return true;
    DiDevice* d = nullptr;
    DiResult r = di_query_device2(first, &d);
    di_release_device(first);
    if (r != DI_OK) return true;
    if (di_set_data_format(d, DI_FORMAT_JOYSTICK) != DI_OK ||
        di_set_cooperative_level(d, dinput_window(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) != DI_OK) {
        di_release_device(d);
        return true;
    }
    joy.device = d;
    return true;
}

bool enum_joystick_axes_callback(const DiObjectInstance* object, void*) {
    if (joy.axis_count >= AXIS_SLOTS) return false;
    static const DiObjectType types[AXIS_SLOTS] = {DI_OBJ_XAXIS,  DI_OBJ_YAXIS,  DI_OBJ_ZAXIS,
                                                   DI_OBJ_RXAXIS, DI_OBJ_RYAXIS, DI_OBJ_RZAXIS};
    for (int t = 0; t < AXIS_SLOTS; t++)
        if (object->type == types[t]) {
            joy.axis_offsets[joy.axis_count++] = uint32_t(4 * t);
            break;
        }
    return joy.axis_count < AXIS_SLOTS;
}

void set_joystick_axis_range(uint32_t offset) { di_set_axis_range(joy.device, offset, -AXIS_RANGE, AXIS_RANGE); }

// Only an unplugged joystick is given up: one without the focus is tried
// again at the next poll.
void acquire_joystick() {
    if (joy.device && di_acquire(joy.device) == DIERR_UNPLUGGED) forget_device();
}

void set_up_joystick() {
    joy_caps_pending = 0;
    // Asked again, the set-up starts afresh.
    forget_device();
    if (!dinput_object()) return;
    di_enum_devices(dinput_object(), DI_DEVTYPE_JOYSTICK, enum_joystick_callback, nullptr, DIEDFL_ATTACHEDONLY);
    if (!joy.device) return;
    for (uint32_t offset = 0; offset <= 20; offset += 4) set_joystick_axis_range(offset);
    acquire_joystick();
    if (!joy.device) return;
    DiDevCaps caps{};
    caps.size = sizeof caps;
    if (di_get_capabilities(joy.device, &caps) != DI_OK) {
        forget_device();
        return;
    }
    joy.button_count = int32_t(caps.buttons);
    joy.force_feedback = (caps.flags & DIDC_FORCEFEEDBACK) ? 1 : 0;
    joy.axis_count = 0;
    di_enum_objects(joy.device, enum_joystick_axes_callback, nullptr, DIDFT_ABSAXIS);
}

void read_joystick_axis(int i, const DiJoyState& state, float* axes) {
    uint32_t o = joy.axis_offsets[i];
    int32_t v = 0;
    if (o <= 20 && o % 4 == 0) memcpy(&v, reinterpret_cast<const uint8_t*>(&state) + o, sizeof v);
    float f = float(v) * AXIS_SCALE;
    axes[i] = std::fabs(f) < DEAD_ZONE ? 0.0f : f;
}

}  // namespace

void read_joystick_caps() {
    if (joy_caps_pending) set_up_joystick();
}

void get_joystick_counts(int32_t* buttons, int32_t* axes) {
    read_joystick_caps();
    if (buttons) *buttons = joy.button_count;
    if (axes) *axes = joy.axis_count;
}

int has_joystick() {
    read_joystick_caps();
    return joy.force_feedback;
}

uint32_t poll_joystick(int32_t axis_mask, float* axes, uint32_t* buttons) {
    read_joystick_caps();
    for (int a = 0; a < AXIS_SLOTS; a++) axes[a] = 0.0f;
    *buttons = 0;
    if (!joy.device) return DIERR_NOTINITIALIZED;
    DiJoyState state;
    DiResult r = di_poll(joy.device);
    if (!di_failed(r)) r = di_get_joystick_state(joy.device, &state);
    if (r == DIERR_INPUTLOST || r == DIERR_NOTACQUIRED) {
        acquire_joystick();
        return r;
    }
    if (di_failed(r)) return r;
    for (int i = 0; i < AXIS_SLOTS; i++)
        if (axis_mask & (1 << i)) read_joystick_axis(i, state, axes);
    for (uint32_t b = 0; b < BUTTONS_READ; b++)
        if (state.buttons[b] & 0x80) *buttons |= 1u << b;
    return DI_OK;
}

// The library is ended even when an unplugged joystick was already
// forgotten: it was started for the joystick, not for the device object.
void release_joystick() {
    ff_exit();
    if (!joy.device) return;
    forget_device();
}

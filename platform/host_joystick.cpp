// The host's joysticks: SDL game controllers (axes and buttons in a fixed
// layout) and plain SDL joysticks (their first six axes and 32 buttons).
#include <SDL.h>
#include <cstring>
#include "platform/host.h"
#include "platform/joystick.h"

// Offers up to four joysticks by index, with axes as unsigned positions and buttons as bits. Both
// public calls first go through refresh_devices, which starts SDL's subsystems on first use and
// rebuilds the shared table when the device count differs. host_joystick_read then fills the
// result through the controller reader or the plain one. Since a rebuild starts from nothing, an
// index may mean another device after one is plugged in or removed.
constexpr int HOST_MAX_JOYSTICKS = 4;

struct HostDevice {
    // Belongs to the controller when that is set, and is then not closed separately.
    SDL_Joystick* joystick;
    SDL_GameController* controller;  // set for a device SDL knows the layout of
};

// Entries below host_device_count are open; the rest are zeroed.
static HostDevice host_devices[HOST_MAX_JOYSTICKS];
static int host_device_count = -1;  // -1: the joystick subsystem was not tried

// Closing a controller also releases its joystick, hence the else. The count becomes 0, not -1, so
// the subsystems are not started again.
static void close_devices() {
    for (HostDevice& d : host_devices) {
        if (d.controller) SDL_GameControllerClose(d.controller);
        else if (d.joystick) SDL_JoystickClose(d.joystick);
        d = HostDevice{};
    }
    host_device_count = 0;
}

static void open_devices() {
    close_devices();
    int n = SDL_NumJoysticks();
    // A device that fails to open is skipped without leaving a gap, so a table index need not
    // match SDL's.
    for (int i = 0; i < n && host_device_count < HOST_MAX_JOYSTICKS; i++) {
        HostDevice d{};
        // If the controller cannot be opened, the device is still tried as a plain joystick.
        if (SDL_IsGameController(i) && (d.controller = SDL_GameControllerOpen(i)))
            d.joystick = SDL_GameControllerGetJoystick(d.controller);
        else
            d.joystick = SDL_JoystickOpen(i);
        if (d.joystick) host_devices[host_device_count++] = d;
    }
}

// Opens the devices on first use and again when their number changed.
static void refresh_devices() {
    if (host_headless()) {
        host_device_count = 0;
        return;
    }
    if (host_device_count < 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        // A failed start is remembered as no devices and not tried again.
        host_device_count = 0;
        return;
    }
    // Brings the axes, buttons and device list up to date without waiting for the event loop.
    SDL_JoystickUpdate();
    // After the first start the count is still -1, which matches no device count, so the table
    // gets filled.
    if (host_device_count != SDL_NumJoysticks()) open_devices();
}

uint32_t host_joystick_count() {
    refresh_devices();
    return uint32_t(host_device_count);
}

// Shifts SDL's signed range to 0..65535, with the centre at 32768; widening first keeps the sum
// from overflowing.
static uint32_t axis_position(int16_t v) { return uint32_t(int32_t(v) + 32768); }

// SDL triggers rest at 0, so they read 32768 when released and 65535 when fully pressed. Bits are
// only set, never cleared, so button_bits must start at zero.
static void read_controller(SDL_GameController* c, HostJoystick* out) {
    static const SDL_GameControllerAxis axes[JOY_MAX_AXES] = {
        SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
        SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
    };
    // Buttons 1..4 are the face buttons, which the default bindings use.
    static const SDL_GameControllerButton buttons[] = {
        SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
        SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
        SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,
        SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_GUIDE,
    };
    out->axes = JOY_MAX_AXES;
    out->buttons = sizeof buttons / sizeof buttons[0];
    for (int a = 0; a < JOY_MAX_AXES; a++) out->pos[a] = axis_position(SDL_GameControllerGetAxis(c, axes[a]));
    for (uint32_t b = 0; b < out->buttons; b++)
        if (SDL_GameControllerGetButton(c, buttons[b])) out->button_bits |= 1u << b;
}

// Clamps both counts, as SDL gives a negative number on failure and a device may have more inputs
// than the record holds.
static void read_joystick(SDL_Joystick* j, HostJoystick* out) {
    int axes = SDL_JoystickNumAxes(j), buttons = SDL_JoystickNumButtons(j);
    out->axes = uint32_t(axes < 0 ? 0 : axes > JOY_MAX_AXES ? JOY_MAX_AXES : axes);
    out->buttons = uint32_t(buttons < 0 ? 0 : buttons > JOY_MAX_BUTTONS ? JOY_MAX_BUTTONS : buttons);
    for (uint32_t a = 0; a < out->axes; a++) out->pos[a] = axis_position(SDL_JoystickGetAxis(j, int(a)));
    for (uint32_t b = 0; b < out->buttons; b++)
        if (SDL_JoystickGetButton(j, int(b))) out->button_bits |= 1u << b;
}

// When it returns false, out is left as it was.
bool host_joystick_read(uint32_t id, HostJoystick* out) {
    refresh_devices();
    if (int(id) >= host_device_count) return false;
    HostDevice& d = host_devices[id];
    if (!SDL_JoystickGetAttached(d.joystick)) return false;
    *out = HostJoystick{};
    const char* name = SDL_JoystickName(d.joystick);
    // The record was zeroed above and the last byte is not written, so a long name is cut but
    // still terminated.
    strncpy(out->name, name ? name : "joystick", sizeof out->name - 1);
    // Axes the device lacks stay centred.
    for (uint32_t& p : out->pos) p = 32768;
    // Haptics are asked for only here: a machine without them still has joysticks.
    static bool haptic_tried;
    if (!haptic_tried) {
        haptic_tried = true;
        SDL_InitSubSystem(SDL_INIT_HAPTIC);
    }
    // SDL answers with a negative number on failure, so only an exact 1 counts as yes.
    out->force_feedback = SDL_JoystickIsHaptic(d.joystick) == 1;
    if (d.controller) read_controller(d.controller, out);
    else read_joystick(d.joystick, out);
    return true;
}

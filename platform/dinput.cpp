// The input-device stand-in: a buffered keyboard and a polled mouse fed by
// the host, with the acquisition rules of foreground devices.
#include "platform/dinput.h"
#include <cstdlib>
#include <cstring>
#include "platform/joystick.h"
#include "platform/testing.h"
#include "platform/win32.h"

// Keeps up to four keyboard, mouse and joystick devices in a static table and gives each the
// DirectInput life cycle: create, set format and cooperative level, acquire, read. Host calls push
// key events into each acquired keyboard's ring buffer and add motion to each acquired mouse,
// while joysticks are sampled at the moment of a read. Losing the focus marks foreground devices
// as lost; a later read reports that once, after which the device must be acquired again. The test
// functions feed the same host entry points or replace the host joysticks with a virtual one. All
// state is in plain statics without locking.
struct DiObject {
    bool live;
};

// One slot of the device table, used for all three kinds. The creating functions zero it, so
// format, cooperative level and buffer size start unset. A loss leaves acquired true with lost set
// until a read reports it or the device is acquired anew.
struct DiDevice {
    bool live;
    int refs;
    DiDeviceKind kind;
    uint32_t coop;  // 0 until a cooperative level is set
    WinWindow* window;
    uint32_t format;
    bool acquired;
    bool lost;      // focus gone: what is buffered can still be read, then INPUTLOST
    // keyboard
    uint32_t buffer_size;
    DiDeviceData events[DI_KEYBOARD_BUFFER_MAX];
    // Ring buffer: head is the oldest event and count the number held, both kept below or within
    // buffer_size.
    uint32_t head, count;
    // Set when a key finds the buffer full. The next read reports it once; acquiring clears it
    // too.
    bool overflow;
    // mouse
    int32_t dx, dy, dz;
    // joystick
    uint32_t instance;
    // Minimum and maximum for each axis slot, in the order x, y, z, rx, ry, rz.
    int32_t range[6][2];
};

constexpr int MAX_DEVICES = 4;

static DiObject the_object;
static DiDevice devices[MAX_DEVICES];
// Starts true, so a foreground device can be acquired before the host has reported any focus
// change.
static bool window_focused = true;
static uint8_t host_buttons[4];  // the machine's buttons, for a mouse acquired later
// Shared by all keyboards and raised for each stored event, so numbers rise in order of arrival.
static uint32_t event_sequence;
static uint32_t refused;         // TESTING_DI_* bits

// The joysticks the devices see: the host's, a test's virtual one, or none.
enum JoystickSource { JOYSTICKS_UNSET, JOYSTICKS_HOST, JOYSTICKS_VIRTUAL, JOYSTICKS_NONE };
struct VirtualJoystick {
    DiObjectType axes[6];
    int axis_count;
    uint32_t buttons;
    bool force_feedback;
    // Indexed by axis slot, not by position in axes: a stick with only X and RZ uses values[0] and
    // values[5].
    int32_t values[6];
    uint32_t button_bits;
    bool unplugged;
};
static JoystickSource joystick_source;
static VirtualJoystick virtual_joystick;

// Settles the source on first use and keeps it. A test that has already chosen a source wins,
// because the environment is read only while the source is unset.
static JoystickSource joysticks() {
    if (joystick_source != JOYSTICKS_UNSET) return joystick_source;
    // The host is the default; when the variable is non-empty, the call below changes the source
    // to the virtual joystick with two axes and 12 buttons.
    joystick_source = JOYSTICKS_HOST;
    const char* env = getenv("ZEF_TEST_JOYSTICK");
    if (env && *env) {
        static const DiObjectType xy[2] = {DI_OBJ_XAXIS, DI_OBJ_YAXIS};
        testing_dinput_joystick(xy, 2, 12, strcmp(env, "ff") == 0);
    }
    return joystick_source;
}

static uint32_t joystick_count() {
    switch (joysticks()) {
    case JOYSTICKS_VIRTUAL: return virtual_joystick.unplugged ? 0 : 1;
    case JOYSTICKS_HOST: return host_joystick_count();
    default: return 0;
    }
}

// Key events a test has set to arrive at a time of the platform clock.
struct TimedKey {
    uint32_t due;
    uint32_t code;
    bool down;
};
constexpr int MAX_TIMED_KEYS = 32;
static TimedKey timed_keys[MAX_TIMED_KEYS];
static int timed_key_count;

// Passes on the keys that are due and packs the rest to the front of the list. Keys go out in the
// order they were added, not by due time: with entries for 200 and then 100, a call at 250
// delivers the 200 one first. Runs only when a keyboard is read, so the event's timestamp is the
// time of that read.
static void deliver_timed_keys() {
    if (timed_key_count == 0) return;
    uint32_t now = timeGetTime();
    int kept = 0;
    for (int i = 0; i < timed_key_count; i++) {
        // The signed difference survives the clock's wrap to 0: due 0xFFFFFFF0 and now 0x10 differ
        // by 32, so the key is due.
        if (int32_t(now - timed_keys[i].due) >= 0)
            di_host_key(timed_keys[i].code, timed_keys[i].down);
        else
            timed_keys[kept++] = timed_keys[i];
    }
    timed_key_count = kept;
}

const char* di_result_name(DiResult r) {
    switch (r) {
    case DI_OK: return "DI_OK";
    case DI_BUFFEROVERFLOW: return "DI_BUFFEROVERFLOW";
    case DIERR_INPUTLOST: return "DIERR_INPUTLOST";
    case DIERR_NOTACQUIRED: return "DIERR_NOTACQUIRED";
    case DIERR_INVALIDPARAM: return "DIERR_INVALIDPARAM";
    case DIERR_OTHERAPPHASPRIO: return "DIERR_OTHERAPPHASPRIO";
    case DIERR_NOTINITIALIZED: return "DIERR_NOTINITIALIZED";
    default: return "DIERR_UNKNOWN";
    }
}

// Every successful call hands out the same static object. It has no reference count, so one
// release ends it for all holders until the next create.
DiResult di_create(WinInstance*, uint32_t, DiObject** out) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (refused & TESTING_DI_CREATE) return DIERR_NOTINITIALIZED;
    the_object.live = true;
    *out = &the_object;
    return DI_OK;
}

void di_release(DiObject* di) {
    if (di) di->live = false;
}

DiResult di_create_device(DiObject* di, DiDeviceKind kind, DiDevice** out) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!di || !di->live || (kind != DI_SYS_KEYBOARD && kind != DI_SYS_MOUSE)) return DIERR_INVALIDPARAM;
    if (refused & (kind == DI_SYS_KEYBOARD ? TESTING_DI_KEYBOARD : TESTING_DI_MOUSE)) return DIERR_NOTINITIALIZED;
    // Takes the first free slot. A released slot can be handed out again, so a pointer must not be
    // used after its last release.
    for (DiDevice& d : devices) {
        if (d.live) continue;
        memset(&d, 0, sizeof d);
        d.live = true;
        d.refs = 1;
        d.kind = kind;
        *out = &d;
        return DI_OK;
    }
    return DIERR_NOTINITIALIZED;
}

// Frees the slot only when the last reference goes; di_query_device2 adds one to the same device.
void di_release_device(DiDevice* d) {
    if (d && d->live && --d->refs <= 0) d->live = false;
}

// Exactly one of exclusive and nonexclusive, and exactly one of foreground and background, must be
// given; neither or both is refused.
DiResult di_set_cooperative_level(DiDevice* d, WinWindow* window, uint32_t flags) {
    if (!d || !d->live) return DIERR_INVALIDPARAM;
    bool one_mode = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
    bool one_ground = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
    if (!one_mode || !one_ground) return DIERR_INVALIDPARAM;
    // A keyboard is never exclusive in the background, as on the original.
    if (d->kind == DI_SYS_KEYBOARD && (flags & DISCL_EXCLUSIVE) && (flags & DISCL_BACKGROUND))
        return DIERR_INVALIDPARAM;
    d->coop = flags;
    d->window = window;
    return DI_OK;
}

// Must come before di_acquire, which refuses a device whose format is still 0. The format has to
// match the kind of device.
DiResult di_set_data_format(DiDevice* d, DiDataFormat format) {
    if (!d || !d->live || d->acquired) return DIERR_INVALIDPARAM;
    bool fits = (d->kind == DI_SYS_KEYBOARD && format == DI_FORMAT_KEYBOARD) ||
                (d->kind == DI_SYS_MOUSE && format == DI_FORMAT_MOUSE) ||
                (d->kind == DI_JOYSTICK && format == DI_FORMAT_JOYSTICK);
    if (!fits) return DIERR_INVALIDPARAM;
    d->format = format;
    return DI_OK;
}

// Sizes above the maximum are cut to it, and 0 makes the keyboard store no events. Refusing an
// acquired device keeps the ring's modulus from changing while events are held.
DiResult di_set_buffer_size(DiDevice* d, uint32_t events) {
    if (!d || !d->live || d->acquired || d->kind != DI_SYS_KEYBOARD) return DIERR_INVALIDPARAM;
    d->buffer_size = events > DI_KEYBOARD_BUFFER_MAX ? DI_KEYBOARD_BUFFER_MAX : events;
    d->head = d->count = 0;
    return DI_OK;
}

// Needs a format and a cooperative level first. A foreground device is refused while the window
// lacks the focus, even if it is already acquired.
DiResult di_acquire(DiDevice* d) {
    if (!d || !d->live || !d->format || !d->coop) return DIERR_INVALIDPARAM;
    if ((refused & TESTING_DI_ACQUIRE) || ((d->coop & DISCL_FOREGROUND) && !window_focused))
        return DIERR_OTHERAPPHASPRIO;
    if (d->kind == DI_JOYSTICK && d->instance >= joystick_count()) return DIERR_UNPLUGGED;
    // Acquiring again without a loss keeps buffered keys and gathered motion; a lost device goes
    // on and starts empty.
    if (d->acquired && !d->lost) return DI_OK;
    d->acquired = true;
    d->lost = false;
    d->head = d->count = 0;
    d->overflow = false;
    d->dx = d->dy = d->dz = 0;
    return DI_OK;
}

DiResult di_unacquire(DiDevice* d) {
    if (!d || !d->live) return DIERR_INVALIDPARAM;
    d->acquired = false;
    d->lost = false;
    d->head = d->count = 0;
    return DI_OK;
}

// A device whose window lost the focus reports it once, then counts as not
// acquired.
static DiResult report_loss(DiDevice* d) {
    if (!d->acquired) return DIERR_NOTACQUIRED;
    d->acquired = false;
    d->lost = false;
    return DIERR_INPUTLOST;
}

// On entry count is the room in out, on return the number of events removed. With a null out the
// events are still removed, which empties the buffer.
DiResult di_get_device_data(DiDevice* d, DiDeviceData* out, uint32_t* count) {
    if (!d || !d->live || !count || d->kind != DI_SYS_KEYBOARD) return DIERR_INVALIDPARAM;
    uint32_t want = *count;
    *count = 0;
    // Comes before the checks, so due keys are in this same read. If the keyboard is not acquired
    // or is lost, they are dropped and not kept for later.
    deliver_timed_keys();
    if (!d->acquired) return DIERR_NOTACQUIRED;
    // The loss waits until the buffer is empty, so keys pressed before the focus went are still
    // read.
    if (d->count == 0 && d->lost) return report_loss(d);
    uint32_t n = 0;
    while (n < want && d->count > 0) {
        if (out) out[n] = d->events[d->head];
        d->head = (d->head + 1) % d->buffer_size;
        d->count--;
        n++;
    }
    *count = n;
    // The overflow code comes along with valid events, so the caller should still use what was
    // returned.
    DiResult r = d->overflow ? DI_BUFFEROVERFLOW : DI_OK;
    d->overflow = false;
    return r;
}

// Motion is relative: each successful read returns the sum since the last one and sets it back to
// zero. Buttons are the current state and stay set until the host reports a release.
DiResult di_get_device_state(DiDevice* d, DiMouseState* out) {
    if (!d || !d->live || !out || d->kind != DI_SYS_MOUSE) return DIERR_INVALIDPARAM;
    memset(out, 0, sizeof *out);
    if (!d->acquired) return DIERR_NOTACQUIRED;
    if (d->lost) return report_loss(d);
    out->x = d->dx;
    out->y = d->dy;
    out->z = d->dz;
    memcpy(out->buttons, host_buttons, sizeof out->buttons);
    d->dx = d->dy = d->dz = 0;
    return DI_OK;
}

// ---- joysticks ----

static const DiObjectType HOST_AXES[6] = {DI_OBJ_XAXIS,  DI_OBJ_YAXIS,  DI_OBJ_ZAXIS,
                                          DI_OBJ_RXAXIS, DI_OBJ_RYAXIS, DI_OBJ_RZAXIS};

// What the joystick is now; false when it is gone.
struct JoystickNow {
    int axis_count;
    const DiObjectType* axes;
    uint32_t buttons;
    bool force_feedback;
    int32_t raw[6];        // virtual: as reported; host: 0..65535
    uint32_t button_bits;
};

// Takes a fresh sample from whichever source is in use. The virtual joystick exists only as
// instance 0.
static bool joystick_now(uint32_t instance, JoystickNow* j) {
    *j = JoystickNow{};
    if (joysticks() == JOYSTICKS_VIRTUAL) {
        if (instance != 0 || virtual_joystick.unplugged) return false;
        j->axis_count = virtual_joystick.axis_count;
        j->axes = virtual_joystick.axes;
        j->buttons = virtual_joystick.buttons;
        j->force_feedback = virtual_joystick.force_feedback;
        memcpy(j->raw, virtual_joystick.values, sizeof j->raw);
        j->button_bits = virtual_joystick.button_bits;
        return true;
    }
    HostJoystick h;
    if (joysticks() != JOYSTICKS_HOST || !host_joystick_read(instance, &h)) return false;
    j->axis_count = int(h.axes);
    j->axes = HOST_AXES;
    j->buttons = h.buttons;
    j->force_feedback = h.force_feedback;
    for (int a = 0; a < 6; a++) j->raw[a] = int32_t(h.pos[a]);
    j->button_bits = h.button_bits;
    return true;
}

// Maps an axis type to its slot 0..5, or -1 for other types such as sliders. Relies on the six
// axis types being consecutive from 1.
static int axis_slot(DiObjectType t) { return t >= DI_OBJ_XAXIS && t <= DI_OBJ_RZAXIS ? int(t) - 1 : -1; }

DiResult di_enum_devices(DiObject* di, uint32_t dev_type, DiEnumDevicesCallback callback, void* context,
                         uint32_t) {
    if (!di || !di->live || !callback) return DIERR_INVALIDPARAM;
    if (dev_type != DI_DEVTYPE_JOYSTICK) return DI_OK;
    uint32_t n = joystick_count();
    for (uint32_t i = 0; i < n; i++) {
        DiDeviceInstance inst{};
        inst.instance = i;
        inst.dev_type = DI_DEVTYPE_JOYSTICK;
        strncpy(inst.name, "joystick", sizeof inst.name - 1);
        if (!callback(&inst, context)) break;
    }
    return DI_OK;
}

// Joysticks start with the range -32768..32767 on each axis, so di_set_axis_range is optional.
DiResult di_create_joystick(DiObject* di, const DiDeviceInstance* instance, DiDevice** out) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!di || !di->live || !instance || instance->instance >= joystick_count()) return DIERR_INVALIDPARAM;
    for (DiDevice& d : devices) {
        if (d.live) continue;
        memset(&d, 0, sizeof d);
        d.live = true;
        d.refs = 1;
        d.kind = DI_JOYSTICK;
        d.instance = instance->instance;
        for (auto& r : d.range) {
            r[0] = -32768;
            r[1] = 32767;
        }
        *out = &d;
        return DI_OK;
    }
    return DIERR_NOTINITIALIZED;
}

DiResult di_query_device2(DiDevice* d, DiDevice** out) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!d || !d->live) return DIERR_INVALIDPARAM;
    d->refs++;
    *out = d;
    return DI_OK;
}

// The offset is the axis's byte position in the state record, 0 to 20 in steps of 4: offset 8 sets
// slot 2, the z axis. Only allowed before acquiring.
DiResult di_set_axis_range(DiDevice* d, uint32_t offset, int32_t min, int32_t max) {
    if (!d || !d->live || d->kind != DI_JOYSTICK || d->acquired || offset % 4 || offset > 20 || min >= max)
        return DIERR_INVALIDPARAM;
    d->range[offset / 4][0] = min;
    d->range[offset / 4][1] = max;
    return DI_OK;
}

// The caller must fill in the size field first. The device need not be acquired.
DiResult di_get_capabilities(DiDevice* d, DiDevCaps* caps) {
    if (!d || !d->live || d->kind != DI_JOYSTICK || !caps || caps->size != sizeof(DiDevCaps))
        return DIERR_INVALIDPARAM;
    JoystickNow j;
    if (!joystick_now(d->instance, &j)) return DIERR_UNPLUGGED;
    caps->flags = DIDC_ATTACHED | (j.force_feedback ? DIDC_FORCEFEEDBACK : 0);
    caps->dev_type = DI_DEVTYPE_JOYSTICK;
    caps->axes = uint32_t(j.axis_count);
    caps->buttons = j.buttons;
    caps->povs = 0;
    return DI_OK;
}

DiResult di_enum_objects(DiDevice* d, DiEnumObjectsCallback callback, void* context, uint32_t flags) {
    if (!d || !d->live || d->kind != DI_JOYSTICK || !callback) return DIERR_INVALIDPARAM;
    JoystickNow j;
    if (!joystick_now(d->instance, &j)) return DIERR_UNPLUGGED;
    if (!(flags & DIDFT_ABSAXIS)) return DI_OK;
    for (int a = 0; a < j.axis_count; a++) {
        DiObjectInstance o{j.axes[a], 0};
        int slot = axis_slot(o.type);
        // An axis with a slot gets four times its slot, so RZ is at 20. Others get 24 or 28, by
        // whether their place in the list is even or odd.
        o.offset = slot >= 0 ? uint32_t(4 * slot) : uint32_t(24 + 4 * (a & 1));  // a slider
        if (!callback(&o, context)) break;
    }
    return DI_OK;
}

// A read of a joystick: its loss reported once (focus or unplugging).
static DiResult joystick_read_check(DiDevice* d, JoystickNow* j) {
    if (!d || !d->live || d->kind != DI_JOYSTICK) return DIERR_INVALIDPARAM;
    if (!d->acquired) return DIERR_NOTACQUIRED;
    // Unplugging is noticed here and takes the same path as a focus loss: DIERR_INPUTLOST once,
    // then DIERR_NOTACQUIRED, while di_acquire answers DIERR_UNPLUGGED.
    if (!joystick_now(d->instance, j)) d->lost = true;
    if (d->lost) return report_loss(d);
    return DI_OK;
}

DiResult di_poll(DiDevice* d) {
    JoystickNow j;
    return joystick_read_check(d, &j);
}

DiResult di_get_joystick_state(DiDevice* d, DiJoyState* out) {
    if (!out) return DIERR_INVALIDPARAM;
    memset(out, 0, sizeof *out);
    JoystickNow j;
    // Any code other than DI_OK, which is 0, returns here with the state left zeroed.
    if (DiResult r = joystick_read_check(d, &j)) return r;
    int32_t* axes[6] = {&out->x, &out->y, &out->z, &out->rx, &out->ry, &out->rz};
    bool host = joysticks() == JOYSTICKS_HOST;
    for (int a = 0; a < j.axis_count; a++) {
        int slot = axis_slot(j.axes[a]);
        if (slot < 0) continue;
        // Host positions are in axis list order, virtual values in slot order.
        int32_t v = j.raw[host ? a : slot];
        if (host) {
            int64_t lo = d->range[slot][0], hi = d->range[slot][1];
            // Stretches 0..65535 over the device's range. With the default range, 0 gives -32768,
            // 32767 gives -1 and 65535 gives 32767. The product can reach 65535 * 65535, too large
            // for 32 bits. Virtual values skip this and are returned as the test set them.
            v = int32_t(lo + (int64_t(v) * (hi - lo)) / 65535);
        }
        *axes[slot] = v;
    }
    for (uint32_t b = 0; b < j.buttons && b < 32; b++)
        if (j.button_bits & (1u << b)) out->buttons[b] = 0x80;
    return DI_OK;
}

// ---- host side ----

static bool takes_events(const DiDevice& d, DiDeviceKind kind) {
    return d.live && d.kind == kind && d.acquired && !d.lost;
}

void di_host_key(uint32_t code, bool down) {
    for (DiDevice& d : devices) {
        if (!takes_events(d, DI_SYS_KEYBOARD) || d.buffer_size == 0) continue;
        if (d.count == d.buffer_size) {
            d.overflow = true;  // the newest are the ones lost
            continue;
        }
        // The slot after the newest event, wrapped: with size 16, head 14 and 3 events held, it is
        // slot 1.
        DiDeviceData& e = d.events[(d.head + d.count) % d.buffer_size];
        e.code = code & 0xFF;
        e.data = down ? 0x80 : 0;
        e.timestamp = timeGetTime();
        e.sequence = ++event_sequence;
        d.count++;
    }
}

void di_host_mouse_motion(int32_t dx, int32_t dy, int32_t dz) {
    for (DiDevice& d : devices) {
        if (!takes_events(d, DI_SYS_MOUSE)) continue;
        d.dx += dx;
        d.dy += dy;
        d.dz += dz;
    }
}

// Recorded whatever the focus and whether or not a mouse is acquired, so a later read shows
// buttons already held.
void di_host_mouse_button(int button, bool down) {
    if (button < 0 || button > 3) return;
    host_buttons[button] = down ? 0x80 : 0;
}

// Background devices are unaffected. Getting the focus back does not clear lost; the program has
// to acquire again.
void di_host_focus(bool focused) {
    window_focused = focused;
    if (focused) return;
    for (DiDevice& d : devices)
        if (d.live && d.acquired && (d.coop & DISCL_FOREGROUND)) d.lost = true;
}

bool di_host_has_focus() { return window_focused; }

// ---- test interface ----

void testing_dinput_refuse(uint32_t bits) { refused = bits; }

// Extended keys have bit 7 set in the code: scan code 0x1D gives 0x9D when extended.
void testing_dinput_key(bool down, int scan_code, bool extended) {
    di_host_key(uint32_t(scan_code & 0x7F) | (extended ? 0x80u : 0u), down);
}

// The time is an absolute value of the platform clock, not a delay. With 32 keys already waiting,
// the new one is dropped.
void testing_dinput_key_at(uint32_t ms, bool down, int scan_code, bool extended) {
    if (timed_key_count == MAX_TIMED_KEYS) return;
    timed_keys[timed_key_count++] = {ms, uint32_t(scan_code & 0x7F) | (extended ? 0x80u : 0u), down};
}

void testing_key_both(bool down, int scan_code, bool extended) {
    testing_key(down, scan_code, extended);
    testing_dinput_key(down, scan_code, extended);
}

void testing_dinput_focus(bool focused) { di_host_focus(focused); }

void testing_dinput_mouse(int32_t dx, int32_t dy, int32_t dz) { di_host_mouse_motion(dx, dy, dz); }

void testing_dinput_mouse_button(int button, bool down) { di_host_mouse_button(button, down); }

// Starts from a cleared joystick, so earlier values, buttons and unplugging are forgotten. Axes
// are limited to 6 and buttons to 32, the number of bits in button_bits.
void testing_dinput_joystick(const DiObjectType* axes, int axis_count, uint32_t buttons, bool force_feedback) {
    virtual_joystick = VirtualJoystick{};
    int n = axis_count < 0 ? 0 : axis_count > 6 ? 6 : axis_count;
    for (int a = 0; a < n; a++) virtual_joystick.axes[a] = axes[a];
    virtual_joystick.axis_count = n;
    virtual_joystick.buttons = buttons > 32 ? 32 : buttons;
    virtual_joystick.force_feedback = force_feedback;
    joystick_source = JOYSTICKS_VIRTUAL;
}

void testing_dinput_joystick_none(bool use_host) { joystick_source = use_host ? JOYSTICKS_HOST : JOYSTICKS_NONE; }

void testing_dinput_joystick_state(const int32_t values[6], uint32_t buttons) {
    memcpy(virtual_joystick.values, values, sizeof virtual_joystick.values);
    virtual_joystick.button_bits = buttons;
}

// Marks acquired joysticks as lost at once, so the loss is reported even if a new virtual joystick
// is set up before the next read.
void testing_dinput_joystick_unplug() {
    virtual_joystick.unplugged = true;
    for (DiDevice& d : devices)
        if (d.live && d.kind == DI_JOYSTICK && d.acquired) d.lost = true;
}

// Reads the first live joystick; without one, or with an axis outside 0..5, min and max are left
// untouched.
void testing_dinput_joystick_range(int axis, int32_t* min, int32_t* max) {
    for (DiDevice& d : devices)
        if (d.live && d.kind == DI_JOYSTICK && axis >= 0 && axis < 6) {
            *min = d.range[axis][0];
            *max = d.range[axis][1];
            return;
        }
}

// Device pointers held from before count as not live afterwards. The joystick source, the virtual
// joystick and the event sequence carry over.
void testing_reset_dinput() {
    memset(devices, 0, sizeof devices);
    the_object.live = false;
    memset(host_buttons, 0, sizeof host_buttons);
    window_focused = true;
    refused = 0;
    timed_key_count = 0;
}

// The input-device stand-in: a buffered keyboard and a polled mouse fed by
// the host, with the acquisition rules of foreground devices.
#include "platform/dinput.h"
#include <cstring>
#include "platform/testing.h"
#include "platform/win32.h"

struct DiObject {
    bool live;
};

struct DiDevice {
    bool live;
    DiDeviceKind kind;
    uint32_t coop;  // 0 until a cooperative level is set
    WinWindow* window;
    uint32_t format;
    bool acquired;
    bool lost;      // focus gone: what is buffered can still be read, then INPUTLOST
    // keyboard
    uint32_t buffer_size;
    DiDeviceData events[DI_KEYBOARD_BUFFER_MAX];
    uint32_t head, count;
    bool overflow;
    // mouse
    int32_t dx, dy, dz;
};

constexpr int MAX_DEVICES = 4;

static DiObject the_object;
static DiDevice devices[MAX_DEVICES];
static bool window_focused = true;
static uint8_t host_buttons[4];  // the machine's buttons, for a mouse acquired later
static uint32_t event_sequence;
static uint32_t refused;         // TESTING_DI_* bits

// Key events a test has set to arrive at a time of the platform clock.
struct TimedKey {
    uint32_t due;
    uint32_t code;
    bool down;
};
constexpr int MAX_TIMED_KEYS = 32;
static TimedKey timed_keys[MAX_TIMED_KEYS];
static int timed_key_count;

static void deliver_timed_keys() {
    if (timed_key_count == 0) return;
    uint32_t now = timeGetTime();
    int kept = 0;
    for (int i = 0; i < timed_key_count; i++) {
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
    for (DiDevice& d : devices) {
        if (d.live) continue;
        memset(&d, 0, sizeof d);
        d.live = true;
        d.kind = kind;
        *out = &d;
        return DI_OK;
    }
    return DIERR_NOTINITIALIZED;
}

void di_release_device(DiDevice* d) {
    if (d) d->live = false;
}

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

DiResult di_set_data_format(DiDevice* d, DiDataFormat format) {
    if (!d || !d->live || d->acquired) return DIERR_INVALIDPARAM;
    bool fits = (d->kind == DI_SYS_KEYBOARD && format == DI_FORMAT_KEYBOARD) ||
                (d->kind == DI_SYS_MOUSE && format == DI_FORMAT_MOUSE);
    if (!fits) return DIERR_INVALIDPARAM;
    d->format = format;
    return DI_OK;
}

DiResult di_set_buffer_size(DiDevice* d, uint32_t events) {
    if (!d || !d->live || d->acquired || d->kind != DI_SYS_KEYBOARD) return DIERR_INVALIDPARAM;
    d->buffer_size = events > DI_KEYBOARD_BUFFER_MAX ? DI_KEYBOARD_BUFFER_MAX : events;
    d->head = d->count = 0;
    return DI_OK;
}

DiResult di_acquire(DiDevice* d) {
    if (!d || !d->live || !d->format || !d->coop) return DIERR_INVALIDPARAM;
    if ((refused & TESTING_DI_ACQUIRE) || ((d->coop & DISCL_FOREGROUND) && !window_focused))
        return DIERR_OTHERAPPHASPRIO;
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

DiResult di_get_device_data(DiDevice* d, DiDeviceData* out, uint32_t* count) {
    if (!d || !d->live || !count || d->kind != DI_SYS_KEYBOARD) return DIERR_INVALIDPARAM;
    uint32_t want = *count;
    *count = 0;
    deliver_timed_keys();
    if (!d->acquired) return DIERR_NOTACQUIRED;
    if (d->count == 0 && d->lost) return report_loss(d);
    uint32_t n = 0;
    while (n < want && d->count > 0) {
        if (out) out[n] = d->events[d->head];
        d->head = (d->head + 1) % d->buffer_size;
        d->count--;
        n++;
    }
    *count = n;
    DiResult r = d->overflow ? DI_BUFFEROVERFLOW : DI_OK;
    d->overflow = false;
    return r;
}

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

void di_host_mouse_button(int button, bool down) {
    if (button < 0 || button > 3) return;
    host_buttons[button] = down ? 0x80 : 0;
}

void di_host_focus(bool focused) {
    window_focused = focused;
    if (focused) return;
    for (DiDevice& d : devices)
        if (d.live && d.acquired && (d.coop & DISCL_FOREGROUND)) d.lost = true;
}

bool di_host_has_focus() { return window_focused; }

// ---- test interface ----

void testing_dinput_refuse(uint32_t bits) { refused = bits; }

void testing_dinput_key(bool down, int scan_code, bool extended) {
    di_host_key(uint32_t(scan_code & 0x7F) | (extended ? 0x80u : 0u), down);
}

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

void testing_reset_dinput() {
    memset(devices, 0, sizeof devices);
    the_object.live = false;
    memset(host_buttons, 0, sizeof host_buttons);
    window_focused = true;
    refused = 0;
    timed_key_count = 0;
}

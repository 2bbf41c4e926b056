// Stand-in for the input-device services the game uses: the system keyboard
// as a buffered event device and the system mouse as a polled state, both
// bound to the game's window in the foreground.
//
// Keyboard events carry the game's key code (the set-1 scan code, 0x80 and
// above for extended keys) and a data byte whose bit 7 means "down". The host
// pushes every key and mouse event here as well as into the window's message
// queue; a device that is not acquired drops what arrives. A foreground
// device loses its acquisition when the window loses the focus: what was
// buffered before can still be read, then the next read reports
// DIERR_INPUTLOST and later ones DIERR_NOTACQUIRED until it is acquired again,
// which fails while the window has no focus.
#pragma once
#include <cstdint>

struct WinInstance;
struct WinWindow;

using DiResult = uint32_t;
constexpr DiResult DI_OK = 0;
constexpr DiResult DI_BUFFEROVERFLOW = 1;  // success: the oldest events were lost
constexpr DiResult DIERR_INPUTLOST = 0x8007001E;
constexpr DiResult DIERR_NOTACQUIRED = 0x8007000C;
constexpr DiResult DIERR_INVALIDPARAM = 0x80070057;
constexpr DiResult DIERR_OTHERAPPHASPRIO = 0x80070005;  // foreground device, window without focus
constexpr DiResult DIERR_NOTINITIALIZED = 0x80070015;   // refused by the machine (or a test)
inline bool di_failed(DiResult r) { return (r & 0x80000000u) != 0; }
// The name the game prints for a result ("DIERR_INPUTLOST", ...).
const char* di_result_name(DiResult r);

constexpr uint32_t DIRECTINPUT_VERSION_300 = 0x300;

enum DiDeviceKind : uint32_t { DI_SYS_KEYBOARD = 1, DI_SYS_MOUSE = 2 };
enum DiDataFormat : uint32_t { DI_FORMAT_KEYBOARD = 1, DI_FORMAT_MOUSE = 2 };

constexpr uint32_t DISCL_EXCLUSIVE = 1, DISCL_NONEXCLUSIVE = 2, DISCL_FOREGROUND = 4, DISCL_BACKGROUND = 8;

constexpr int DI_KEYBOARD_BUFFER_MAX = 1024;  // largest buffer a keyboard accepts

struct DiObject;  // the input-device service object
struct DiDevice;

// One buffered keyboard event.
struct DiDeviceData {
    uint32_t code;       // key code: set-1 scan code, | 0x80 for extended keys
    uint32_t data;       // bit 7 set: pressed
    uint32_t timestamp;  // milliseconds of the platform clock
    uint32_t sequence;
};

// The mouse state: motion since the last read and four buttons (bit 7 down).
struct DiMouseState {
    int32_t x, y, z;
    uint8_t buttons[4];
};

DiResult di_create(WinInstance* instance, uint32_t version, DiObject** out);
void di_release(DiObject* di);
DiResult di_create_device(DiObject* di, DiDeviceKind kind, DiDevice** out);
void di_release_device(DiDevice* d);
DiResult di_set_cooperative_level(DiDevice* d, WinWindow* window, uint32_t flags);
DiResult di_set_data_format(DiDevice* d, DiDataFormat format);
// Keyboard only: events kept between reads.
DiResult di_set_buffer_size(DiDevice* d, uint32_t events);
DiResult di_acquire(DiDevice* d);
DiResult di_unacquire(DiDevice* d);
// Keyboard: takes up to *count events, oldest first; *count becomes the number
// taken.
DiResult di_get_device_data(DiDevice* d, DiDeviceData* out, uint32_t* count);
// Mouse: the state since the last read (motion is reset by the read).
DiResult di_get_device_state(DiDevice* d, DiMouseState* out);

// ---- the host side (platform/host.cpp and the test interface) ----
// A key or mouse event from the machine; dropped by devices not acquired.
void di_host_key(uint32_t code, bool down);
void di_host_mouse_motion(int32_t dx, int32_t dy, int32_t dz);
void di_host_mouse_button(int button, bool down);
// Foreground devices follow the window's focus.
void di_host_focus(bool focused);
bool di_host_has_focus();

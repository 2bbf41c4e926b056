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

enum DiDeviceKind : uint32_t { DI_SYS_KEYBOARD = 1, DI_SYS_MOUSE = 2, DI_JOYSTICK = 3 };
enum DiDataFormat : uint32_t { DI_FORMAT_KEYBOARD = 1, DI_FORMAT_MOUSE = 2, DI_FORMAT_JOYSTICK = 3 };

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

// ---- joysticks ----
// The attached joysticks are enumerated in turn (the host's SDL joysticks, or
// the test interface's virtual one). A joystick's axes are X, Y, Z, Rx, Ry,
// Rz in the order the device gives them; each reads in the range the game
// sets for it (by default the host's -32768..32767). A joystick is a
// foreground device like the keyboard: when the window loses the focus, or
// the joystick is unplugged, the next poll or read reports DIERR_INPUTLOST
// and later ones DIERR_NOTACQUIRED; an unplugged joystick cannot be
// acquired again (DIERR_UNPLUGGED).
constexpr uint32_t DI_DEVTYPE_JOYSTICK = 4;
constexpr uint32_t DIEDFL_ATTACHEDONLY = 1;
constexpr uint32_t DIDC_ATTACHED = 0x1, DIDC_FORCEFEEDBACK = 0x100;
constexpr uint32_t DIDFT_ABSAXIS = 0x2;
constexpr DiResult DIERR_UNPLUGGED = 0x80040209;  // the joystick is gone

enum DiObjectType : uint32_t {
    DI_OBJ_XAXIS = 1, DI_OBJ_YAXIS, DI_OBJ_ZAXIS, DI_OBJ_RXAXIS, DI_OBJ_RYAXIS, DI_OBJ_RZAXIS, DI_OBJ_SLIDER,
    DI_OBJ_BUTTON
};

struct DiDeviceInstance {
    uint32_t instance;   // which joystick
    uint32_t dev_type;
    char name[32];
};
struct DiObjectInstance {
    DiObjectType type;
    uint32_t offset;     // of its value in DiJoyState
};
struct DiDevCaps {
    uint32_t size;       // 44
    uint32_t flags;
    uint32_t dev_type;
    uint32_t axes, buttons, povs;
    uint32_t ff_sample_period, ff_min_time_resolution, firmware_revision, hardware_revision, ff_driver_version;
};
static_assert(sizeof(DiDevCaps) == 44);
struct DiJoyState {
    int32_t x, y, z, rx, ry, rz;
    int32_t sliders[2];
    uint32_t pov[4];
    uint8_t buttons[32];   // bit 7: down
};
static_assert(sizeof(DiJoyState) == 80);

// The callbacks return true to go on.
using DiEnumDevicesCallback = bool (*)(const DiDeviceInstance* instance, void* context);
using DiEnumObjectsCallback = bool (*)(const DiObjectInstance* object, void* context);
DiResult di_enum_devices(DiObject* di, uint32_t dev_type, DiEnumDevicesCallback callback, void* context,
                         uint32_t flags);
DiResult di_create_joystick(DiObject* di, const DiDeviceInstance* instance, DiDevice** out);
// The device's second interface: the same device, counted once more
// (di_release_device gives back one count).
DiResult di_query_device2(DiDevice* d, DiDevice** out);
DiResult di_set_axis_range(DiDevice* d, uint32_t offset, int32_t min, int32_t max);
DiResult di_get_capabilities(DiDevice* d, DiDevCaps* caps);
DiResult di_enum_objects(DiDevice* d, DiEnumObjectsCallback callback, void* context, uint32_t flags);
DiResult di_poll(DiDevice* d);
DiResult di_get_joystick_state(DiDevice* d, DiJoyState* out);

// ---- the host side (platform/host.cpp and the test interface) ----
// A key or mouse event from the machine; dropped by devices not acquired.
void di_host_key(uint32_t code, bool down);
void di_host_mouse_motion(int32_t dx, int32_t dy, int32_t dz);
void di_host_mouse_button(int button, bool down);
// Foreground devices follow the window's focus.
void di_host_focus(bool focused);
bool di_host_has_focus();

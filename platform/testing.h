// Test interface of the platform layer: clock control and temporary folders.
// Tests drive the platform only through here, never through SDL.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/d3d.h"
#include "platform/dinput.h"
#include "platform/ddraw.h"
#include "platform/win32_window.h"

// Switches to the virtual clock and sets it (never to 0).
void testing_set_clock(uint32_t ms);
void testing_advance_clock(uint32_t ms);
bool testing_clock_is_virtual();
// The virtual clock's step at each frame wait with the hold off: the count
// steps in turn, round and round (the caller keeps them alive); null or a
// count of 0 goes back to VIRTUAL_FRAME_STEP_MS.
void testing_set_frame_steps(const uint32_t* steps, int count);
// Switches to the real clock, reading ms now (and moving on from there).
void testing_use_real_clock(uint32_t ms);

// A fresh empty folder under the system's temporary directory ($TMPDIR or
// /tmp), removed at exit by the process that made it.
std::string testing_temp_dir(const char* tag);
// Removes the folders this process made now: a child that ends with _Exit,
// where no exit handler runs, calls it first.
void testing_remove_temp_dirs();
// Points the platform at folders: the current directory (data and debug.err),
// and the folder that "C:\" maps to. Empty strings leave a setting alone.
// The process's current directory changes with the first.
void testing_use_dirs(const std::string& cwd, const std::string& config_dir);
// "C:\" maps to $XDG_CONFIG_HOME/zef (or ~/.config/zef) again.
void testing_use_default_config_dir();

// ---- files (platform/win32.h) ----
// After `after` calls that go through, the next `times` calls (every call
// when negative) of win_fwrite fail (half the bytes written, 0 returned), or
// of win_fsync (false).
void testing_file_write_fail(int times, int after = 0);
void testing_file_sync_fail(int times, int after = 0);
void testing_file_fail_none();

// ---- sound (platform/dsound) ----
// Calls of the sound device that a test can make fail.
enum TestingSoundCall {
    SOUNDCALL_CREATE,       // DirectSoundCreate
    SOUNDCALL_COOPERATIVE,  // DirectSound_SetCooperativeLevel
    SOUNDCALL_CREATE_BUFFER,
    SOUNDCALL_DUPLICATE,
    SOUNDCALL_LOCK,
    SOUNDCALL_UNLOCK,
    SOUNDCALL_PLAY,
    SOUNDCALL_STOP,
    SOUNDCALL_STATUS,
    SOUNDCALL_POSITION,     // Set- and GetCurrentPosition
    SOUNDCALL_VOLUME,
    SOUNDCALL_PAN,
    SOUNDCALL_FREQUENCY,
    SOUNDCALL_COUNT
};
// Every later call of that kind fails with the result code and changes
// nothing; DS_OK (0) makes it work again.
void testing_sound_fail(TestingSoundCall call, int32_t result);
void testing_sound_fail_none();
// The mixed output up to the clock that was not read before: frames of
// interleaved left/right 16-bit samples at 22050 Hz; returns the frames read.
size_t testing_sound_read(int16_t* out, size_t max_frames);
// From now on also writes the mixed output to a WAV file at a host path;
// null closes the file. Whole programs: ZEF_TEST_SOUND_RECORD names the file,
// written from the first device made on.
bool testing_sound_record(const char* host_path);
// Sound buffers alive (masters and duplicates).
int testing_sound_buffer_count();
// The mixed output not read before, "mix <frames> <peak>", then one line a
// live secondary buffer: "<slot> own|dup <caps in hex> <playing 0/1>".
std::string testing_sound_census();
// What a buffer is and what it plays; false for a buffer that is not alive.
// The 3D values are those in effect, the pending ones wait for a commit.
struct DirectSoundBuffer;
struct TestingSoundBuffer {
    uint32_t caps;
    bool primary, is_3d, playing, looping, lost;
    int32_t volume, pan;
    uint32_t frequency;
    float position[3], velocity[3], min_distance, max_distance;
    float pending_position[3], pending_velocity[3], pending_min, pending_max;
    float gain_left, gain_right;   // 0..1, volume and 3D together
    float pitch;                   // the Doppler ratio of a 3D buffer, else 1
};
bool testing_sound_buffer(const DirectSoundBuffer* b, TestingSoundBuffer* out);
int testing_sound_primary_count();
// The listener in effect (all defaults when there is none).
struct TestingSoundListener {
    bool exists;
    float position[3], velocity[3], front[3], top[3];
    float distance_factor, doppler_factor, rolloff_factor;
};
TestingSoundListener testing_sound_listener();
// Calls counted since the last testing_sound_reset_counts: commits, 3D
// settings sent (buffers and listener, immediate or deferred), and a log of
// SetVolume and SetPan calls, one line each: "volume <buffer> <value>",
// "pan <buffer> <value>" (the buffer's slot number).
struct TestingSoundCounts {
    int commits, buffer_3d_sets, listener_sets;
};
TestingSoundCounts testing_sound_counts();
const std::string& testing_sound_level_log();
void testing_sound_reset_counts();   // also empties the log
// The live device's cooperative level and the window it was set with (0 and
// null before it is set, and without a device).
struct TestingSoundCooperation {
    uint32_t level;
    void* window;
};
TestingSoundCooperation testing_sound_cooperation();
int testing_sound_slot(const DirectSoundBuffer* b);
// The buffer's data is lost: its status says so and Play fails with
// DSERR_BUFFERLOST.
void testing_sound_lose_buffer(DirectSoundBuffer* b);
// Installs (or removes) the fake positional-audio class: its capability
// interface reports the level; without_caps leaves that interface out.
// Counts of what the game asked of it: the resource-manager mode last set,
// and the value last given to the capability interface.
void testing_sound_a3d(bool installed, uint32_t level, bool without_caps = false);
struct TestingA3d {
    bool created;
    uint32_t resource_mode, caps_mode;
};
TestingA3d testing_sound_a3d_state();

// ---- run-time libraries (platform/win32.h) ----
// Closes every library LoadLibraryA loaded and forgets them, so that a test
// sees a process that has loaded none (the game itself never lets one go).
void testing_unload_libraries();

// ---- window and message queue (platform/win32_window.h) ----
// Forgets every window, class and queued message and resets the cursor.
void testing_reset_windows();
// Window creation fails while set (until the next reset).
void testing_refuse_windows(bool refuse);
// Posts WM_CLOSE after the queue has been emptied this many more times, as
// ZEF_TEST_CLOSE_AFTER does for whole programs.
void testing_close_after(int passes);
// Messages posted to the first window, as the host would post them.
bool testing_post(uint32_t message, uintptr_t wparam, intptr_t lparam);
bool testing_key(bool down, int scan_code, bool extended);
bool testing_mouse(uint32_t message, int x, int y, uintptr_t buttons);
// The window manager's close button.
bool testing_close_window();
int testing_queue_length();
int testing_cursor_count();
bool testing_quit_posted();

// ---- display (platform/ddraw.h) ----
// Calls that can be made to fail.
enum TestingDdCall {
    TESTING_DD_CREATE,
    TESTING_DD_QUERY_SECOND,
    TESTING_DD_GET_CAPS,
    TESTING_DD_SET_COOPERATIVE,
    TESTING_DD_SET_DISPLAY_MODE,
    TESTING_DD_CREATE_SURFACE,        // every surface creation
    TESTING_DD_CREATE_FLIP_CHAIN,     // a primary with a back buffer
    TESTING_DD_CREATE_VIDEO_SURFACE,  // a surface asked for in video memory
    TESTING_DD_GET_ATTACHED,
    TESTING_DD_RESTORE,
    TESTING_DD_LOCK,
    TESTING_DD_FLIP,
    TESTING_DD_BLT,
    TESTING_DD_FLIP_TO_GDI,
    TESTING_DD_VERTICAL_BLANK,
    TESTING_DD_VIDEO_MEMORY,
    TESTING_DD_CREATE_PALETTE,
    TESTING_DD_SET_PALETTE,
    TESTING_DD_SET_ENTRIES,
    TESTING_DD_CREATE_CLIPPER,
    TESTING_DD_CLIPPER_WINDOW,
    TESTING_DD_SET_CLIPPER,
    TESTING_DD_SCREEN_CAPS,           // the screen reports no palette
    TESTING_DD_CALL_COUNT
};
// After `after` calls that go through, the next `times` calls (every call
// when negative) fail with `result` (DDERR_GENERIC when 0).
void testing_dd_fail(TestingDdCall call, DdResult result, int times, int after = 0);
// Releases everything, clears the failures, counters and settings.
void testing_dd_reset();
// Every surface reports itself lost until restored.
void testing_dd_lose_surfaces();
void testing_dd_set_video_memory(uint32_t bytes);
// Extra bytes at the end of every surface row made from now on.
void testing_dd_set_pitch_padding(int32_t bytes);

struct TestingDdCounts {
    int flips, gdi_flips, locks, blts, palette_changes, vertical_blanks;
};
TestingDdCounts testing_dd_counts();
// Called with the palette as shown every time the shown palette changes.
using TestingPaletteHook = void (*)(const uint8_t* rgb768);
void testing_on_palette_shown(TestingPaletteHook hook);

struct TestingDdState {
    int objects, surfaces, palettes, clippers;
    bool exclusive;
    int mode_bpp;
    bool flipping;             // the primary surface has a back buffer
    bool showing_gdi_surface;  // the primary shows the memory it was made with
    uint32_t video_memory_used;
};
TestingDdState testing_dd_state();

// Display drivers beside the primary one, in enumeration order (at most 8).
struct TestingDdDriver {
    DdGuid guid;
    const char* description;
    const char* name;
    bool no_hardware;          // its capabilities say DDCAPS_NOHARDWARE
    bool bank_switched;
};
void testing_dd_set_drivers(const TestingDdDriver* drivers, int count);
// The primary display driver's capabilities say DDCAPS_BANKSWITCHED.
void testing_dd_set_bank_switched(bool on);
// The 16-bit display mode is 5:5:5 (else 5:6:5).
void testing_dd_set_front_555(bool on);
// The free video memory reported stays the budget whatever is made (the
// budget still bounds what can be made).
void testing_dd_fixed_free_memory(bool on);

// The log of colour fills, copies and flips, once switched on (at most
// TESTING_DD_OPS_MAX entries; later ones are counted, not kept).
enum TestingDdOpKind : uint8_t { TESTING_DD_OP_FILL, TESTING_DD_OP_COPY, TESTING_DD_OP_FLIP };
struct TestingDdOp {
    TestingDdOpKind kind;
    const DdSurface* dst;
    const DdSurface* src;      // copies
    DdRect dst_rect, src_rect;
    uint32_t colour;           // fills
};
constexpr int TESTING_DD_OPS_MAX = 4096;
void testing_dd_log_ops(bool on);   // also empties the log
int testing_dd_op_count();
const TestingDdOp* testing_dd_ops();
// Any surface's pixels, rows packed without the pitch (width x bytes a
// pixel); false for a surface that does not exist.
bool testing_read_surface(const DdSurface* s, uint8_t* out);

// The visible surface (640 x 480, rows packed without the pitch; 2 bytes a
// pixel in 16-bit modes) and the back buffer of a flip chain; false when
// there is none.
bool testing_read_screen(uint8_t* out);
bool testing_read_back_buffer(uint8_t* out);
// The palette as the screen shows it (static colours and explicit entries
// resolved), 256 red, green, blue triples.
void testing_read_shown_palette(uint8_t* rgb768);
// ---- 3D device (platform/d3d.h) ----
enum TestingD3dCall {
    TESTING_D3D_QUERY,            // the 3D interface of a display object
    TESTING_D3D_ENUM_DEVICES,
    TESTING_D3D_CREATE_DEVICE,
    TESTING_D3D_ENUM_TEXTURE_FORMATS,
    TESTING_D3D_CREATE_VIEWPORT,
    TESTING_D3D_ADD_VIEWPORT,
    TESTING_D3D_SET_VIEWPORT,
    TESTING_D3D_CREATE_MATERIAL,
    TESTING_D3D_SET_MATERIAL,
    TESTING_D3D_MATERIAL_HANDLE,
    TESTING_D3D_QUERY_TEXTURE,
    TESTING_D3D_TEXTURE_LOAD,
    TESTING_D3D_TEXTURE_HANDLE,
    TESTING_D3D_CREATE_EXECUTE_BUFFER,
    TESTING_D3D_LOCK_EXECUTE_BUFFER,
    TESTING_D3D_UNLOCK_EXECUTE_BUFFER,
    TESTING_D3D_SET_EXECUTE_DATA,
    TESTING_D3D_EXECUTE,
    TESTING_D3D_BEGIN_SCENE,
    TESTING_D3D_END_SCENE,
    TESTING_D3D_CALL_COUNT
};
// As testing_dd_fail (testing_dd_reset also clears these).
void testing_d3d_fail(TestingD3dCall call, DdResult result, int times, int after = 0);

// The devices that enumeration gives (at most 8), in order; null or 0 goes
// back to the default list: a hardware device and a software RGB device.
// Whole programs: ZEF_D3D_DEVICES=none empties the default list, =refuse
// keeps it and refuses to make a device from it.
struct TestingD3dDevice {
    DdGuid guid;
    const char* description;
    const char* name;
    D3dDeviceDesc hardware, emulation;
};
void testing_d3d_set_devices(const TestingD3dDevice* devices, int count);
// The default list's entry i (0 hardware, 1 software), to change and set.
TestingD3dDevice testing_d3d_default_device(int i);
// Texture formats left out of the device's list, by bit: 1 PAL8, 2 5:6:5,
// 4 5:5:5, 8 1:5:5:5, 16 4:4:4:4.
void testing_d3d_drop_texture_formats(uint32_t bits);

// The decoded log of every executed batch, once switched on: one line an
// instruction record ("PROCESSVERTICES 2 0 0 3", "STATERENDER 1 5",
// "STATELIGHT 1 1", "TRIANGLE 0 1 2 0", "TRIANGLE -" for an empty list,
// "LINE 0 1", "EXIT", and "FAILED" where a batch stopped).
void testing_d3d_log_batches(bool on);   // also empties the log
const std::string& testing_d3d_batch_log();
// Called with the three vertices of every triangle an executed batch draws
// (null: none; testing_d3d_reset clears it).
using TestingTriangleHook = void (*)(const D3dTlVertex& a, const D3dTlVertex& b, const D3dTlVertex& c);
void testing_d3d_on_triangle(TestingTriangleHook hook);

// ---- input devices (platform/dinput.cpp, platform/joystick.cpp) ----
// Which input-device calls fail: the service itself, a device's creation, or
// every acquisition (as when another program holds the device).
constexpr uint32_t TESTING_DI_CREATE = 1, TESTING_DI_KEYBOARD = 2, TESTING_DI_MOUSE = 4,
                   TESTING_DI_ACQUIRE = 8;
void testing_dinput_refuse(uint32_t bits);
// Events on the buffered keyboard device only (a set-1 scan code and the
// extended flag), and on the mouse device only.
void testing_dinput_key(bool down, int scan_code, bool extended);
// The same event arriving once the platform clock reaches ms (delivered at
// the next keyboard read), for code that waits on keys.
void testing_dinput_key_at(uint32_t ms, bool down, int scan_code, bool extended);
// A key as the host hands it on: a window message to the first window and an
// event for the keyboard device.
void testing_key_both(bool down, int scan_code, bool extended);
// The window gains or loses the focus, as the devices see it.
void testing_dinput_focus(bool focused);
void testing_dinput_mouse(int32_t dx, int32_t dy, int32_t dz);
void testing_dinput_mouse_button(int button, bool down);
// Devices, focus and refusals as at start-up.
void testing_reset_dinput();
// A joystick for the input devices in place of the host's, until
// testing_dinput_joystick_none(-1 restores the host's): its axes' types in
// the order it gives them (0..6 of them), its button count, the
// force-feedback flag. Whole programs get one with ZEF_TEST_JOYSTICK
// ("ff" for one with force feedback, anything else for one without): axes X
// and Y, twelve buttons.
void testing_dinput_joystick(const DiObjectType* axes, int axis_count, uint32_t buttons, bool force_feedback);
void testing_dinput_joystick_none(bool use_host = false);
// Values as the state reports them (in the range the game set), by the axis
// position in DiJoyState (X, Y, Z, Rx, Ry, Rz), and the buttons (bit b).
void testing_dinput_joystick_state(const int32_t values[6], uint32_t buttons);
void testing_dinput_joystick_unplug();
// Ranges the game set, by the axis position (min, max).
void testing_dinput_joystick_range(int axis, int32_t* min, int32_t* max);

// The multimedia joystick calls see one joystick with these axes and buttons
// (positions min..max, all at the centre), or none at all, until
// testing_joystick_use_host.
void testing_joystick_attach(uint32_t axes, uint32_t buttons, uint32_t min, uint32_t max);
void testing_joystick_none();
void testing_joystick_position(const uint32_t pos[6], uint32_t buttons);
void testing_joystick_failures(bool caps_fail, bool unplugged);
void testing_joystick_use_host();

// ---- processor (platform/cpuid.h) ----
// An emulated processor in place of the machine's. Configuration register
// r of a Cyrix reads regs[r]; a write keeps the old bits outside writable[r]
// and takes the new bits inside it. Without cyrix_ports every port reads 0xFF.
struct TestingCpu {
    bool has_cpuid;
    uint32_t division_flags;
    char vendor[13];           // leaf 0 in ebx, edx, ecx order
    uint32_t leaf1_eax;
    uint32_t leaf1_edx;
    bool cyrix_ports;
    uint8_t regs[256];
    uint8_t writable[256];
};
// Null: the machine's processor (or ZEF_CPU_ID's) again.
void testing_set_cpu(const TestingCpu* cpu);
// The emulated processor that ZEF_CPU_ID would make of a word.
TestingCpu testing_cpu_for_word(uint32_t word);
// cpu_read_tsc returns this value until testing_use_real_tsc.
void testing_set_tsc(uint64_t value);
void testing_use_real_tsc();

// ---- accelerator (platform/glide.h) ----
// Closes the window, forgets the board, counts, log and settings.
void testing_glide_reset();
// The board found: a GR_SSTTYPE_* type, or -1 for none. Without a setting
// ZEF_GLIDE_BOARD gives it ("none", "at3d" or a type number; default a
// board of type 0).
void testing_glide_set_board(int type);
// Bytes of texture memory (2 MiB by default, at most 16 MiB); its contents
// and every texture made of them are forgotten.
void testing_glide_set_texture_memory(uint32_t bytes);
// A colour buffer (GR_BUFFER_*), 640 x 480 5:6:5 pixels without the stride;
// the front buffer as shown, through the gamma. False while closed.
bool testing_glide_read_buffer(int32_t buffer, uint16_t* out);
bool testing_glide_read_shown(uint16_t* out);
const uint8_t* testing_glide_texture_memory(uint32_t* size);
const uint32_t* testing_glide_palette();   // the 256 entries last downloaded
float testing_glide_gamma();
bool testing_glide_open();
// The log of calls, once switched on: one line a call, its name and its
// arguments ("grBufferSwap 0", "grConstantColorValue 0xFF102030").
void testing_glide_log_calls(bool on);   // also empties the log
const std::string& testing_glide_call_log();
// Calls made of that name since the reset (-1 for a name there is none of).
int testing_glide_calls(const char* name);
// Settings made that are drawn otherwise, and downloads refused.
int testing_glide_unsupported();
int testing_glide_refused_downloads();

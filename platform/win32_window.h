// Stand-in for the Win32 window services the game uses: one window class
// table, windows with their window procedures, the thread's message queue,
// the cursor and its display counter.
//
// The host (SDL) turns keyboard, mouse and window-manager events into posted
// messages; the queue hands them out in the order a window procedure would see
// them. Headless (ZEF_HEADLESS=1) the window exists only as a record and the
// messages come from the test interface.
//
// The window manager's close button posts WM_CLOSE straight to the window (no
// WM_SYSCOMMAND), so the default procedure destroys the window and the game
// ends through WM_DESTROY. ZEF_TEST_CLOSE_AFTER=N posts the same WM_CLOSE
// after the queue has been emptied N times.
#pragma once
#include <cstdint>

struct WinInstance;   // module instance
struct WinWindow;     // window handle
struct WinIcon;
struct WinCursor;
struct WinBrush;

using WinProc = intptr_t (*)(WinWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

enum WinMessage : uint32_t {
    WM_NULL = 0,
    WM_CREATE,
    WM_DESTROY,
    WM_CLOSE,
    WM_QUIT,
    WM_ACTIVATE,       // wparam WA_INACTIVE or WA_ACTIVE
    WM_ACTIVATEAPP,    // wparam 1 activated, 0 deactivated
    WM_SETFOCUS,
    WM_KILLFOCUS,
    WM_PAINT,
    WM_ERASEBKGND,
    WM_SETCURSOR,
    WM_SYSCOMMAND,     // wparam SC_*
    WM_KEYDOWN,        // lparam: repeat count 0..15, scan code 16..23,
    WM_KEYUP,          //   extended 24, previous state 30, transition 31
    WM_SYSKEYDOWN,     //   (the SYS forms while Alt is held, and F10)
    WM_SYSKEYUP,       // wparam: the character the key types, 0 for none
    WM_CHAR,           // wparam: character (from TranslateMessage)
    WM_SYSCHAR,
    WM_MOUSEMOVE,      // wparam: key-state word (MK_*), lparam: x low 16 bits,
    WM_LBUTTONDOWN,    //   y high 16 bits, client coordinates, signed
    WM_LBUTTONUP,
    WM_LBUTTONDBLCLK,
    WM_RBUTTONDOWN,
    WM_RBUTTONUP,
    WM_RBUTTONDBLCLK,
    WM_MBUTTONDOWN,
    WM_MBUTTONUP,
    WM_USER = 0x400,
};

constexpr uintptr_t WA_INACTIVE = 0, WA_ACTIVE = 1;
constexpr uintptr_t SC_CLOSE = 0xF060, SC_KEYMENU = 0xF100, SC_MINIMIZE = 0xF020;
constexpr uintptr_t MK_LBUTTON = 1, MK_RBUTTON = 2, MK_SHIFT = 4, MK_CONTROL = 8, MK_MBUTTON = 16;

// Window styles (only what the game passes).
constexpr uint32_t WS_POPUP = 0x80000000u, WS_VISIBLE = 0x10000000u, WS_SYSMENU = 0x00080000u;
constexpr uint32_t WS_EX_TOPMOST = 0x8u, WS_EX_APPWINDOW = 0x40000u;

constexpr int IDI_APPLICATION = 32512;
constexpr int BLACK_BRUSH = 4;
constexpr uint32_t PM_NOREMOVE = 0, PM_REMOVE = 1;

struct WinMsg {
    WinWindow* window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    uint32_t time;
    int32_t x, y;      // cursor position when the message was posted
};

struct WinClass {
    uint32_t style;
    WinProc proc;
    int class_extra, window_extra;
    WinInstance* instance;
    WinIcon* icon;
    WinCursor* cursor;
    WinBrush* background;
    const char* menu_name;
    const char* class_name;
};

// The program's instance handle (what WinMain is given).
WinInstance* win_module_instance();

// false when the class name (compared without case) is already registered.
bool win_register_class(const WinClass* c);
WinIcon* win_load_icon(WinInstance* instance, int id);
WinBrush* win_get_stock_object(int id);

// null when the class is unknown or the host cannot open its window.
WinWindow* win_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style,
                             int x, int y, int width, int height, WinWindow* parent, void* menu,
                             WinInstance* instance);
// Sends WM_DESTROY; the handle stays invalid afterwards.
bool win_destroy_window(WinWindow* window);
bool win_is_window(WinWindow* window);
// Sends WM_PAINT when the window needs painting.
bool win_update_window(WinWindow* window);
WinWindow* win_set_focus(WinWindow* window);
void win_begin_paint(WinWindow* window);
void win_end_paint(WinWindow* window);
void win_invalidate(WinWindow* window);

bool win_post_message(WinWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t win_send_message(WinWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Any window (null) and any message (0, 0) are what the game asks for.
bool win_peek_message(WinMsg* out, WinWindow* window, uint32_t first, uint32_t last, uint32_t remove);
// Posts WM_CHAR / WM_SYSCHAR for a key-down message that types a character.
bool win_translate_message(const WinMsg* msg);
intptr_t win_dispatch_message(const WinMsg* msg);
void win_post_quit_message(int code);
// Waits until a message is there and takes it: false for WM_QUIT, true for
// any other.
bool win_get_message(WinMsg* out, WinWindow* window, uint32_t first, uint32_t last);
// WM_CLOSE destroys the window; everything else is ignored with result 0.
intptr_t win_def_window_proc(WinWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Cursor: the display counter starts at 0 (shown while >= 0). The cursor shape
// starts as the system arrow.
int win_show_cursor(bool show);
WinCursor* win_set_cursor(WinCursor* cursor);
WinCursor* win_get_cursor();
bool win_set_cursor_pos(int x, int y);
bool win_get_cursor_pos(int* x, int* y);

struct WinPoint {
    int32_t x, y;
};
struct WinRect {
    int32_t left, top, right, bottom;
};
// The window's client area is the 640 x 480 display surface: client and
// screen coordinates are the same.
bool win_client_to_screen(WinWindow* window, WinPoint* point);
bool win_offset_rect(WinRect* rect, int dx, int dy);

// Key-message lparam from a set-1 scan code.
inline intptr_t win_key_lparam(int scan_code, bool extended, bool down, bool repeat) {
    uint32_t v = 1u | (uint32_t(scan_code & 0xFF) << 16) | (extended ? 1u << 24 : 0u);
    if (repeat || !down) v |= 1u << 30;
    if (!down) v |= 1u << 31;
    return intptr_t(int32_t(v));
}
inline intptr_t win_point_lparam(int x, int y) {
    return intptr_t(int32_t((uint32_t(uint16_t(int16_t(x)))) | (uint32_t(uint16_t(int16_t(y))) << 16)));
}

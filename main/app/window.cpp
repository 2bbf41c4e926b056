// The game's window, its message pump and window procedure.
#include "main/app/window.h"

#include <strings.h>

#include <cstdio>

#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/winmain.h"

// Registers and opens one popup window, hides the cursor and turns window messages into game
// input. init_windows must run first: it sets windowed_mode, which init_instance reads for the
// styles, and opens the display only once the window exists. After that pump_messages hands queued
// messages to main_window_proc, which passes keys to key_event and adds mouse motion to
// window_mouse. The window procedure ignores a device's messages while DirectInput holds that
// device.
int windowed_mode;
WinWindow* main_window;
WinInstance* main_instance;
WindowMouse window_mouse;

static const char* const WINDOW_NAME = "ZEF";
constexpr int MESSAGES_PER_PASS = 17;

// A start-up step that failed ends the program before any error screen can
// show: the log has it in development mode, standard error always.
static int start_failed(const char* text) {
    log_debug_error(text);
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
    return 0;
}

int init_windows(WinInstance* instance, WinInstance*, const char* command_line, int show_command) {
    // Only the first five characters count, so "DEBUG -x" and "debugger" both match; a null
    // command line gives full screen.
    windowed_mode = command_line && strncasecmp(command_line, "debug", 5) == 0;
    if (!init_application(instance)) return start_failed("init_application failed");
    if (!init_instance(instance, show_command)) return start_failed("init_instance failed");
    if (!init_dd()) return start_failed("init_dd failed");
    if (!init_palette()) return start_failed("init_palette failed");
    if (!init_display_device()) return start_failed("D3D Init failed");
    clear_screen();
    // Mouse motion is measured from this point, so the cursor must be there before the first mouse
    // message.
    win_set_cursor_pos(CURSOR_PARK_X, CURSOR_PARK_Y);
    return 1;
}

int init_application(WinInstance* instance) {
    WinClass c{};
    c.style = 0;
    c.proc = main_window_proc;
    c.instance = instance;
    c.icon = win_load_icon(instance, IDI_APPLICATION);
    c.cursor = nullptr;
    c.background = win_get_stock_object(BLACK_BRUSH);
    c.menu_name = nullptr;
    c.class_name = WINDOW_NAME;
    return win_register_class(&c);
}

int init_instance(WinInstance* instance, int) {
    uint32_t ex_style = windowed_mode ? WS_EX_APPWINDOW : WS_EX_TOPMOST;
    uint32_t style = windowed_mode ? WS_POPUP | WS_VISIBLE | WS_SYSMENU : WS_POPUP | WS_VISIBLE;
    WinWindow* w = win_create_window(ex_style, WINDOW_NAME, WINDOW_NAME, style, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT,
                                     nullptr, nullptr, instance);
    if (!w) return 0;
    win_update_window(w);
    win_set_focus(w);
    hide_cursor();
    main_window = w;
    main_instance = instance;
    return 1;
}

void pump_messages() {
    WinMsg msg;
    // Messages beyond the limit stay queued for the next pass, so a flood of input cannot hold up
    // the frame.
    for (int n = 0; n < MESSAGES_PER_PASS && win_peek_message(&msg, nullptr, 0, 0, PM_REMOVE); n++) {
        win_translate_message(&msg);
        win_dispatch_message(&msg);
    }
    hide_cursor();
}

// Windows keeps a display count and shows the cursor from 0 up. A count of 0 drops to -1 and
// stays; on the next call -1 drops to -2 and is raised back. Resting at -1 lets the single
// win_show_cursor(true) in close_windows bring it back.
void hide_cursor() {
    int count;
    do
        count = win_show_cursor(false);
    while (count >= 0);
    if (count < -1) win_show_cursor(true);
    if (win_get_cursor()) win_set_cursor(nullptr);
}

void close_windows() {
    exit_display_device();
    exit_dd();
    win_show_cursor(true);
}

static void on_key(int down, intptr_t lparam) {
    if (dinput_keyboard_acquired) return;
    uint32_t bits = uint32_t(lparam);
    // Bits 16 to 23 hold the scan code and bit 24 the extended-key flag: 0x01480001 gives code
    // 0x48 with flag 1.
    key_event(down, int((bits >> 16) & 0xFF), int((bits >> 24) & 1));
}

static void on_mouse(uintptr_t wparam, intptr_t lparam) {
    if (dinput_mouse_acquired) return;
    uint32_t bits = uint32_t(lparam);
    // The halves are signed 16-bit coordinates. A message at (325, 198) adds 5 and -2; the move
    // back to (320, 200) then adds 0 if it is reported.
    window_mouse.sum_x += int16_t(bits & 0xFFFF) - CURSOR_PARK_X;
    window_mouse.sum_y += int16_t(bits >> 16) - CURSOR_PARK_Y;
    win_set_cursor_pos(CURSOR_PARK_X, CURSOR_PARK_Y);
    window_mouse.buttons = int32_t(wparam);
}

intptr_t main_window_proc(WinWindow* w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
    case WM_DESTROY:
        win_post_quit_message(0);
        // pump_messages does not look for the quit message, so this flag is what ends the main
        // loop.
        game_state.quit_requested = 1;
        return 0;
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATEAPP:
    case WM_SYSCOMMAND:  // Alt+F4 and every other system command do nothing
        return 0;
    case WM_PAINT:
        // The begin and end pair marks the window as painted; without it Windows would keep
        // sending WM_PAINT.
        win_begin_paint(w);
        win_end_paint(w);
        return 1;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
        win_set_cursor(nullptr);
        return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        on_key(1, lparam);
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        on_key(0, lparam);
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        on_mouse(wparam, lparam);
        return 0;
    default:
        return win_def_window_proc(w, message, wparam, lparam);
    }
}

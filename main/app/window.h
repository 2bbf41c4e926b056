// The game's window: creation with the display and its palette, the message
// pump and the window procedure that feeds keyboard and mouse input.
#pragma once
#include <cstdint>

#include "platform/win32_window.h"

// Set when the command line begins with "debug" (any case): a window on the
// desktop instead of the full screen.
extern int windowed_mode;
extern WinWindow* main_window;
extern WinInstance* main_instance;

// Where the window procedure parks the cursor after each mouse message.
constexpr int CURSOR_PARK_X = 320;
constexpr int CURSOR_PARK_Y = 200;

// Mouse motion collected by the window procedure (pixels, relative to the
// parked cursor) and the last key-state word (bit 1 left, bit 2 right);
// read_mouse reads them and resets the sums.
struct WindowMouse {
    int32_t sum_x;
    int32_t sum_y;
    int32_t buttons;
};
extern WindowMouse window_mouse;

// 1 when the window, the display and the display palette are open; else 0
// after logging which step failed.
int init_windows(WinInstance* instance, WinInstance* previous, const char* command_line, int show_command);
int init_application(WinInstance* instance);
int init_instance(WinInstance* instance, int show_command);
// At most 17 messages a pass.
void pump_messages();
void hide_cursor();
void close_windows();
intptr_t main_window_proc(WinWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

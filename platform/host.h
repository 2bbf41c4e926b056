// The only module that talks to SDL2. It shows the visible surface in a window
// (640x480 scaled to the window with its aspect kept), fullscreen while the
// display is in exclusive mode, and turns SDL events into posted window
// messages. With ZEF_HEADLESS=1 it opens nothing and every call is a no-op, so
// surfaces live only in memory where tests read them back.
#pragma once
#include <cstdint>

struct WinWindow;
union SDL_Event;

bool host_headless();

// Opens the SDL window for the game's window; false when there is no display.
bool host_open_window(WinWindow* window, const char* title, int width, int height);
void host_close_window();
void host_set_fullscreen(bool on);
// The cursor is hidden and the mouse relative while the game hides it.
void host_set_cursor_hidden(bool hidden);

// Shows a picture: 8-bit pixels through a 256-entry palette of red, green,
// blue triples, or 16-bit pixels (palette ignored, may be null): 5:6:5, or 5:5:5 when
// bpp is 15.
void host_show(const uint8_t* pixels, int width, int height, int32_t pitch, int bpp, const uint8_t* rgb768);

// Turns pending SDL events into posted messages for the window and feeds the
// audio device (platform/host_audio.h); the message queue calls it whenever it
// runs empty, so at least once a pass of the message pump.
void host_poll_events();
// One SDL event as messages for the window (what host_poll_events does with
// each event it takes).
void host_handle_event(const SDL_Event* e);

// Input as the host hands it on from its devices, for scripted runs: a key by
// its set-1 scan code (each change goes to the window and to the keyboard
// device), relative mouse motion (the cursor moves with it) and a mouse button
// (0 left, 1 right, 2 middle, 3 the first side button).
void host_post_key(bool down, int scan_code, bool extended);
void host_post_mouse_motion(int dx, int dy);
void host_post_mouse_button(int button, bool down);

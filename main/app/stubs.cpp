// Temporary definitions of entry points whose modules have not landed yet.
// Each module deletes its own here when it lands. Every teardown here is safe
// to call at any time: the fatal stop may run before its module started.
#include <cstdint>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/window.h"

// rasterizer
void init_renderer() {}
void exit_renderer() {}

// frame-rate governor
void wait_one_frame() {}
FrameTimer game_timer = {1.0f, 1, 4, 1.0f, 1.0f / 30, 0};

// input (weak, so that tests can watch the window procedure's key events)
void release_input() {}
__attribute__((weak)) void key_event(int, int, int) {}
int dinput_keyboard_acquired;
int dinput_mouse_acquired;

// frame-rate governor state
int draw_this_frame = 1;

// level camera (its module allocates the record at start-up)
#include "main/level/camera.h"
Camera* camera;

// level drawing: the scope picture is never up before level play exists
#include "main/level/leveldraw.h"
uint8_t* get_scope_picture() { return nullptr; }

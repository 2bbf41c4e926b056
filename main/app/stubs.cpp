// Temporary definitions of entry points whose modules have not landed yet.
// Each module deletes its own here when it lands. Every teardown here is safe
// to call at any time: the fatal stop may run before its module started.
#include <cstdint>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/input.h"
#include "main/app/window.h"
#include "main/app/zeffopen.h"

// rasterizer
void init_renderer() {}
void exit_renderer() {}

// display palette and screen
void set_palette_entries(int, int, const uint8_t*) {}
void set_palette(int, int, const uint8_t*) {}
void get_palette(uint8_t* rgb768) { memset(rgb768, 0, 768); }
void wait_vblank() {}
void clear_screen() {}

// frame-rate governor
void wait_one_frame() {}
FrameTimer game_timer = {1.0f, 1, 4, 1.0f, 1.0f / 30, 0};

// configuration
ConfigRecord config;

// input
void release_input() {}

// window
void close_windows() {}

// file access and the scratch directory
void clear_scratch() {}

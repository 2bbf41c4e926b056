// Temporary definitions of entry points whose modules have not landed yet.
// Each module deletes its own here when it lands.
#include <cstdint>
#include <cstring>

#include "main/app/clock.h"
#include "main/app/display.h"
#include "main/app/memblock.h"
#include "platform/space.h"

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

// memory block
void* alloc_game_mem(uint32_t n) { return space_calloc(n); }

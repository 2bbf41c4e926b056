// Least forms of the hardware programs' drawing entry points whose real
// forms come with the hardware forms of the 2D and text drawing, the
// performance grid, the palette fades and the screenshot. Until then they
// draw nothing. Each module deletes its own here when it lands.
#include <cstdint>

#include "main/app/perfchec.h"
#include "main/frontend/optperf.h"
#include "main/app/screenshot.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/sprite.h"

// text on the 16-bit screen
void draw_f8_glyph(int, int, int, int) {}
void draw_big_text(int, int, int, const char*) {}
void draw_small_text(int, int, int, const char*) {}
void draw_big_text_scaled(int, int, int, const char*, float) {}

// 2D drawing on the 16-bit screen
void fill_rect(int, int, int, int, int) {}
void draw_rect(int, int, int, int, int) {}
void copy_bitmap(int, int, int, int, const uint8_t*) {}
void fade_palette_in(int, const uint8_t*) {}
void fade_palette_out(int, const uint8_t*) {}
void save_screenshot() {}

// the performance screen's grid and its test scene
void draw_speed_test_grid() {}
void optperf_render_test() {}
void remap_rect(const uint8_t*, int, int, int, int) {}


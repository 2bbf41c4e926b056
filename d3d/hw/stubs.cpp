// Least forms of the hardware programs' drawing entry points whose real
// forms come with the hardware forms of the sprite pair, the 2D and text
// drawing, the performance grid, the palette fades and the screenshot. Until
// then they draw nothing. Each module deletes its own here when it lands.
#include <cstdint>

#include "main/app/perfchec.h"
#include "main/frontend/optperf.h"
#include "main/app/screenshot.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/sprite.h"

// the hardware form of the sprite pair
void draw_rle_sprite_pair(int, int, const RleSprite*, const RleSprite*, int, int) {}

// the hardware form of the sprite aliens' draw call-back
struct ViewObject;
void draw_sprite_alien(ViewObject*) {}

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

// the inventory bar on the 16-bit screen
void draw_inventory_bar() {}

// the performance screen's grid and its test scene
void draw_speed_test_grid() {}
void optperf_render_test() {}
void remap_rect(const uint8_t*, int, int, int, int) {}

// the level's program variants: the effect, view, explosion and background
// textures at level entry and leave, the scope's palette set at once and its
// effect colours, the scene brackets and the scope's screen tint
#include "main/level/leveldraw.h"
#include "main/level/traverse.h"
void enter_level_display() {}
void leave_level_display() {}
void scope_fade_out() {}
void scope_colours() {}
void begin_level_scene() {}
void end_level_scene() {}
void draw_scope_lens() {}

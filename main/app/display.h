// The display entry points. The core calls these by name; each program links
// exactly one back-end that defines them (game_soft: soft/, the hardware
// programs: d3d/ or 3dfx/). Entry points drawn by later modules (triangles,
// background) are declared with their modules.
#pragma once
#include <cstdint>

// The screen every program shows: 640 x 480.
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;

int init_dd();            // non-zero on success
void exit_dd();
// The heap blocks the back-end keeps for the display (game_glide's texture
// cache and upload buffer), freed at the shut-down before the unfreed-memory
// report, which comes before exit_dd; empty in the other back-ends.
void release_display_memory();
int init_palette();       // non-zero on success
void init_renderer();
void exit_renderer();
// The 3D device behind the display: opened after init_palette (non-zero on
// success) and closed before exit_dd. The Direct3D programs open Direct3D
// here; the others have nothing to open.
int init_display_device();
void exit_display_device();
// After read_config: the back-end takes back from the option words just read
// what its device cannot do (the Direct3D programs; empty elsewhere).
void check_display_options();

void present_view();
// x, y: the view's top-left corner on the screen; old_x, old_y: where the
// target buffer last held the view (one present ago, two when flipping).
void present_view_at(int x, int y, int old_x, int old_y);
void present_picture(const uint8_t* pixels);  // 640 x 480, 640 bytes a row
void clear_screen();
// A 600 x 360 8-bit picture (rows of 600 bytes) over the view: game_soft
// copies it into the view buffer, the hardware programs convert it onto the
// screen at once.
void show_view_picture(const uint8_t* picture);

// Palette (RGB arguments: triples red, green, blue starting at entry first).
void set_palette_entries(int first, int count, const uint8_t* rgb);
void set_palette(int first, int count, const uint8_t* rgb);
void set_palette_range(int first, int count, const uint8_t* rgb);
void update_palette();
void tint_palette(int amount, int extra_red);
// The hardware programs' white level (the end-of-level fade): the screen
// flash (in game_glide the palette tint) becomes white with alpha
// min(level, 255), never lower than it was. game_soft whitens its palette
// instead: its form is empty.
void raise_white_level(int level);
void get_palette(uint8_t* rgb768);
void wait_vblank();

// 1 when the primary surface has a back buffer (present_view_at callers
// pass the position of two presents ago then).
extern int32_t display_flipping;

// Set by init_renderer: the level frame and the scripted-camera frame draw
// only while it is set.
extern int32_t renderer_ready;

// The Glide program's display: a 640 x 480 5:6:5 screen of two colour
// buffers on the accelerator, the clip window kept on the view, the palette
// with brightness as the board's gamma and the flash as a palette tint,
// locked access to either buffer, and the closing movie.
#pragma once
#include <cstdint>

struct DdSurface;
struct Thumbnail;

// The current palette (the raw one after the tint), 4 bytes an entry: blue,
// green, red, 0.
extern uint8_t glide_palette[256][4];

// The flash: the colour the palette is tinted towards and its weight (0: no
// tint).
struct GlideTint {
    uint8_t blue, green, red, weight;
};
extern GlideTint glide_tint;

// What every tint rebuilds translucent_colours 0..7 from (0xAARRGGBB).
constexpr int TRANSLUCENT_BASE_COLOURS = 8;
extern uint32_t translucent_base[TRANSLUCENT_BASE_COLOURS];

// The gamma of each Brightness level 0..7.
extern const float BRIGHTNESS_GAMMA[8];

// 5:6:5 pixels of count 4-byte palette entries (blue, green, red, unused).
void palette_to_565(uint16_t* dst, int count, const uint8_t* entries);
// A clear colour for the board: 0x00RRGGBB (brightness is the gamma here).
uint32_t make_glide_colour(uint8_t red, uint8_t green, uint8_t blue);
// The Glide colour of current palette entry index.
uint32_t glide_palette_colour(int index);

// Clears [left, right) x [top, bottom) of the back buffer (screen
// coordinates) in a Glide colour; the clip window returns to the view.
void glide_clear_rect(int left, int top, int right, int bottom, uint32_t colour);
// The clip window on the view at view_origin.
void glide_clip_view();
// lock_screen's lock of the back buffer with the pointer at (0, 0), and the
// same of the front buffer; non-zero when the lock fails (outputs unwritten).
int32_t glide_lock_frame(uint16_t** pixels, int32_t* pitch);
int32_t glide_lock_front(uint16_t** pixels, int32_t* pitch);

// make_thumbnail's Glide form: the raw palette, then for 45 rows and 64
// columns of the view (every 8th from column 44) the lowest palette index
// whose colour-table pixel is nearest to the back buffer's.
void glide_make_thumbnail(Thumbnail* t);
// fill_rect's Glide form: palette colour index over view columns left..right
// and rows top..bottom (inclusive).
void glide_fill_rect(int index, int left, int top, int right, int bottom);

// The movie player's frame call-back: a rectangle of the movie's 8-bit
// surface into the front buffer, then swapped away.
int blit_movie_frame(DdSurface* movie, uint32_t unused_a, uint32_t unused_b, int sx, int sy, int w, int h, int dx,
                     int dy);

// The scene bracket: a frame stamp a scene for the texture cache.
void begin_scene();
void end_scene();
void suspend_scene();
void resume_scene();

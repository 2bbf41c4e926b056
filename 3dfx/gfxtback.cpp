// Glide backgrounds.
#include "3dfx/gfxtback.h"
#include <cstring>
#include "3dfx/display.h"
#include "3dfx/texture.h"
#include "d3d/hw/backdrop.h"
#include "d3d/hw/backend.h"
#include "d3d/hw/prims.h"
#include "d3d/hw/screen16.h"
#include "main/app/memheap.h"
#include "main/level/camera.h"
#include "main/level/streamtube.h"
#include "main/render/maths.h"
#include "main/render/sky.h"
#include "main/render/stereo.h"
#include "main/app/winmain.h"

// Paints what lies behind a frame by writing pixels instead of drawing a textured surface. A
// level's picture is converted to a 5:6:5 copy; draw_background clears the rows above and below
// it, copies the visible rows into the locked back buffer and lays the flash over them. The
// stream's sky keeps no such copy: each draw moves the offsets in stream_sky by the camera's turn
// and looks the picture up through screen_colours. After a change of texture_palette the level's
// copy holds the old colours until convert_bg_picture runs again.
uint16_t* Background;
int32_t background_width, background_height;
StreamSky stream_sky;

// Freeing first means a second call does not leak, and leaves Background null with zero sizes when
// there is no picture. The sizes are set before the conversion because convert_bg_picture loops
// over them.
void make_bg_surfaces() {
    free_bg_surfaces();
    const SkyPicture& s = sky_picture;
    if (!s.pixels || s.width <= 0 || s.height <= 0) return;
    size_t bytes = size_t(s.width) * size_t(s.height) * 2;
    Background = static_cast<uint16_t*>(MemAllocFatal(bytes, "Background", __FILE__, __LINE__));
    background_width = s.width;
    background_height = s.height;
    convert_bg_picture();
}

void free_bg_surfaces() {
    if (Background) MemFree(Background, __FILE__, __LINE__);
    Background = nullptr;
    background_width = background_height = 0;
}

void convert_bg_picture() {
    if (!Background || !sky_picture.pixels) return;
    uint16_t table[256];
    palette_to_565(table, 256, reinterpret_cast<const uint8_t*>(texture_palette));
    const uint8_t* src = sky_picture.pixels;
    uint16_t* out = Background;
    for (int32_t y = 0; y < background_height; y++, src += background_width + 4)
        for (int32_t x = 0; x < background_width; x++) *out++ = table[src[x]];
}

// The remainder of a negative v is negative in C++, so n is added back: -1 with n = 600 gives 599.
// n must be above 0.
static int32_t wrap_into(int64_t v, int32_t n) {
    int64_t r = v % n;
    return int32_t(r < 0 ? r + n : r);
}

// One target row from a picture row: the piece from column x to the
// picture's edge, then whole rows from column 0 until w are covered.
static void copy_wrapped(uint16_t* dst, const uint16_t* row, int32_t width, int32_t x, int32_t w) {
    while (w > 0) {
        // With width 600, x 500 and w 250 this copies 100 pixels, then 150 from column 0. x must
        // not exceed width, or n turns negative and becomes a huge memcpy size; copy_background
        // wraps it beforehand.
        int32_t n = width - x < w ? width - x : w;
        memcpy(dst, row + x, size_t(n) * 2);
        dst += n;
        w -= n;
        x = 0;
    }
}

void copy_background(uint16_t* dst, int32_t pitch, int32_t w, int32_t h, int32_t top_row, int32_t scroll_x) {
    if (!Background || !dst || w <= 0 || h <= 0) return;
    int32_t x = wrap_into(scroll_x, background_width);
    // A top_row of -40 skips 40 target rows, so target row 40 takes picture row 0.
    int64_t first = top_row < 0 ? -int64_t(top_row) : 0;
    for (int64_t i = first; i < h; i++) {
        int64_t r = int64_t(top_row) + i;
        if (r >= background_height) break;
        copy_wrapped(dst + i * pitch, Background + r * background_width, background_width, x, w);
    }
}

void stream_sky_step(const float* m, int32_t eye_shift) {
    const float* q = stream_sky.previous;
    // Each bracket is a cross product of old and new matrix elements, 0 when they have not
    // changed. A horizontal bracket of 0.1 adds 30 columns, so an offset of 590 wraps to 20. The
    // previous matrix starts as zeros, so the first step adds no turn.
    int64_t v = trunc_i32(float(stream_sky.v_offset) + 180.0f * (m[6] * q[10] - m[10] * q[6]));
    int64_t h = trunc_i32(float(stream_sky.h_offset) + 300.0f * (m[0] * q[4] - m[4] * q[0]));
    h -= eye_shift;
    // q points into stream_sky.previous, so this copy must follow both sums; earlier, they would
    // compare m with itself.
    memcpy(stream_sky.previous, m, sizeof stream_sky.previous);
    stream_sky.h_offset = wrap_into(h, STREAM_SKY_W);
    stream_sky.v_offset = wrap_into(v, STREAM_SKY_H);
}

void copy_stream_sky(uint16_t* dst, int32_t pitch, const uint8_t* picture, const uint16_t* colours) {
    int32_t x = wrap_into(stream_sky.h_offset, STREAM_SKY_W);
    for (int32_t r = 0; r < STREAM_SKY_H; r++, dst += pitch) {
        // At v_offset 350, target rows 0..9 take picture rows 350..359 and row 10 takes row 0.
        // Nothing is clipped: dst needs room for 600 pixels in each of 360 rows.
        const uint8_t* row = picture + wrap_into(int64_t(stream_sky.v_offset) + r, STREAM_SKY_H) * STREAM_SKY_W;
        uint16_t* out = dst;
        for (int32_t c = x; c < STREAM_SKY_W; c++) *out++ = colours[row[c]];
        for (int32_t c = 0; c < x; c++) *out++ = colours[row[c]];
    }
}

// ---- draw_background ----

// The board's colour of a texture-palette entry.
static uint32_t texture_colour(uint32_t index) { return texture_palette[index & 0xFF] & 0xFFFFFF; }

// The flash over view rows top .. bottom - 1 (view coordinates), which the
// palette tint does not reach in the backdrop's 16-bit pixels.
static void flash_rows(int32_t top, int32_t bottom) {
    if (glide_tint.weight == 0) return;
    const GlideTint& t = glide_tint;
    // Entry 8 lies just past the eight that tint_palette rebuilds. Code -1037 is tint_rect's -1029
    // - tint with tint 8.
    translucent_colours[8] = uint32_t(t.weight) << 24 | uint32_t(t.red) << 16 | uint32_t(t.green) << 8 | t.blue;
    if (!(translucent_colours[8] >> 24)) return;
    ScreenVertex v[4] = {};
    const float corners[4][2] = {{0, float(top)}, {600, float(top)}, {0, float(bottom)}, {600, float(bottom)}};
    for (int i = 0; i < 4; i++) {
        v[i].sx = corners[i][0];
        v[i].sy = corners[i][1];
        v[i].z = 1.0f;
    }
    const TexCoord none{};
    draw_triangle(&v[0], &v[1], &v[2], &none, &none, &none, -1037);
    draw_triangle(&v[1], &v[3], &v[2], &none, &none, &none, -1037);
}

void draw_background(const ViewOrigin* origin, const ViewSize* size) {
    ViewOrigin p = origin ? *origin : ViewOrigin{0, 0};
    int32_t w = size->w, h = size->h;
    int32_t x = view_origin.x + p.x, y = view_origin.y + p.y;
    // Done before the mode tests, so the scroll is updated even when no picture is drawn.
    update_sky_scroll(w, h);
    if (background_mode == 1) return glide_clear_rect(x, y, x + w, y + h, texture_colour(16));
    if (background_mode != 0) return;
    const SkyPicture& s = sky_picture;
    int32_t top = s.scroll_y;
    // Target rows before picture row 0: top -40 gives 40, limited to h when the picture starts
    // below the target.
    int32_t above = top < 0 ? (-int64_t(top) < h ? -top : h) : 0;
    if (above > 0) glide_clear_rect(x, y, x + w, y + above, texture_colour(s.top_colour));
    if (above == h) return;
    // Target row r shows picture row top + r.
    int64_t end = int64_t(Background ? background_height : s.height) - top;
    // First target row past the picture: height 256 and top -40 give 296. A picture wholly above
    // the target gives 0, and the bottom colour fills everything.
    int32_t below = int32_t(end < 0 ? 0 : end > h ? h : end);
    if (below < h) {
        glide_clear_rect(x, y + below, x + w, y + h, texture_colour(s.bottom_colour));
        if (below == 0) return;
    }
    if (!Background || below <= above) return;
    uint16_t* frame;
    int32_t pitch;
    if (glide_lock_frame(&frame, &pitch) != 0) return;
    int32_t rows = pitch / 2;
    // x and y already include view_origin, hence the lock at screen (0, 0). Passing below as the
    // height keeps the copy off the bottom fill.
    copy_background(frame + ptrdiff_t(y) * rows + x, rows, w, below, top, s.scroll_x);
    unlock_screen();
    // Drawn after the unlock, over the copied rows only, and in view coordinates because
    // glide_vertex adds view_origin itself.
    flash_rows(p.y + above, p.y + below);
}

// The backdrop's 16-bit copy holds the pictures' colours without the
// brightness, which is the board's gamma.
void remake_bg_surfaces() {}

// ---- the stream sky ----

void draw_stream_sky() {
    // Stepping before the picture test keeps the stored matrix current even when nothing is drawn.
    stream_sky_step(camera->axes.m, game_state.stereo_view ? eye_pixel_shift : 0);
    if (!stream.bg.pixels) return;
    uint16_t* view;
    int32_t pitch;
    if (lock_screen(&view, &pitch) != 0) return;
    copy_stream_sky(view, pitch / 2, stream.bg.pixels, screen_colours);
    unlock_screen();
}

// The stream's background is its sky, drawn straight from the stream's
// picture: nothing to keep beside it.
void draw_stream_background() { draw_stream_sky(); }
void make_stream_bg_surface() {}
void free_stream_bg_surface() {}

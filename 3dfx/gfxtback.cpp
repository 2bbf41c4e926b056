// Glide backgrounds.
#include "3dfx/gfxtback.h"
#include <cstring>
#include "3dfx/display.h"
#include "3dfx/texture.h"
#include "main/app/memheap.h"
#include "main/render/sky.h"

uint16_t* Background;
int32_t background_width, background_height;
StreamSky stream_sky;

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

static int32_t wrap_into(int64_t v, int32_t n) {
    int64_t r = v % n;
    return int32_t(r < 0 ? r + n : r);
}

// One target row from a picture row: the piece from column x to the
// picture's edge, then whole rows from column 0 until w are covered.
static void copy_wrapped(uint16_t* dst, const uint16_t* row, int32_t width, int32_t x, int32_t w) {
    while (w > 0) {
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
    int64_t first = top_row < 0 ? -int64_t(top_row) : 0;
    for (int64_t i = first; i < h; i++) {
        int64_t r = int64_t(top_row) + i;
        if (r >= background_height) break;
        copy_wrapped(dst + i * pitch, Background + r * background_width, background_width, x, w);
    }
}

// Truncation that stays defined for values no int holds.
static int32_t trunc_i32(float v) {
    if (v >= -2147483648.0f && v < 2147483648.0f) return int32_t(v);
    return 0;
}

void stream_sky_step(const float* m, int32_t eye_shift) {
    const float* q = stream_sky.previous;
    int64_t v = trunc_i32(float(stream_sky.v_offset) + 180.0f * (m[6] * q[10] - m[10] * q[6]));
    int64_t h = trunc_i32(float(stream_sky.h_offset) + 300.0f * (m[0] * q[4] - m[4] * q[0]));
    h -= eye_shift;
    memcpy(stream_sky.previous, m, sizeof stream_sky.previous);
    stream_sky.h_offset = wrap_into(h, STREAM_SKY_W);
    stream_sky.v_offset = wrap_into(v, STREAM_SKY_H);
}

void copy_stream_sky(uint16_t* dst, int32_t pitch, const uint8_t* picture, const uint16_t* colours) {
    int32_t x = wrap_into(stream_sky.h_offset, STREAM_SKY_W);
    for (int32_t r = 0; r < STREAM_SKY_H; r++, dst += pitch) {
        const uint8_t* row = picture + wrap_into(int64_t(stream_sky.v_offset) + r, STREAM_SKY_H) * STREAM_SKY_W;
        uint16_t* out = dst;
        for (int32_t c = x; c < STREAM_SKY_W; c++) *out++ = colours[row[c]];
        for (int32_t c = 0; c < x; c++) *out++ = colours[row[c]];
    }
}

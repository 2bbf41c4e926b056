// The walk of a run-coded sprite stream shared by every back-end: rows
// outside the view are walked past, columns clipped to 0..599 and to the
// sprite's width, at most height rows drawn; the pixels go to a sink that
// writes them into its own screen (an 8-bit buffer, or the hardware
// programs' locked 16-bit screen).
//
// A sink has: Row row(int y); void put(Row r, int x, uint8_t index);
// void fill(Row r, int x, int n, uint8_t index).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "main/app/viewbuf.h"

// One operation of a row: the code at s and the bytes it takes (a literal's
// pixels, a run's colour), all inside the limit. Returns the code.
uint8_t rle_op(const RleLimit& limit, const uint8_t* s);
// Walks past one row of the stream without drawing. Returns the row's end
// byte position (254 or 255).
const uint8_t* skip_rle_row(const uint8_t* s, const RleLimit& limit);

// An 8-bit buffer of the given pitch.
struct RleBufferSink {
    uint8_t* base;
    int pitch;
    uint8_t* row(int y) { return base + ptrdiff_t(y) * pitch; }
    void put(uint8_t* r, int x, uint8_t index) { r[x] = index; }
    void fill(uint8_t* r, int x, int n, uint8_t index) { memset(r + x, index, size_t(n)); }
};

// Where the rows of a sprite go: the sprite's left edge x, and the columns
// lo..hi-1 (relative to x) that may be written, never beyond the sprite's
// width. Mirrored rows put stream column c at width-1-c: the same place a
// row decoded backwards and right-aligned would take, without a row buffer
// of fixed size, so the mirrored forms cannot overrun one on a wide sprite.
struct RleRowClip {
    int x;
    int lo;
    int hi;
    int width;
    bool mirror;
};

template <class Sink, class Row>
void rle_fill_clipped(Sink& sink, Row row, const RleRowClip& clip, int from, int n, uint8_t colour) {
    int a = clip.mirror ? clip.width - from - n : from;
    int b = a + n;
    if (a < clip.lo) a = clip.lo;
    if (b > clip.hi) b = clip.hi;
    if (a < b) sink.fill(row, clip.x + a, b - a, colour);
}

// Draws one row of the stream into the sink's row; returns the position of
// the byte that ended it (254 or 255).
template <class Sink, class Row>
const uint8_t* rle_draw_row(Sink& sink, Row row, const uint8_t* s, const RleRowClip& clip, const RleLimit& limit) {
    int col = 0;
    for (;;) {
        uint8_t b = rle_op(limit, s);
        if (b >= RLE_END_ROW) return s;
        s++;
        if (b <= RLE_LITERAL_MAX) {
            for (int i = 0; i <= b; i++, col++) {
                uint8_t p = s[i];
                int c = clip.mirror ? clip.width - 1 - col : col;
                if (p && c >= clip.lo && c < clip.hi) sink.put(row, clip.x + c, p);
            }
            s += b + 1;
        } else {
            int n = b - RLE_RUN_BIAS;
            if (*s) rle_fill_clipped(sink, row, clip, col, n, *s);
            s++;
            col += n;
        }
    }
}

enum RleForm { RLE_PLAIN = 0, RLE_MIRROR = 1, RLE_FLIP = 2, RLE_TURNED = 3 };

// Every sprite form, clipped to the 600 x 360 view on all four sides.
template <class Sink>
void draw_rle_form(Sink& sink, int x, int y, RleSize size, const uint8_t* s, int form) {
    if (x >= VIEW_WIDTH || y >= VIEW_HEIGHT || x <= -size.width || y <= -size.height) return;
    RleRowClip clip;
    clip.x = x;
    clip.lo = x < 0 ? -x : 0;
    clip.hi = VIEW_WIDTH - x < size.width ? VIEW_WIDTH - x : size.width;
    clip.width = size.width;
    clip.mirror = (form & RLE_MIRROR) != 0;
    bool flip = (form & RLE_FLIP) != 0;
    int row_step = flip ? -1 : 1;
    int row_y = flip ? y + size.height - 1 : y;
    RleLimit limit = rle_limit(s);
    for (int k = 0; k < size.height; k++, row_y += row_step) {
        bool before_view = flip ? row_y >= VIEW_HEIGHT : row_y < 0;
        bool past_view = flip ? row_y < 0 : row_y >= VIEW_HEIGHT;
        if (past_view) return;
        if (before_view)
            s = skip_rle_row(s, limit);
        else
            s = rle_draw_row(sink, sink.row(row_y), s, clip, limit);
        if (*s == RLE_END) return;
        s++;
    }
}

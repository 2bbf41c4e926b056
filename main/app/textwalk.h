// The glyph walk of the text drawing entry points, shared by every back-end:
// which pixels of which glyph land where, given to a pixel sink that writes
// them into its own screen (game_soft: the 8-bit view; the hardware
// programs: the locked 16-bit screen through the colour table).
//
// A sink has: bool ok() (false: nothing can be drawn, e.g. a failed lock);
// Row row(int y) for view row y; void put(Row r, int x, uint8_t index).
// Rows and columns outside the view are never handed to it.
#pragma once
#include <cstdint>

#include "main/app/text.h"
#include "main/app/viewbuf.h"

inline void need_fonts() {
    if (!fonts_bound) bind_fonts();
}

// One glyph of a proportional font with its top-left corner at (x, top).
template <class Sink>
void walk_glyph(Sink& s, const uint8_t* glyph, int x, int top) {
    int rows = int8_t(glyph[0]) + int8_t(glyph[1]) + 1;
    int width = glyph[2];
    const uint8_t* pixels = glyph + FONT_GLYPH_HEADER;
    int r0 = top < 0 ? -top : 0;
    int r1 = rows < VIEW_HEIGHT - top ? rows : VIEW_HEIGHT - top;
    int c0 = x < 0 ? -x : 0;
    int c1 = width < VIEW_WIDTH - x ? width : VIEW_WIDTH - x;
    for (int r = r0; r < r1; r++) {
        const uint8_t* src = pixels + r * width;
        auto row = s.row(top + r);
        for (int c = c0; c < c1; c++)
            if (src[c]) s.put(row, x + c, src[c]);
    }
}

// The text from pen x at baseline y; the pen after the last character.
template <class Sink>
int walk_text(Sink& s, const uint8_t* font, int missing_advance, int x, int y, const char* text) {
    for (const char* p = text; *p; p++) {
        const uint8_t* glyph = font_glyph(font, uint8_t(*p));
        if (!glyph) {
            x += missing_advance;
            continue;
        }
        walk_glyph(s, glyph, x, y - int8_t(glyph[0]));
        x += glyph[2];
    }
    return x;
}

// One glyph scaled by 16.16 steps through its rows and columns.
template <class Sink>
void walk_glyph_scaled(Sink& s, const uint8_t* glyph, int pen, int y, float scale, int64_t step) {
    int ascent = int8_t(glyph[0]);
    int rows = ascent + int8_t(glyph[1]) + 1;
    int width = glyph[2];
    const uint8_t* pixels = glyph + FONT_GLYPH_HEADER;
    int top = int(float(y) - scale * float(ascent));
    int64_t row_pos = int64_t(ascent) * 65536 - step * (y - top);
    int64_t row_end = int64_t(rows) * 65536;
    int64_t col_end = int64_t(width) * 65536;
    int sy = top;
    if (sy < 0) {  // rows above the view: only their source positions
        row_pos += step * -sy;
        sy = 0;
    }
    for (; row_pos < row_end && sy < VIEW_HEIGHT; sy++, row_pos += step) {
        const uint8_t* src = pixels + (row_pos < 0 ? 0 : row_pos >> 16) * width;
        auto row = s.row(sy);
        int64_t col_pos = 0;
        int sx = pen;
        if (sx < 0) {
            col_pos = step * -sx;
            sx = 0;
        }
        for (; col_pos < col_end && sx < VIEW_WIDTH; sx++, col_pos += step) {
            uint8_t b = src[col_pos >> 16];
            if (b) s.put(row, sx, b);
        }
    }
}

// The big font scaled from pen x at baseline y (the caller has taken out the
// scales that draw nothing or draw unscaled); the pen after the text.
template <class Sink>
int walk_text_scaled(Sink& s, int x, int y, const char* text, float scale) {
    int64_t step = int64_t(65536.0f / scale);
    if (step < 1) step = 1;  // scales beyond 65536 would never leave a row
    int pen = x;
    for (const char* p = text; *p && pen < VIEW_WIDTH; p++) {
        const uint8_t* glyph = font_glyph(font_big, uint8_t(*p));
        if (!glyph) {
            pen = int(float(pen) + float(BIG_MISSING_ADVANCE) * scale);
            continue;
        }
        walk_glyph_scaled(s, glyph, pen, y, scale, step);
        pen = int(float(pen) + scale * float(glyph[2]));
    }
    return pen;
}

// ---- the four entry points over a sink type (made for each call) ----

template <class Sink>
void text_f8_glyph(int c, int colour, int x, int y) {
    need_fonts();
    if (!font_f8) return;
    Sink s;
    if (!s.ok()) return;
    const uint8_t* rows = font_f8 + 8 * (c & 255);
    for (int r = 0; r < 8; r++) {
        if (y + r < 0 || y + r >= VIEW_HEIGHT) continue;
        auto row = s.row(y + r);
        for (int b = 0; b < 8; b++)
            if (rows[r] & (0x80 >> b) && x + b >= 0 && x + b < VIEW_WIDTH) s.put(row, x + b, uint8_t(colour));
    }
}

// The sink lives only while the glyphs are drawn: the blink frame draws
// through the rectangle entry point afterwards.
template <class Sink>
bool text_walk(const uint8_t* font, int missing, int x, int y, const char* text, int* end) {
    Sink s;
    if (!s.ok()) return false;
    *end = walk_text(s, font, missing, x, y, text);
    return true;
}

template <class Sink>
void text_big(int frame, int x, int y, const char* text) {
    need_fonts();
    int end;
    if (!text || !text_walk<Sink>(font_big, BIG_MISSING_ADVANCE, x, y, text, &end)) return;
    if (frame) draw_blink_frame(x, y - 26, end, y + 5);
}

template <class Sink>
void text_small(int frame, int x, int y, const char* text) {
    need_fonts();
    int end;
    if (!text || !text_walk<Sink>(font_small, SMALL_MISSING_ADVANCE, x, y, text, &end)) return;
    if (frame) draw_small_text_frame(x, y, end, text);
}

template <class Sink>
void text_big_scaled(int frame, int x, int y, const char* text, float scale) {
    if (scale <= 0.05f) return;
    if (scale == 1.0f) {
        text_big<Sink>(frame, x, y, text);
        return;
    }
    need_fonts();
    if (!text) return;
    int pen;
    {
        Sink s;
        if (!s.ok()) return;
        pen = walk_text_scaled(s, x, y, text, scale);
    }
    if (frame) draw_blink_frame(x, int(float(y) - 26.0f * scale), pen, int(float(y) + 5.0f * scale));
}

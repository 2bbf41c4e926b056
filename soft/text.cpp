// game_soft's forms of the text drawing entry points: glyph bytes are copied
// straight into the 8-bit view, 0 bytes left out. Rows and columns that fall
// outside the view are skipped, so a text that runs off an edge loses only
// its pixels there.
#include "main/app/text.h"

#include <cstdint>

#include "main/app/viewbuf.h"

namespace {

void need_fonts() {
    if (!fonts_bound) bind_fonts();
}

// One glyph of a proportional font with its top-left corner at (x, top).
void blit_glyph(const uint8_t* glyph, int x, int top) {
    int rows = int8_t(glyph[0]) + int8_t(glyph[1]) + 1;
    int width = glyph[2];
    const uint8_t* pixels = glyph + FONT_GLYPH_HEADER;
    int r0 = top < 0 ? -top : 0;
    int r1 = rows < VIEW_HEIGHT - top ? rows : VIEW_HEIGHT - top;
    int c0 = x < 0 ? -x : 0;
    int c1 = width < VIEW_WIDTH - x ? width : VIEW_WIDTH - x;
    for (int r = r0; r < r1; r++) {
        const uint8_t* src = pixels + r * width;
        uint8_t* row = ViewBuffer + (top + r) * VIEW_PITCH;
        for (int c = c0; c < c1; c++)
            if (src[c]) row[x + c] = src[c];
    }
}

// Draws the text from pen x at baseline y; the pen after the last character.
int draw_proportional(const uint8_t* font, int missing_advance, int x, int y, const char* text) {
    for (const char* p = text; *p; p++) {
        const uint8_t* glyph = font_glyph(font, uint8_t(*p));
        if (!glyph) {
            x += missing_advance;
            continue;
        }
        blit_glyph(glyph, x, y - int8_t(glyph[0]));
        x += glyph[2];
    }
    return x;
}

// One glyph scaled by 16.16 steps through its rows and columns.
void blit_glyph_scaled(const uint8_t* glyph, int pen, int y, float scale, int64_t step) {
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
        uint8_t* dest = ViewBuffer + sy * VIEW_PITCH;
        int64_t col_pos = 0;
        int sx = pen;
        if (sx < 0) {
            col_pos = step * -sx;
            sx = 0;
        }
        for (; col_pos < col_end && sx < VIEW_WIDTH; sx++, col_pos += step) {
            uint8_t b = src[col_pos >> 16];
            if (b) dest[sx] = b;
        }
    }
}

}  // namespace

void draw_f8_glyph(int c, int colour, int x, int y) {
    need_fonts();
    if (!font_f8) return;
    const uint8_t* rows = font_f8 + 8 * (c & 255);
    for (int r = 0; r < 8; r++) {
        if (y + r < 0 || y + r >= VIEW_HEIGHT) continue;
        for (int b = 0; b < 8; b++)
            if (rows[r] & (0x80 >> b) && x + b >= 0 && x + b < VIEW_WIDTH)
                ViewBuffer[(y + r) * VIEW_PITCH + x + b] = uint8_t(colour);
    }
}

void draw_big_text(int frame, int x, int y, const char* text) {
    need_fonts();
    if (!text) return;
    int end = draw_proportional(font_big, BIG_MISSING_ADVANCE, x, y, text);
    if (frame) draw_blink_frame(x, y - 26, end, y + 5);
}

void draw_small_text(int frame, int x, int y, const char* text) {
    need_fonts();
    if (!text) return;
    int end = draw_proportional(font_small, SMALL_MISSING_ADVANCE, x, y, text);
    if (frame) draw_small_text_frame(x, y, end, text);
}

void draw_big_text_scaled(int frame, int x, int y, const char* text, float scale) {
    if (scale <= 0.05f) return;
    if (scale == 1.0f) {
        draw_big_text(frame, x, y, text);
        return;
    }
    need_fonts();
    if (!text) return;
    int64_t step = int64_t(65536.0f / scale);
    if (step < 1) step = 1;  // scales beyond 65536 would never leave a row
    int pen = x;
    for (const char* p = text; *p && pen < VIEW_WIDTH; p++) {
        const uint8_t* glyph = font_glyph(font_big, uint8_t(*p));
        if (!glyph) {
            pen = int(float(pen) + float(BIG_MISSING_ADVANCE) * scale);
            continue;
        }
        blit_glyph_scaled(glyph, pen, y, scale, step);
        pen = int(float(pen) + scale * float(glyph[2]));
    }
    if (frame) draw_blink_frame(x, int(float(y) - 26.0f * scale), pen, int(float(y) + 5.0f * scale));
}

// game_soft's forms of the view drawing entry points: everything is written
// straight into the 8-bit view buffer.
#include "main/app/viewbuf.h"

#include <cstring>

#include "main/app/clock.h"
#include "main/app/display.h"

void show_view_picture(const uint8_t* picture) { memcpy(ViewBuffer, picture, VIEW_BYTES); }

void clear_view() {
    memset(ViewBuffer, 0, VIEW_BYTES);
}

void clear_view_16() {
    memset(ViewBuffer, 16, VIEW_BYTES);
}

static void fill_span(int colour, int x1, int x2, int y) {
    if (x2 >= x1)
        memset(ViewBuffer + y * VIEW_PITCH + x1, colour, size_t(x2 - x1 + 1));
}

void fill_rect(int colour, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; y++)
        fill_span(colour, x1, x2, y);
}

void draw_rect(int colour, int x1, int y1, int x2, int y2) {
    fill_span(colour, x1, x2, y1);
    int y = y1 + 1;
    for (; y < y2; y++) {
        plot_pixel(x1, y, colour);
        plot_pixel(x2, y, colour);
    }
    // One row below the last side row: y2, or y1 + 1 for a flat rectangle.
    fill_span(colour, x1, x2, y);
}

void fill_rows_16(uint8_t* dest, int width, int rows) {
    for (int r = 0; r < rows; r++, dest += VIEW_PITCH)
        memset(dest, 16, size_t(width));
}

void remap_rect(const uint8_t* table, int x, int y, int width, int rows) {
    uint8_t* row = ViewBuffer + y * VIEW_PITCH + x;
    for (int r = 0; r < rows; r++, row += VIEW_PITCH)
        for (int i = 0; i < width; i++)
            row[i] = table[row[i]];
}

void copy_bitmap(int x, int y, int width, int rows, const uint8_t* pixels) {
    BitmapClip c;
    if (!clip_bitmap(x, y, width, rows, &c)) return;
    for (int r = c.top; r < c.bottom; r++)
        memcpy(ViewBuffer + (y + r) * VIEW_PITCH + x + c.left, pixels + size_t(r) * size_t(width) + size_t(c.left),
               size_t(c.columns));
}

void draw_rle_sprite_fast(int x, int y, RleSize size, const uint8_t* stream) {
    // No right clipping: a sprite that starts inside and crosses the right
    // edge is refused whole.
    if (x > 0 && x + size.width > VIEW_WIDTH) return;
    draw_rle_sprite_view(x, y, size, stream);
}

void draw_rle_sprite_view(int x, int y, RleSize size, const uint8_t* stream) {
    draw_rle_sprite(x, y, size, stream, ViewBuffer, VIEW_PITCH);
}

// Decoding stops at the end word or when the view is full, whatever the
// counts of the last word say; only the bytes that are copied must be there.
void unpack_rle_screen(const uint8_t* s) {
    RleLimit limit = rle_limit(s);
    int at = 0;
    while (at < VIEW_BYTES) {
        rle_need(limit, s, 2);
        uint16_t w = uint16_t(s[0] | s[1] << 8);
        s += 2;
        if (w == RLE_SCREEN_END)
            return;
        int copy = 0;
        if (w <= RLE_SCREEN_COPY4_MAX) {
            copy = 4 * w;
        } else if (w < RLE_SCREEN_END) {
            at += w & 0x0FFF;
            continue;
        } else {
            copy = (w & 0xFF) < 3 ? w & 0xFF : 3;
        }
        int n = copy < VIEW_BYTES - at ? copy : VIEW_BYTES - at;
        rle_need(limit, s, uint32_t(n));
        memcpy(ViewBuffer + at, s, size_t(n));
        s += n;
        at += copy;
    }
}

void fade_palette_out(int steps, const uint8_t* palette) {
    int step = palette_fade_step(steps);
    uint8_t rgb[768];
    memcpy(rgb, palette, sizeof rgb);
    int at_zero;
    do {
        at_zero = 0;
        for (uint8_t& c : rgb) {
            if (c > step) {
                c = uint8_t(c - step);
            } else {
                c = 0;
                at_zero++;
            }
        }
        set_palette(0, 256, rgb);
        wait_one_frame();
    } while (at_zero < 200);
    memset(rgb, 0, sizeof rgb);
    set_palette(0, 256, rgb);
}

void fade_palette_in(int steps, const uint8_t* palette) {
    int step = palette_fade_step(steps);
    uint8_t rgb[768] = {};
    int at_target;
    do {
        at_target = 0;
        for (int i = 0; i < 768; i++) {
            if (rgb[i] + step < palette[i]) {
                rgb[i] = uint8_t(rgb[i] + step);
            } else {
                rgb[i] = palette[i];
                at_target++;
            }
        }
        set_palette(0, 256, rgb);
        wait_one_frame();
    } while (at_target < 140);
    set_palette(0, 256, palette);
}

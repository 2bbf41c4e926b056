// The hardware programs' forms of the view drawing entry points: each locks
// the 16-bit screen for its own length and writes the screen colour of every
// palette index the 8-bit form would have written, at view coordinates.
// What only changes the 8-bit palette or view does nothing here.
#include "main/app/viewbuf.h"

#include "d3d/hw/screen16.h"
#include "main/app/rlewalk.h"

// Callers keep the rectangles inside the view.
void draw_rect(int colour, int x1, int y1, int x2, int y2) {
    LockedScreen s;
    if (!s.ok()) return;
    int width = x2 - x1 + 1;
    fill_row_16(s.row(y1) + x1, colour, width);
    int y = y1 + 1;
    for (; y < y2; y++) {
        s.put(s.row(y), x1, uint8_t(colour));
        s.put(s.row(y), x2, uint8_t(colour));
    }
    // One row below the last side row: y2, or y1 + 1 for a flat rectangle.
    fill_row_16(s.row(y) + x1, colour, width);
}

void copy_bitmap(int x, int y, int width, int rows, const uint8_t* pixels) {
    BitmapClip c;
    if (!clip_bitmap(x, y, width, rows, &c)) return;
    LockedScreen s;
    if (!s.ok()) return;
    for (int r = c.top; r < c.bottom; r++)
        convert_row_16(s.row(y + r) + x + c.left, pixels + size_t(r) * size_t(width) + size_t(c.left), c.columns);
}

void remap_rect(const uint8_t*, int, int, int, int) {}
void fade_palette_out(int, const uint8_t*) {}
void fade_palette_in(int, const uint8_t*) {}

void draw_rle_sprite_view(int x, int y, RleSize size, const uint8_t* stream) {
    LockedScreen s;
    if (s.ok()) draw_rle_form(s, x, y, size, stream, RLE_PLAIN);
}

// Clipped on all four sides as well: the screen has room beside the view,
// but what lies there is not the view's.
void draw_rle_sprite_fast(int x, int y, RleSize size, const uint8_t* stream) {
    draw_rle_sprite_view(x, y, size, stream);
}

uint8_t nearest_screen_colour(uint16_t pixel) {
    int best = 0, best_distance = 0x10000;
    for (int i = 0; i < SCREEN_COLOURS; i++) {
        int d = screen_colours[i] > pixel ? screen_colours[i] - pixel : pixel - screen_colours[i];
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return uint8_t(best);
}

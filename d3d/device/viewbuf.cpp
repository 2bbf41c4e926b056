// The Direct3D programs' rectangle fill and save thumbnail, on the locked
// 16-bit screen (game_glide has its own forms of both).
#include "main/app/viewbuf.h"

#include "d3d/hw/screen16.h"
#include "main/app/display.h"
#include "main/frontend/savegame.h"

// Callers keep the rectangle inside the view.
void fill_rect(int colour, int x1, int y1, int x2, int y2) {
    if (y2 < y1 || x2 < x1) return;
    LockedScreen s;
    if (!s.ok()) return;
    for (int y = y1; y <= y2; y++) fill_row_16(s.row(y) + x1, colour, x2 - x1 + 1);
}

// The screen's pixels turned back into palette indices; all 0 when the
// screen cannot be locked.
void make_thumbnail(Thumbnail* t) {
    get_palette(t->palette);
    LockedScreen s;
    for (int j = 0; j < THUMB_HEIGHT; j++)
        for (int i = 0; i < THUMB_WIDTH; i++)
            t->pixels[j * THUMB_WIDTH + i] = s.ok() ? nearest_screen_colour(s.row(8 * j)[44 + 8 * i]) : 0;
}

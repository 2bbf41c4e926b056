// The HUD blit of the hardware programs: into the locked 16-bit screen
// through the colour table, at the view's coordinates.
#include "main/level/hud.h"

#include <cstddef>
#include "d3d/hw/screen16.h"
#include "main/app/viewbuf.h"

void draw_hud_image(const uint8_t* pixels, int row_length, int x, int y, int w, int h, int transparent) {
    if (!pixels) return;
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + w > VIEW_WIDTH ? VIEW_WIDTH : x + w;
    int y1 = y + h > VIEW_HEIGHT ? VIEW_HEIGHT : y + h;
    if (x0 >= x1 || y0 >= y1) return;
    uint16_t* screen;
    int32_t pitch;
    if (lock_screen(&screen, &pitch) != 0) return;
    for (int row = y0; row < y1; row++) {
        const uint8_t* from = pixels + size_t(row - y) * size_t(row_length) + (x0 - x);
        uint16_t* to = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(screen) + ptrdiff_t(row) * pitch) + x0;
        for (int col = x0; col < x1; col++, from++, to++)
            if (*from != uint8_t(transparent)) *to = screen_colours[*from];
    }
    unlock_screen();
}

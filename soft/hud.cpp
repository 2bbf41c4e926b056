// game_soft's HUD blit into the 8-bit view.
#include "main/level/hud.h"

#include <cstddef>
#include "main/app/viewbuf.h"

void draw_hud_image(const uint8_t* pixels, int row_length, int x, int y, int w, int h, int transparent) {
    if (!pixels || !ViewBuffer) return;
    // Sizes come from the bundle: what lies off the view is not drawn.
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + w > VIEW_WIDTH ? VIEW_WIDTH : x + w;
    int y1 = y + h > VIEW_HEIGHT ? VIEW_HEIGHT : y + h;
    for (int row = y0; row < y1; row++) {
        const uint8_t* from = pixels + size_t(row - y) * size_t(row_length) + (x0 - x);
        uint8_t* to = ViewBuffer + size_t(row) * VIEW_PITCH + x0;
        for (int col = x0; col < x1; col++, from++, to++)
            if (*from != uint8_t(transparent)) *to = *from;
    }
}

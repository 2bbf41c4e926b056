// game_soft's forms of the end movie's call-backs: the movie's palette goes
// to the display's DirectDraw palette, its frames straight onto the primary
// surface.
#include "main/level/finish.h"

#include "main/app/ddisplay.h"
#include "main/app/window.h"
#include "platform/ddraw.h"
#include "platform/win32_window.h"

void set_movie_palette(const uint8_t* rgb768, int first, int count) {
    DdPalette* palette = display_in_use ? display_in_use->palette : nullptr;
    if (count <= 0 || !palette || first < 0) return;
    // Entries from 256 on are dropped: there are no more.
    if (first >= 256) return;
    if (count > 256 - first) count = 256 - first;
    DdPaletteEntry entries[256];
    for (int i = 0; i < count; i++) {
        const uint8_t* c = rgb768 + 3 * (first + i);
        entries[i] = DdPaletteEntry{uint8_t(c[0] << 2 | c[0] >> 4), uint8_t(c[1] << 2 | c[1] >> 4),
                                    uint8_t(c[2] << 2 | c[2] >> 4), 0};
    }
    dd_palette_set_entries(palette, 0, first, count, entries);
}

int blit_movie_frame(DdSurface* surface, uint32_t, uint32_t, int sx, int sy, int w, int h, int dx, int dy) {
    DdSurface* primary = display_in_use ? display_in_use->primary : nullptr;
    if (!primary || !surface) return DDERR_INVALIDOBJECT;
    const DdRect source{sx, sy, sx + w, sy + h};
    WinPoint at{dx, dy};
    win_client_to_screen(main_window, &at);
    WinRect r{0, 0, w, h};
    win_offset_rect(&r, at.x, at.y);
    const DdRect dest{r.left, r.top, r.right, r.bottom};
    DdResult result;
    do
        result = dd_surface_blt(primary, &dest, surface, &source, 0, nullptr);
    while (result == DDERR_WASSTILLDRAWING);
    return int(result);
}

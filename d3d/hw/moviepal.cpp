// The movie player's palette call-back of the hardware programs: its 6-bit
// components widened and set as the palette, with the brightness.
#include "d3d/hw/screen16.h"
#include "main/app/display.h"

void set_movie_palette(const uint8_t* rgb768, int first, int count) {
    if (first < 0 || count <= 0 || first >= 256) return;
    if (count > 256 - first) count = 256 - first;
    uint8_t rgb[768];
    for (int i = 0; i < 3 * count; i++) {
        uint8_t c = rgb768[3 * first + i];
        rgb[i] = uint8_t(c << 2 | c >> 4);
    }
    set_palette(first, count, rgb);
}

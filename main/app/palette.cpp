// The display palette's shadow copy and its read-back.
#include "main/app/palette.h"

#include "main/app/config.h"
#include "main/app/display.h"

// Keeps a blue-first copy of the palette, filled from RGB triples with the range clipped on the
// way in; reads swap the bytes back without clipping, so their range must already lie within the
// table.
uint8_t palette_shadow[PALETTE_ENTRIES][4];

bool store_palette_shadow(int* first, int* count, const uint8_t* rgb) {
    int f = *first, n = *count;
    if (f < 0) {
        // Subtracting a negative f moves rgb past the skipped triples: first -2 with count 5 skips
        // 6 bytes and stores three entries from 0.
        rgb -= 3 * f;
        n += f;
        f = 0;
    }
    if (n > PALETTE_ENTRIES - f) n = PALETTE_ENTRIES - f;
    if (n <= 0 || !rgb) return false;
    for (int i = 0; i < n; i++) {
        uint8_t* e = palette_shadow[f + i];
        e[0] = rgb[3 * i + 2];
        e[1] = rgb[3 * i + 1];
        e[2] = rgb[3 * i];
    }
    *first = f;
    *count = n;
    return true;
}

void read_palette_shadow(int first, int count, uint8_t* rgb) {
    for (int i = 0; i < count; i++) {
        const uint8_t* e = palette_shadow[first + i];
        rgb[3 * i] = e[2];
        rgb[3 * i + 1] = e[1];
        rgb[3 * i + 2] = e[0];
    }
}

void get_palette(uint8_t* rgb768) { read_palette_shadow(0, PALETTE_ENTRIES, rgb768); }

int palette_brightness() {
    int b = config.Brightness;
    return b < 0 ? 0 : b > 7 ? 7 : b;
}

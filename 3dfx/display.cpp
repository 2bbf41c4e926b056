// Glide display.
#include "3dfx/display.h"

void palette_to_565(uint16_t* dst, int count, const uint8_t* e) {
    for (int i = 0; i < count; i++, e += 4)
        dst[i] = uint16_t((e[2] & 0xF8) << 8 | (e[1] & 0xFC) << 3 | e[0] >> 3);
}

uint32_t make_glide_colour(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

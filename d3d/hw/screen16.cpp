// The colour table, the packers and the row conversions of the sixteen-bit
// screen.
#include "d3d/hw/screen16.h"

#include "main/app/display.h"
#include "main/app/palette.h"
#include "main/app/viewbuf.h"

uint16_t screen_colours[SCREEN_COLOURS];
uint32_t translucent_colours[TRANSLUCENT_COLOURS];
uint32_t flash_colour;
PackPixel pack_pixel = pack_rgb565;
uint32_t screen_red_mask = 0xF800, screen_green_mask = 0x07E0;
ScreenPoint view_origin = {VIEW_ORIGIN_X, VIEW_ORIGIN_Y};
ScreenPoint previous_view_origin = {VIEW_ORIGIN_X, VIEW_ORIGIN_Y};

uint16_t pack_rgb565(uint8_t red, uint8_t green, uint8_t blue) {
    // The masks clear the low bits before shifting, so no component spills into its neighbour: red
    // 255, green 128, blue 8 give 0xF800 | 0x0400 | 1 = 0xFC01.
    return uint16_t((red & 0xF8) << 8 | (green & 0xFC) << 3 | blue >> 3);
}

uint16_t pack_rgb555(uint8_t red, uint8_t green, uint8_t blue) {
    return uint16_t((red & 0xF8) << 7 | (green & 0xF8) << 2 | blue >> 3);
}

// Packer and masks change together so that they describe the same format. Entries already in
// screen_colours are not repacked here.
void choose_pixel_packer(uint32_t green_mask) {
    bool is_565 = green_mask == 0x07E0;
    pack_pixel = is_565 ? pack_rgb565 : pack_rgb555;
    screen_red_mask = is_565 ? 0xF800 : 0x7C00;
    screen_green_mask = is_565 ? 0x07E0 : 0x03E0;
}

uint8_t brighten(uint8_t c) { return boost_component(c, 16 * palette_brightness()); }

void convert_row_16(uint16_t* dst, const uint8_t* src, int count) {
    int i = 0;
    // Whole groups of four go first and the loop below takes the rest: a count of 10 gives 8 and
    // then 2. A count of 0 writes nothing.
    for (; i + 4 <= count; i += 4) {
        dst[i] = screen_colours[src[i]];
        dst[i + 1] = screen_colours[src[i + 1]];
        dst[i + 2] = screen_colours[src[i + 2]];
        dst[i + 3] = screen_colours[src[i + 3]];
    }
    for (; i < count; i++) dst[i] = screen_colours[src[i]];
}

uint16_t* fill_row_16(uint16_t* dst, int index, int count) {
    // The cast keeps the low byte, so the lookup stays inside the 256 entries: 258 reads entry 2.
    uint16_t pixel = screen_colours[uint8_t(index)];
    for (int i = 0; i < count; i++) *dst++ = pixel;
    return dst;
}

// The 600 x 360 picture over the view, converted row by row.
void show_view_picture(const uint8_t* picture) {
    uint16_t* dst;
    int32_t pitch;
    if (lock_screen(&dst, &pitch) != 0) return;
    for (int y = 0; y < VIEW_HEIGHT; y++, picture += VIEW_PITCH) {
        convert_row_16(dst, picture, VIEW_WIDTH);
        // The pitch is in bytes but dst counts 16-bit pixels, so 1280 bytes move it 640.
        dst += pitch / 2;
    }
    unlock_screen();
}

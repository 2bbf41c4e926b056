// The sky picture record shared by the back-ends, and its fill from a
// level's start section.
#include "main/render/sky.h"

#include <cstring>
#include "share/bytes.h"

SkyPicture sky_picture;
int32_t background_mode;

// The palette index in all four bytes, so rows fill a word at a time.
static uint32_t colour_word(int32_t colour) {
    return uint32_t(uint8_t(colour)) * 0x01010101u;
}

uint32_t sky_picture_bytes(const SkyPicture* sky) {
    if (!sky->pixels || sky->picture_size <= 0)
        return 0;
    return uint32_t(sky->picture_size) * (sky->has_reflection ? 2u : 1u);
}

void clear_sky_picture() {
    memset(&sky_picture, 0, sizeof sky_picture);
}

bool set_sky_picture(const uint8_t* start, const uint8_t* pixels, uint32_t bytes) {
    clear_sky_picture();
    int32_t width = blob_i32(start + 36);
    int32_t height = blob_i32(start + 40);
    int32_t reflection_top = blob_i32(start + 44);
    // A period of 0 divides by zero when the heading is turned into a column.
    if (width <= 0 || height <= 0 || !pixels)
        return false;
    uint64_t size = (uint64_t(width) + 4) * uint64_t(height);
    uint64_t need = reflection_top > 0 ? 2 * size : size;
    if (size > 0x7FFFFFFF || need > bytes)
        return false;
    SkyPicture& s = sky_picture;
    s.width = width;
    s.height = height;
    s.picture_size = int32_t(size);
    s.has_reflection = reflection_top > 0 ? 1 : 0;
    s.top_colour = colour_word(blob_i32(start + 20));
    s.bottom_colour = colour_word(blob_i32(start + 24));
    s.y_offset = blob_i32(start + 28);
    s.x_offset = blob_i32(start + 32);
    s.reflection_top_colour = colour_word(reflection_top);
    s.reflection_bottom_colour = colour_word(blob_i32(start + 48));
    s.pixels = pixels;
    return true;
}

// The Direct3D programs' screen window and palette: presents (with the
// screen shake's strips), full-screen pictures in both buffers, view clears,
// the palette setters that fill the colour table, and the conversions of an
// 8-bit palette into texture palettes and vertex colours.
#pragma once
#include <cstdint>

// The pending range of set_palette_range (count 0: none).
struct PaletteRange {
    int first, count;
};
extern PaletteRange pending_palette_range;

// Destination entry i bytes 0..2 := red, green, blue with brightness; byte 3
// is left as it is.
void make_texture_palette_32(uint8_t* dst, int count, const uint8_t* rgb);
void palette_to_565(uint16_t* dst, int count, const uint8_t* rgb);
void palette_to_555(uint16_t* dst, int count, const uint8_t* rgb);
// The top four bits (alpha) are 0: the caller sets them.
void palette_to_4444(uint16_t* dst, int count, const uint8_t* rgb);
// 0x00RRGGBB with brightness: a vertex colour.
uint32_t make_d3d_colour(uint8_t red, uint8_t green, uint8_t blue);

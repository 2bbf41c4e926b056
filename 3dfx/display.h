// Glide display: the colours the display entry points hand to the board.
#pragma once
#include <cstdint>

// 5:6:5 pixels of count 4-byte palette entries (blue, green, red, unused).
void palette_to_565(uint16_t* dst, int count, const uint8_t* entries);
// A clear colour for the board: 0x00RRGGBB (brightness is the gamma here).
uint32_t make_glide_colour(uint8_t red, uint8_t green, uint8_t blue);

// The display palette as the game last stored it, shared by every program's
// palette entry points, and the Brightness boost they show it with.
#pragma once
#include <cstdint>

constexpr int PALETTE_ENTRIES = 256;
// Windowed mode leaves entries 0..9 and 246..255 to the system.
constexpr int SYSTEM_COLOURS_LOW = 10;
constexpr int SYSTEM_COLOURS_HIGH = 246;

// {blue, green, red, unused} per entry, without the brightness boost.
extern uint8_t palette_shadow[PALETTE_ENTRIES][4];

// Stores count RGB triples from entry first on into the shadow; the range is
// cut to the 256 entries (false when nothing of it is left).
bool store_palette_shadow(int* first, int* count, const uint8_t* rgb);
// The entries first..first+count-1 of the shadow as RGB triples.
void read_palette_shadow(int first, int count, uint8_t* rgb);

// The configuration's Brightness, 0..7 (a value out of range counts as the
// nearest end): shown components are raised by 16 a step.
int palette_brightness();
// min(255, component + boost), never below 0; the sum is taken whole, for
// any boost a caller adds up.
inline uint8_t boost_component(int component, int boost) {
    const int64_t v = int64_t(component) + boost;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

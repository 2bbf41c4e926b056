// The sample HUD pictures: bundle images of the dial (SC_STAT and its spent
// face SC_BSTAT, one size), the ten digits SNIP_TXT, the zoom bar SNIP_RNG,
// the weapon panel SNIP_WEP, the labels SNIP_L1..6 and the icons SNIP_W1..6;
// and the item pictures PICKUPS (a frame list of nine sprites, frame c - 1
// the picture of item code c).
#pragma once
#include <vector>
#include "tools/zefdata/bni.h"

constexpr int SAMPLE_DIAL_SIZE = 64;
constexpr int SAMPLE_DIGIT_WIDTH = 8;
constexpr int SAMPLE_DIGIT_HEIGHT = 11;
constexpr int SAMPLE_ZOOM_BAR_WIDTH = 10;
constexpr int SAMPLE_ZOOM_BAR_HEIGHT = 100;
// Colours of the pictures.
constexpr uint8_t SAMPLE_DIAL_FACE = 40;
constexpr uint8_t SAMPLE_DIAL_SPENT = 200;
constexpr uint8_t SAMPLE_DIGIT_INK = 15;
constexpr uint8_t SAMPLE_ZOOM_BAR_INK = 210;
constexpr uint8_t SAMPLE_PICKUP_INK = 96;  // frame i: 96 + 4 i and on

// Ten digits of width x height seven-segment glyphs side by side in ink on 0.
std::vector<uint8_t> hud_digit_pixels(uint8_t ink);
// Every HUD image of the level list (names as the HUD loads them).
std::vector<BniItem> sample_hud_images();
// "PICKUPS".
BniItem sample_pickup_pictures();

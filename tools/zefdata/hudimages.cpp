/*
 * Draws simple HUD pictures as palette indices and packs them as named bundle items. filled, dial
 * and hud_digit_pixels return plain row-by-row pixel buffers; sample_hud_images wraps these as
 * images, while sample_pickup_pictures turns its squares into run-length sprites in one frame
 * list. Each buffer must match the width and height passed along with it.
 */
#include "tools/zefdata/hudimages.h"

#include <string>
#include "tools/zefdata/rle.h"

namespace {

// Segments a (top), b (top right), c (bottom right), d (bottom), e (bottom
// left), f (top left), g (middle) of each digit.
constexpr uint8_t SEGMENTS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

Bytes filled(int w, int h, uint8_t colour, int border) {
    Bytes px(size_t(w) * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The rim uses colour + 1, so a caller gives up two neighbouring palette entries for
            // each picture.
            bool edge = x < border || y < border || x >= w - border || y >= h - border;
            px[size_t(y) * w + x] = edge ? uint8_t(colour + 1) : colour;
        }
    return px;
}

Bytes dial(uint8_t colour) {
    const int n = SAMPLE_DIAL_SIZE;
    Bytes px(size_t(n) * n, 0);
    // The centre is (n - 1) / 2, between two pixels when n is even, which keeps the disc
    // symmetric. Pixels outside it stay 0.
    float c = (n - 1) / 2.0f;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            if ((x - c) * (x - c) + (y - c) * (y - c) <= c * c) px[size_t(y) * n + x] = uint8_t(colour + (x / 8 + y / 8) % 2);
    return px;
}

}  // namespace

std::vector<uint8_t> hud_digit_pixels(uint8_t ink) {
    // All ten digits share one sheet, so a row is ten digits wide and digit d starts at column d *
    // w.
    const int w = SAMPLE_DIGIT_WIDTH, h = SAMPLE_DIGIT_HEIGHT, row = 10 * w;
    std::vector<uint8_t> px(size_t(row) * h, 0);
    const int mid = h / 2;
    for (int d = 0; d < 10; d++) {
        // Horizontal strokes span columns 2..w - 3 and vertical ones use columns 1 and w - 2,
        // leaving an empty column on either side so neighbouring digits don't touch.
        auto hline = [&](int y) {
            for (int x = 2; x <= w - 3; x++) px[size_t(y) * row + d * w + x] = ink;
        };
        auto vline = [&](int x, int y0, int y1) {
            for (int y = y0; y <= y1; y++) px[size_t(y) * row + d * w + x] = ink;
        };
        uint8_t s = SEGMENTS[d];
        if (s & 0x01) hline(0);
        if (s & 0x02) vline(w - 2, 1, mid - 1);
        if (s & 0x04) vline(w - 2, mid + 1, h - 2);
        if (s & 0x08) hline(h - 1);
        if (s & 0x10) vline(1, mid + 1, h - 2);
        if (s & 0x20) vline(1, 1, mid - 1);
        if (s & 0x40) hline(mid);
    }
    return px;
}

std::vector<BniItem> sample_hud_images() {
    std::vector<BniItem> items = {
        {"SC_STAT", bni_image(SAMPLE_DIAL_SIZE, SAMPLE_DIAL_SIZE, dial(SAMPLE_DIAL_FACE))},
        {"SC_BSTAT", bni_image(SAMPLE_DIAL_SIZE, SAMPLE_DIAL_SIZE, dial(SAMPLE_DIAL_SPENT))},
        {"SNIP_TXT", bni_image(10 * SAMPLE_DIGIT_WIDTH, SAMPLE_DIGIT_HEIGHT, hud_digit_pixels(SAMPLE_DIGIT_INK))},
        {"SNIP_RNG", bni_image(SAMPLE_ZOOM_BAR_WIDTH, SAMPLE_ZOOM_BAR_HEIGHT,
                               filled(SAMPLE_ZOOM_BAR_WIDTH, SAMPLE_ZOOM_BAR_HEIGHT, SAMPLE_ZOOM_BAR_INK, 1))},
        {"SNIP_WEP", bni_image(96, 40, filled(96, 40, 220, 2))},
    };
    // The first set uses colours 108..149 and the second 158..199, rims included, so no two of
    // these pictures share a colour.
    for (int i = 1; i <= 6; i++) {
        std::string n = std::to_string(i);
        items.push_back({"SNIP_L" + n, bni_image(40, 6, filled(40, 6, uint8_t(100 + 8 * i), 1))});
        items.push_back({"SNIP_W" + n, bni_image(16, 12, filled(16, 12, uint8_t(150 + 8 * i), 1))});
    }
    return items;
}

BniItem sample_pickup_pictures() {
    std::vector<std::vector<uint8_t>> sprites;
    for (int i = 0; i < 9; i++) {
        const int n = 24;
        std::vector<uint8_t> px(size_t(n) * n, 0);
        // Leaves a margin of two pixels at 0. Each picture uses two shades, and the step of 4 * i
        // keeps those of different pictures apart.
        for (int y = 2; y < n - 2; y++)
            for (int x = 2; x < n - 2; x++) px[size_t(y) * n + x] = uint8_t(SAMPLE_PICKUP_INK + 4 * i + (x + y) % 2);
        // n / 2 puts the origin at (12, 12), the middle of the square.
        sprites.push_back(write_rle_sprite(px.data(), n, n, n / 2, n / 2));
    }
    return {"PICKUPS", bni_item(0, write_frame_list(sprites))};
}

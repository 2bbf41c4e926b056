// The front end's data.
#include "tools/zefdata/frontend.h"

#include <cmath>

#include "tools/zefdata/sounds.h"

Bytes front_end_still(const uint8_t* palette768, uint16_t width, uint16_t height, const Bytes& pixels) {
    Bytes b;
    put_bytes(b, palette768, 768);
    put_u16(b, width);
    put_u16(b, height);
    put_bytes(b, pixels);
    return b;
}

// Entries 0..63 stay zero because the still owns only 64..255; each pixel is therefore 64 plus a
// gradient step of 0..191.
Bytes sample_front_end_still() {
    uint8_t palette[768] = {};
    // 192 colours from a deep blue through purple to gold.
    for (int i = 0; i < 192; i++) {
        // t runs from 0 to 1 over the ramp: entry 64 becomes (20, 10, 90) and entry 255 becomes
        // (245, 190, 20), so no component leaves the byte range.
        double t = i / 191.0;
        uint8_t* c = palette + 3 * (64 + i);
        c[0] = uint8_t(lround(20 + 225 * t));
        c[1] = uint8_t(lround(10 + 180 * t * t));
        c[2] = uint8_t(lround(90 + 60 * std::sin(t * 3.14159) - 70 * t));
    }
    Bytes pixels;
    pixels.reserve(FRONT_END_STILL_WIDTH * FRONT_END_STILL_HEIGHT);
    for (int y = 0; y < FRONT_END_STILL_HEIGHT; y++) {
        for (int x = 0; x < FRONT_END_STILL_WIDTH; x++) {
            double dx = x - 300.0, dy = y - 220.0;
            // Distance from (300, 220) modulo 40: a remainder below 3 lifts the pixel by 24 steps,
            // which draws thin circles 40 pixels apart.
            double ring = std::fmod(std::sqrt(dx * dx + dy * dy), 40.0) < 3.0 ? 24.0 : 0.0;
            double v = 150.0 * y / FRONT_END_STILL_HEIGHT + ring;
            pixels.push_back(uint8_t(64 + (v > 191.0 ? 191 : int(v))));
        }
    }
    return front_end_still(palette, FRONT_END_STILL_WIDTH, FRONT_END_STILL_HEIGHT, pixels);
}

// Greedy, in one pass: three or more equal bytes at i become a repeat, anything else a literal. 7
// 7 7 7 9 8 gives 04 07, FE 09 08, 00; empty input gives just the 00.
Bytes encode_intro_still_image(const Bytes& pixels) {
    Bytes out;
    size_t i = 0, n = pixels.size();
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 127 && pixels[i + run] == pixels[i]) run++;
        if (run >= 3) {
            put_u8(out, uint8_t(run));
            put_u8(out, pixels[i]);
            i += run;
            continue;
        }
        // A literal up to the next run of three or 128 bytes.
        size_t start = i, len = 0;
        // The first pass can't break, because a run of three here would have been taken above. So
        // len is at least 1, and no literal writes a count of 0, which would end the image early.
        while (i < n && len < 128) {
            if (i + 2 < n && pixels[i] == pixels[i + 1] && pixels[i] == pixels[i + 2]) break;
            i++;
            len++;
        }
        // A length of 2 is stored as 0xFE and the longest, 128, as 0x80, which is -128 as a signed
        // byte.
        put_u8(out, uint8_t(-int(len)));
        put_bytes(out, pixels.data() + start, len);
    }
    put_u8(out, 0);
    return out;
}

Bytes intro_still(const uint8_t* palette_a, const uint8_t* palette_b, const Bytes& image) {
    Bytes b;
    put_bytes(b, palette_a, 768);
    put_bytes(b, palette_b, 768);
    put_bytes(b, image);
    return b;
}

Bytes sample_intro_still_palette(int variant, int which) {
    // Four distinct ramps: warm and cold for the first still, green and
    // violet for the second.
    static const double TINTS[2][2][3] = {{{1.0, 0.45, 0.1}, {0.2, 0.5, 1.0}}, {{0.3, 1.0, 0.4}, {0.8, 0.3, 1.0}}};
    const double* t = TINTS[variant & 1][which & 1];
    Bytes p;
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) put_u8(p, uint8_t(lround(t[c] * i)));
    return p;
}

Bytes sample_intro_still_pixels(int variant) {
    Bytes pixels;
    pixels.reserve(FRONT_END_STILL_WIDTH * FRONT_END_STILL_HEIGHT);
    for (int y = 0; y < FRONT_END_STILL_HEIGHT; y++) {
        for (int x = 0; x < FRONT_END_STILL_WIDTH; x++) {
            double dx = x - 300.0, dy = y - 180.0;
            double r = std::sqrt(dx * dx + dy * dy);
            // Variant 0 fades from 255 at (300, 180) to 10 in the left corners; other values draw
            // a checkerboard of 40-pixel squares, 40 or 190, with 60 added inside a circle of
            // radius 120.
            int v = variant ? 40 + (x / 40 + y / 40) % 2 * 150 + (r < 120 ? 60 : 0) : int(255 - r * 0.7);
            pixels.push_back(uint8_t(v < 0 ? 0 : v > 255 ? 255 : v));
        }
    }
    return pixels;
}

Bytes sample_intro_still(int variant) {
    Bytes a = sample_intro_still_palette(variant, 0), b = sample_intro_still_palette(variant, 1);
    return intro_still(a.data(), b.data(), encode_intro_still_image(sample_intro_still_pixels(variant)));
}

std::vector<BniItem> sample_front_end_items() {
    return {
        {"MAINSONG", sample_song_wav(3)},
        {"ZEFOPT", sample_front_end_still()},
        {"INTRO1A", sample_intro_still(0)},
        {"INTRO2", sample_intro_still(1)},
    };
}

bool write_sample_front_end(const std::string& dir) {
    return write_file(data_file_path(dir, "MISC\\OPTIONS.BNI"), make_bni(sample_front_end_items()));
}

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

Bytes sample_front_end_still() {
    uint8_t palette[768] = {};
    // 192 colours from a deep blue through purple to gold.
    for (int i = 0; i < 192; i++) {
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
            double ring = std::fmod(std::sqrt(dx * dx + dy * dy), 40.0) < 3.0 ? 24.0 : 0.0;
            double v = 150.0 * y / FRONT_END_STILL_HEIGHT + ring;
            pixels.push_back(uint8_t(64 + (v > 191.0 ? 191 : int(v))));
        }
    }
    return front_end_still(palette, FRONT_END_STILL_WIDTH, FRONT_END_STILL_HEIGHT, pixels);
}

std::vector<BniItem> sample_front_end_items() {
    return {
        {"MAINSONG", sample_song_wav(3)},
        {"ZEFOPT", sample_front_end_still()},
    };
}

bool write_sample_front_end(const std::string& dir) {
    return write_file(data_file_path(dir, "MISC\\OPTIONS.BNI"), make_bni(sample_front_end_items()));
}

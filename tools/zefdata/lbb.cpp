/*
 * Builds loading pictures in memory and writes six of them to disk. sample_lbb computes palette
 * and pixels from a size and a variant, make_lbb lays them out as bytes, and
 * write_sample_loading_pictures passes 1 to 6 as both variant and file number.
 */
#include "tools/zefdata/lbb.h"

#include <cstdio>

Bytes make_lbb(const LbbPicture& p) {
    Bytes b;
    put_bytes(b, p.palette, sizeof p.palette);
    put_u16(b, p.width);
    put_u16(b, p.height);
    // The pixel count is not checked against width x height, so the caller must keep them equal.
    put_bytes(b, p.pixels);
    return b;
}

LbbPicture sample_lbb(uint16_t width, uint16_t height, int variant) {
    LbbPicture p;
    // Entries 0..63 are the system colours the game keeps; the picture's own
    // colours are a ramp from dark to a tint chosen by the variant.
    for (int i = 0; i < 256; i++) {
        // Stretches 64..255 over 0..255: entry 64 gives 0, entry 159 gives 126, entry 255 gives
        // 255.
        int t = i < 64 ? 0 : (i - 64) * 255 / 191;
        p.palette[3 * i + 0] = uint8_t(variant & 1 ? t : t / 3);
        p.palette[3 * i + 1] = uint8_t(variant & 2 ? t : t / 2);
        p.palette[3 * i + 2] = uint8_t(variant & 4 ? t / 4 : t);
    }
    p.width = width;
    p.height = height;
    p.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int ramp = 64 + (x + y) * 191 / (width + height);
            bool check = (((x >> 4) + (y >> 4) + variant) & 1) != 0;
            // Both cases stay in 64..255: at 320 x 200 the ramp runs from 64 to 254, and its
            // mirror from 255 down to 65.
            p.pixels[size_t(y) * width + x] = uint8_t(check ? ramp : 64 + (255 - ramp));
        }
    }
    return p;
}

bool write_sample_loading_pictures(const std::string& dir) {
    for (int i = 1; i <= 6; i++) {
        char name[32];
        snprintf(name, sizeof name, "MISC\\LOAD_%d.LBB", i);
        if (!write_file(data_file_path(dir, name), make_lbb(sample_lbb(320, 200, i)))) return false;
    }
    return true;
}

/*
 * Draws made-up pictures by formula and writes them as FLC animations and GIF stills under the
 * given directory. A variant number selects both the palette's tint and the pattern's shift, and a
 * frame number places three moving discs, so equal arguments give equal pixels. The pixels use
 * indexes from 64 up, which is the part of the palette that the variant colours.
 */
#include "tools/zefdata/pictures.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/zefdata/fti.h"
#include "tools/zefdata/flic.h"
#include "tools/zefdata/gif.h"

Bytes sample_picture_palette(int variant) {
    Bytes p(768, 0);
    Bytes sys = sample_system_palette();
    // At most 64 colours, 192 bytes, come from the system palette; if it is shorter, the rest of
    // that range stays black.
    memcpy(p.data(), sys.data(), sys.size() < 192 ? sys.size() : 192);
    for (int i = 64; i < 256; i++) {
        // A ramp from 0 at index 64 to 255 at index 255. The variant's bits scale each channel:
        // variant 5 gives t, t / 2 and t / 4.
        int t = (i - 64) * 255 / 191;
        p[size_t(3 * i + 0)] = uint8_t(variant & 1 ? t : t / 3);
        p[size_t(3 * i + 1)] = uint8_t(variant & 2 ? t : t / 2);
        p[size_t(3 * i + 2)] = uint8_t(variant & 4 ? t / 4 : t);
    }
    return p;
}

Bytes sample_animation_frame(int variant, int k, int width, int height) {
    Bytes b(size_t(width) * height);
    // Diagonal stripes in indexes 64..159. They do not depend on k, so only the discs move between
    // frames.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) b[size_t(y) * width + x] = uint8_t(64 + (x + 2 * y + 8 * variant) % 96);
    // Three discs on circles of their own, at speeds of their own.
    for (int d = 0; d < 3; d++) {
        double a = (k * (d + 1) + variant * 17) * 0.05;
        int cx = int(width / 2 + std::cos(a) * width * (0.15 + 0.1 * d));
        int cy = int(height / 2 + std::sin(a * 1.3) * height * (0.2 + 0.05 * d));
        // Radii are 20, 32 and 44, and the discs' indexes start at 170, 198 and 226, clear of the
        // stripes. Later discs cover earlier ones.
        int r = 20 + 12 * d;
        // The square around a disc may reach past the picture, so each pixel is tested against the
        // edges before it is written.
        for (int y = cy - r; y <= cy + r; y++)
            for (int x = cx - r; x <= cx + r; x++)
                if (x >= 0 && y >= 0 && x < width && y < height && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    b[size_t(y) * width + x] = uint8_t(170 + 28 * d + (x + y) % 8);
    }
    return b;
}

std::vector<Bytes> sample_animation(int variant, int frames, int width, int height) {
    std::vector<Bytes> v;
    for (int k = 0; k < frames; k++) v.push_back(sample_animation_frame(variant, k, width, height));
    return v;
}

static bool write_flc(const std::string& dir, const char* name, int variant, int frames, uint32_t speed) {
    Bytes pal = sample_picture_palette(variant);
    return write_file(data_file_path(dir, name),
                      make_flc_animation(600, 360, speed, pal.data(), sample_animation(variant, frames)));
}

bool write_sample_pictures(const std::string& dir) {
    struct Flc {
        const char* name;
        int variant, frames;
        uint32_t speed;
    } flcs[] = {
        {"MISC\\FLIC\\ZEF12.FLC", 3, 48, 66},
        {"MISC\\FLIC\\VANTO.FLC", 5, 30, 50},
        {"MISC\\FLIC\\NOL.FLC", 6, 30, 50},
        {"MISC\\FLIC\\ZEFEND.FLC", 1, SAMPLE_FINALE_FRAMES, 33},
    };
    // The first failed write ends the run, leaving files already written in place.
    for (const Flc& f : flcs)
        if (!write_flc(dir, f.name, f.variant, f.frames, f.speed)) return false;
    for (int i = 1; i <= SAMPLE_SPLASH_PICTURES; i++) {
        char name[32];
        snprintf(name, sizeof name, "MISC\\ZEFS_%3.3d.GIF", i);
        // Still 1 is variant 2 at frame 40, still 2 is variant 3 at frame 80.
        GifPicture p = gif_picture(600, 360, sample_picture_palette(i + 1), sample_animation_frame(i + 1, 40 * i));
        if (!write_file(data_file_path(dir, name), gif_file(p))) return false;
    }
    return true;
}

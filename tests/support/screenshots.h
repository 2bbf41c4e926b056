// Pictures the whole-program tests read back: the game's own screenshots
// (GIF files of the view, decoded with the game's GIF reader) and the
// platform's screen captures (ZEF_TEST_SHOTS, P6 files of the screen).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "main/app/memheap.h"
#include "share/gifread.h"
#include "tools/zefdata/bytes.h"

struct Picture {
    int width = 0, height = 0;
    Bytes pixels;   // palette indices, a row after another
    Bytes palette;  // 768 bytes of RGB triples
};

inline Picture decode_gif(const Bytes& gif) {
    Picture p;
    FILE* f = tmpfile();
    if (!f) return p;
    fwrite(gif.data(), 1, gif.size(), f);
    rewind(f);
    int left, top;
    uint8_t *palette, *pixels;
    if (read_gif(f, &left, &top, &p.width, &p.height, &palette, &pixels) == GIF_OK) {
        p.pixels.assign(pixels, pixels + size_t(p.width) * size_t(p.height));
        p.palette.assign(palette, palette + 768);
        MemFree(palette, __FILE__, __LINE__);
        MemFree(pixels, __FILE__, __LINE__);
    }
    fclose(f);
    return p;
}

// A screen capture's RGB bytes (640 x 480), empty when the file is not one.
inline std::string screen_capture_pixels(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    std::string bytes;
    if (!f) return bytes;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    fclose(f);
    const std::string header = "P6\n640 480\n255\n";
    if (bytes.size() != header.size() + 640 * 480 * 3 || bytes.compare(0, header.size(), header) != 0) return "";
    return bytes.substr(header.size());
}

// The game's GIF screenshots read back with its own GIF reader, and grey PGM
// files of palette indices for the stored reference images of whole-program
// runs.
#pragma once
#include <cstdio>
#include <string>

#include "main/app/memheap.h"
#include "share/gifread.h"
#include "tools/zefdata/bytes.h"

// Pixels hold one palette index per byte, row by row from the top. decode has no status to return,
// so an empty pixel vector is how its callers see a failure.
struct Picture {
    int width = 0, height = 0;
    Bytes pixels;
    Bytes palette;  // 768 bytes, RGB
};

inline Picture decode(const Bytes& gif) {
    Picture p;
    FILE* f = tmpfile();
    if (!f) return p;
    fwrite(gif.data(), 1, gif.size(), f);
    rewind(f);
    int left, top;
    uint8_t *palette, *pixels;
    // The reader hands over two heap blocks on GIF_OK. They are copied into the vectors and
    // released with MemFree, so the Picture owns its data and nothing stays on the game's heap.
    if (read_gif(f, &left, &top, &p.width, &p.height, &palette, &pixels) == GIF_OK) {
        p.pixels.assign(pixels, pixels + size_t(p.width) * size_t(p.height));
        p.palette.assign(palette, palette + 768);
        MemFree(palette, __FILE__, __LINE__);
        MemFree(pixels, __FILE__, __LINE__);
    }
    fclose(f);
    return p;
}

inline bool write_pgm(const std::string& path, const Picture& p) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    fprintf(f, "P5\n%d %d\n255\n", p.width, p.height);
    bool ok = fwrite(p.pixels.data(), 1, p.pixels.size(), f) == p.pixels.size();
    // Closing flushes the last bytes, so its result counts too; it comes first so that a short
    // write still closes the file.
    return fclose(f) == 0 && ok;
}

inline bool read_pgm(const std::string& path, Picture* p) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    int max = 0;
    // Exactly one byte is taken after the maximum value, because a first pixel of 10 or 32 would
    // be lost if white space were skipped.
    bool ok = fscanf(f, "P5 %d %d %d", &p->width, &p->height, &max) == 3 && fgetc(f) == '\n' && p->width > 0 &&
              p->height > 0 && p->width <= 640 && p->height <= 480;
    if (ok) {
        p->pixels.assign(size_t(p->width) * size_t(p->height), 0);
        ok = fread(p->pixels.data(), 1, p->pixels.size(), f) == p->pixels.size();
    }
    fclose(f);
    return ok;
}

// FLIC frames on arbitrary bytes, played from memory and from a file (read
// frame by frame and preloaded): nothing is read outside the image or
// written outside the width x height destination. Most inputs get a usable
// header and a first frame with its magic, so the chunk handlers are reached.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "main/app/flic.h"
#include "main/app/memblock.h"
#include "platform/testing.h"

static void play(FlicPlayer* p) {
    // A destination of exactly width x height bytes: a write past it is caught.
    if (p->width <= 0 || p->height <= 0 || p->width > 640 || p->height > 480) return;
    uint8_t* dest = static_cast<uint8_t*>(malloc(size_t(p->width) * p->height));
    p->pixels = dest;
    p->pitch = p->width;
    for (int i = 0; i < 40; i++)
        if (step_flic(p) != FLIC_OK) break;
    free(dest);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = [] {
        setenv("ZEF_HEADLESS", "1", 1);
        memblock.units = 64;
        init_memblock();
        // A folder of its own for what the game writes, removed at exit.
        if (chdir(testing_temp_dir("flic_fuzz").c_str()) != 0) abort();
        return std::string("FUZZ.FLC");
    }();
    if (size > (1u << 18)) return 0;
    uint8_t* image = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (size) memcpy(image, data, size);
    // Most inputs get a usable header, so that the frames are what is tried.
    if (size >= 134 && (data[5] & 1) == 0) {
        image[4] = (data[4] & 1) ? 0x11 : 0x12;
        image[5] = 0xAF;
        uint32_t first = 128, second = 128 + (data[6] & 0x7F);
        memcpy(image + 80, &first, 4);
        memcpy(image + 84, &second, 4);
        // A frame that the player reads at all: its magic, so that the
        // chunks behind it are what the mutations reach.
        image[first + 4] = 0xFA;
        image[first + 5] = 0xF1;
    }
    FlicPlayer p{};
    if (open_flic_image(image, uint32_t(size), &p, 0) == FLIC_OK) play(&p);
    forget_flic_preload();

    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(image, 1, size, f);
    fclose(f);
    for (int flags : {0, FLIC_PRELOAD | FLIC_LOOP}) {
        clear_level_mem();
        forget_flic_preload();
        FlicPlayer q{};
        if (open_flic(path.c_str(), &q, 0, flags) == FLIC_OK) play(&q);
        close_flic(&q);
    }
    free(image);
    return 0;
}

// GIF files on arbitrary bytes: the reader never writes past its blocks
// (the debug heap's guard bands stay whole), and a failure leaves nothing
// allocated.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "main/app/debuglog.h"
#include "main/app/memheap.h"
#include "main/app/winmain.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "share/gifread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        // A folder of its own for what the game writes, removed at exit.
        if (chdir(testing_temp_dir("gif_fuzz").c_str()) != 0) abort();
        // Guard bands around every block; a damaged band is logged.
        game_state.development_mode = 1;
        MemInit(MEM_FLAG_GUARDS);
        return true;
    }();
    (void)started;
    if (size == 0 || size > (1u << 20)) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    size_t in_use = space_bytes_in_use();
    int logged = debug_log_count;
    int left, top, width, height;
    uint8_t *palette, *pixels;
    int result = read_gif(f, &left, &top, &width, &height, &palette, &pixels);
    fclose(f);
    MemVfyAll();
    if (debug_log_count != logged) abort();
    if (result == GIF_OK) {
        if (!palette || !pixels) abort();
        MemFree(palette, __FILE__, __LINE__);
        MemFree(pixels, __FILE__, __LINE__);
    } else if (palette || pixels) {
        abort();
    }
    if (space_bytes_in_use() != in_use) abort();
    return 0;
}

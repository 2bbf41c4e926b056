// Blobs and .LBB pictures from arbitrary file bytes: a reader either refuses
// them or returns exactly the bytes the file holds, and never reads or
// allocates beyond them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main/app/memheap.h"
#include "main/app/winmain.h"
#include "platform/space.h"
#include "share/readbin.h"

static void* fuzz_alloc(uint32_t n) { return space_alloc(n ? n : 1); }

static void check(bool ok) {
    if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* f = tmpfile();
    check(f && freopen(nullptr, "w+b", f));
    if (size) check(fwrite(data, 1, size, f) == size);
    rewind(f);

    void* blob = nullptr;
    uint32_t n = 0;
    if (read_bin_stream(f, &blob, &n, fuzz_alloc)) {
        check(size >= 4 && blob != nullptr);
        uint32_t length = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24;
        check(n == length && n <= size - 4);
        check(memcmp(blob, data + 4, n) == 0);
        space_free(blob);
    }

    rewind(f);
    int w = 0, h = 0;
    uint8_t* bitmap = nullptr;
    uint8_t palette[LBB_PALETTE_SIZE];
    if (read_lbb_stream(f, &w, &h, &bitmap, palette)) {
        check(w > 0 && h > 0 && size_t(w) * size_t(h) <= size - LBB_HEADER_SIZE);
        check(memcmp(palette, data, LBB_PALETTE_SIZE) == 0);
        check(memcmp(bitmap, data + LBB_HEADER_SIZE, size_t(w) * size_t(h)) == 0);
        MemFree(bitmap, __FILE__, __LINE__);
    }
    return 0;
}

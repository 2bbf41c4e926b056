// Blob and .LBB readers.
#include "share/readbin.h"

#include <cstdio>
#include "main/app/debuglog.h"
#include "main/app/memheap.h"
#include "main/app/winmain.h"
#include "main/app/zeffopen.h"

static const char SOURCE[] = "share\\readbin";

int text_table_loaded = 0;

// How a reader reports a file that does not open: the early form may come
// before any error screen exists.
enum OpenFailure { OPEN_FAIL_EARLY, OPEN_FAIL_FATAL };

[[noreturn]] static void open_failed(const char* name, OpenFailure kind) {
    if (kind == OPEN_FAIL_EARLY && !text_table_loaded) {
        fprintf(stderr, "Error opening %s - check manual\n", name);
        fatal_exit(1);
    }
    fatal_open_error(name);
}

// Bytes from the stream's position to its end; -1 when it cannot be told.
static int64_t bytes_left(FILE* f) {
    long at = ftell(f);
    if (at < 0 || fseek(f, 0, SEEK_END) != 0) return -1;
    long end = ftell(f);
    if (end < at || fseek(f, at, SEEK_SET) != 0) return -1;
    return int64_t(end) - at;
}

bool read_bin_stream(FILE* f, void** out, uint32_t* size, BinAllocator alloc) {
    uint8_t head[4];
    if (fread(head, 1, 4, f) != 4) return false;
    uint32_t n = blob_u32(head);
    int64_t left = bytes_left(f);
    if (left < 0 || int64_t(n) > left) return false;
    void* p = alloc ? alloc(n) : MemAllocFatal(n, "bin", SOURCE, 421);
    // The allocators stop the program themselves when memory runs out; a null
    // result is never read into.
    if (!p) fatal_exit(1);
    if (n && fread(p, 1, n, f) != n) {
        if (!alloc) MemFree(p, SOURCE, __LINE__);
        return false;
    }
    *out = p;
    *size = n;
    return true;
}

// Every blob reader: the stream its opener gave (null: the file did not
// open, reported as the reader reports it), read whole, then closed.
static uint32_t read_opened(FILE* f, const char* name, void** out, BinAllocator alloc, OpenFailure kind) {
    if (!f) open_failed(name, kind);
    uint32_t n = 0;
    if (!read_bin_stream(f, out, &n, alloc)) fatal_data_error(name);
    fclose(f);
    return n;
}

uint32_t read_bin_alloc(const char* name, void** out) {
    return read_opened(open_data_file(name, "rb"), name, out, nullptr, OPEN_FAIL_EARLY);
}

uint32_t read_bin(const char* name, void** out, BinAllocator alloc) {
    return read_opened(open_data_file(name, "rb"), name, out, alloc, OPEN_FAIL_EARLY);
}

uint32_t read_bin_hd(const char* name, void** out, BinAllocator alloc) {
    return read_opened(open_hd_file(name, "rb"), name, out, alloc, OPEN_FAIL_EARLY);
}

uint32_t read_bin_scratch(const char* name, void** out, BinAllocator alloc) {
    return read_opened(open_scratch_copy(name, "rb"), name, out, alloc, OPEN_FAIL_FATAL);
}

uint32_t read_bin_slot(const char* name, const char* slot, void** out, BinAllocator alloc) {
    return read_opened(open_level_file(name, slot, "rb"), name, out, alloc, OPEN_FAIL_FATAL);
}

uint32_t read_bin_slot_size(const char* name, const char* slot, void** out, uint32_t* size,
                            BinAllocator alloc) {
    uint32_t n = read_bin_slot(name, slot, out, alloc);
    *size = n;
    return n;
}

bool read_lbb_stream(FILE* f, int* width, int* height, uint8_t** bitmap, uint8_t* palette) {
    if (fread(palette, 1, LBB_PALETTE_SIZE, f) != LBB_PALETTE_SIZE) return false;
    uint8_t size[4];
    if (fread(size, 1, 4, f) != 4) return false;
    uint32_t w = blob_u16(size);
    uint32_t h = blob_u16(size + 2);
    if (w == 0 || h == 0) return false;
    int64_t left = bytes_left(f);
    if (left < 0 || int64_t(w) * h > left) return false;
    uint8_t* bm = static_cast<uint8_t*>(MemAllocFatal(size_t(w) * h, "bm", SOURCE, __LINE__));
    for (uint32_t y = 0; y < h; y++) {
        if (fread(bm + size_t(y) * w, 1, w, f) != w) {
            MemFree(bm, SOURCE, __LINE__);
            return false;
        }
    }
    *width = int(w);
    *height = int(h);
    *bitmap = bm;
    return true;
}

void read_lbb(const char* name, int* width, int* height, uint8_t** bitmap, uint8_t* palette) {
    FILE* f = open_data_file(name, "rb");
    if (!f) fatal_open_error(name);
    if (!read_lbb_stream(f, width, height, bitmap, palette)) fatal_data_error(name);
    fclose(f);
}

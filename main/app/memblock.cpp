// The big memory block: one debug-heap block cut by bump pointers into the
// game, level, overlay and corridor areas. Nothing is released per
// allocation; an area gives memory back only by moving its top down.
#include "main/app/memblock.h"

#include <cstdio>
#include <cstdlib>

#include "main/app/debuglog.h"
#include "main/app/memheap.h"
#include "main/app/text.h"
#include "main/app/winmain.h"
#include "platform/space.h"

MemBlockPools memblock;

namespace {

// True from a reservation of the overlay area until the next drop of the
// level area, which ends whatever the overlay held.
bool overlay_reserved;

uint64_t round8(uint32_t n) { return (uint64_t(n) + 7) & ~uint64_t(7); }

// Bytes left between a top and the end of the block.
uint64_t room_above(const uint8_t* top) { return uint64_t(memblock.end - top); }

// One bump allocation: the old top, and the top moved up by n rounded to 8.
uint8_t* bump(uint8_t*& top, uint32_t n) {
    uint64_t size = round8(n);
    if (!top || size > room_above(top)) fail_memblock();
    uint8_t* p = top;
    top += size;
    return p;
}

}  // namespace

void init_memblock() {
    int32_t units = memblock.units;
    // The units come from the command line: anything the space cannot hold
    // is refused before the size is formed.
    void* p = nullptr;
    if (units > 0 && uint32_t(units) <= SPACE_SIZE / MEMBLOCK_UNIT)
        p = MemAlloc(size_t(units) * MEMBLOCK_UNIT, "memblock", 17);
    if (!p) {
        printf("Insufficient memory available for ZEF\n");
        fflush(stdout);
        exit(1);
    }
    memblock.base = static_cast<uint8_t*>(p);
    memblock.end = memblock.base + size_t(units) * MEMBLOCK_UNIT;
    memblock.game_top = memblock.level_base = memblock.level_top = memblock.base;
    memblock.overlay_base = memblock.corridor_base = memblock.base;
    overlay_reserved = false;
}

void free_memblock() {
    if (!memblock.base) return;
    MemFree(memblock.base, "memblock", 33);
    int32_t units = memblock.units;
    memblock = MemBlockPools{};
    memblock.units = units;
    overlay_reserved = false;
}

void* alloc_game_mem(uint32_t n) {
    uint8_t* p = bump(memblock.game_top, n);
    memblock.level_base = memblock.level_top = memblock.game_top;
    return p;
}

void clear_level_mem() {
    memblock.level_base = memblock.level_top = memblock.game_top;
    overlay_reserved = false;
}

void* alloc_level_mem(uint32_t n) {
    uint8_t* p = bump(memblock.level_top, n);
    // The level area is only bounded by the end of the block; a level
    // allocation above a live overlay reservation overwrites it.
    if (overlay_reserved && n && memblock.level_top > memblock.overlay_base)
        log_debug_errorf("alloc_level_mem: %u bytes at %u run into the mto area at %u", n,
                         unsigned(p - memblock.base), unsigned(memblock.overlay_base - memblock.base));
    return p;
}

void* reserve_mto_mem(uint32_t n) {
    uint64_t size = round8(n);
    if (!memblock.level_top || size > room_above(memblock.level_top)) fail_memblock();
    memblock.overlay_base = memblock.level_top;
    memblock.overlay_size = int32_t(size);
    memblock.corridor_base = memblock.overlay_base + size;
    memblock.corridor_space = int32_t(memblock.end - memblock.corridor_base);
    memblock.corridor1_size = 0;
    memblock.corridor2_size = 0;
    overlay_reserved = true;
    return memblock.overlay_base;
}

void* alloc_corridor_mem(uint32_t n) {
    uint64_t size = round8(n);
    bool low = memblock.corridor1_size == 0;
    if (!low && memblock.corridor2_size != 0) fatal_error("3 Cooridors not allowed for arena");
    if (size + memblock.corridor1_size + memblock.corridor2_size > uint64_t(memblock.corridor_space))
        fail_memblock();
    if (low) {
        memblock.corridor1_size = int32_t(size);
        return memblock.corridor_base;
    }
    memblock.corridor2_size = int32_t(size);
    return memblock.end - size;
}

void free_corridor_mem(void* start) {
    if (start == memblock.corridor_base)
        memblock.corridor1_size = 0;
    else
        memblock.corridor2_size = 0;
}

void fail_memblock() {
    // The text-table item "OOM" carries the message once the table exists.
    const char* text = fti_table ? lookup_fti_entry("OOM") : nullptr;
    report_error(text ? text : "OOM");
    fatal_exit(999);
}

void report_memblock() {
    log_debug_errorf("Total memblock size %8d", int(memblock.end - memblock.base));
    log_debug_errorf("Total game memory   %8d", int(memblock.game_top - memblock.base));
    log_debug_errorf("Total level memory  %8d", int(memblock.level_top - memblock.level_base));
    log_debug_errorf("Total mto           %8d", memblock.overlay_size);
    log_debug_errorf("Used corridor       %8d", memblock.corridor1_size + memblock.corridor2_size);
    log_debug_errorf("Avail corridor      %8d",
                     memblock.corridor_space - memblock.corridor1_size - memblock.corridor2_size);
}

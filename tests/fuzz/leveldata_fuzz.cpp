// Level data (.DTI) from arbitrary bytes: the checks either refuse the blob,
// or the arena table is built from it, its connections linked, and every
// crossing, trigger and teleport lookup stays inside its bytes. An input
// whose first byte is odd is taken as patches (u16 offset, u8 value) to a
// sample level.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "main/app/control.h"
#include "main/app/memblock.h"
#include "tests/fuzz/level_input.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/level/loadlevel.h"
#include "platform/space.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/levels.h"

static bool start() {
    memblock.units = 64;
    init_memblock();
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = start();
    (void)ready;
    static const Bytes sample = dti_image("LEVEL2.DTI", sample_level_data(2));
    uint32_t length;
    uint8_t* blob = level_input(data, size, sample, &length);
    if (!use_level_data(blob, length)) return 0;
    // The checks hold after the load's first rewrites in place: every
    // teleport names one of the file's arenas.
    uint32_t count;
    const uint8_t* t = teleport_table(&count);
    if (count && (t < blob || t + 24 * uint64_t(count) > blob + length)) abort();
    uint32_t table, arenas;
    memcpy(&table, blob + 24, 4);
    memcpy(&arenas, blob + table, 4);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t a;
        memcpy(&a, t + 24 * i + 4, 4);
        if (a >= arenas) abort();
    }
    Damp* hero = hero_record();
    memset(static_cast<void*>(hero), 0, sizeof *hero);
    build_arenas();
    // No overlay archive, sound archive or script is open here: every arena
    // counts as a corridor with nothing to stream when a trigger loads it.
    for (int32_t a = 0; a < arena_count; a++) arena_table[a].flags = 0;
    link_connections();
    // Linking rewrites hotspot values in place, possibly over the table: an
    // entry's arena is bounded where it is read.
    for (uint32_t i = 0; i < count; i++) {
        Arena* a = teleport_entry_arena(t + 24 * i);
        if (a && (a < arena_table || a >= arena_table + arena_count)) abort();
    }
    const Vector points[] = {{0, 0, 0}, {700, 300, 0}, {900, 300, 10}, {1200, 300, 10}, {1550, 700, 0}};
    for (int32_t a = 0; a < arena_count; a++) {
        for (const Vector& p : points)
            for (const Vector& q : points) find_crossed_connection(&arena_table[a], &p, &q);
        hero->current_arena = &arena_table[a];
        hero->prev_position = points[0];
        hero->position = points[2];
        check_trigger_boxes();
    }

    forget_level_data();
    return 0;
}

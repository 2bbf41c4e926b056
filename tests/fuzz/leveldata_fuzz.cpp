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
    // The teleport table is checked at load against the file's arenas, but
    // the load rewrites other sections in place and a damaged file may lay
    // the table over them: a reader of an entry bounds its arena at use, so
    // only the table's own bounds are held here.
    uint32_t count;
    const uint8_t* t = teleport_table(&count);
    if (count && (t < blob || t + 24 * uint64_t(count) > blob + length)) abort();
    Damp* hero = hero_record();
    memset(static_cast<void*>(hero), 0, sizeof *hero);
    build_arenas();
    // No overlay archive, sound archive or script is open here: every arena
    // counts as a corridor with nothing to stream when a trigger loads it.
    for (int32_t a = 0; a < arena_count; a++) arena_table[a].flags = 0;
    link_connections();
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

// Level script files (.CMI) from arbitrary bytes: the checks either refuse
// the blob, or the enemy table is built from directory 2 and every arena
// record is looked up, all inside its bytes. An input whose first byte is
// odd is taken as patches (u16 offset, u8 value) to a sample script.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/app/memblock.h"
#include "tests/fuzz/level_input.h"
#include "share/setupob.h"
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/levels.h"

static bool start() {
    memblock.units = 64;
    init_memblock();
    snprintf(script_blob_name, 16, "FUZZ.CMI");
    return true;
}

// setup_object packs a description's names in place, so two types whose
// descriptions overlap would see each other's changes, and a description
// over the directory would change the offsets still to be read: real files
// never share bytes between models or with the directory, and such inputs
// are not built here.
static bool models_apart(uint8_t* blob, uint32_t size, const uint8_t* dir) {
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    uint32_t count = dir[0] | dir[1] << 8 | dir[2] << 16 | uint32_t(dir[3]) << 24;
    const uint8_t* e = dir + 4;
    for (uint32_t i = 0; i < count && i < MAX_ENEMY_TYPES; i++) {
        uint32_t offset;
        memcpy(&offset, e + 1 + e[0], 4);
        e += 1 + e[0] + 4;
        if (offset == 0) continue;
        uint32_t used = 0, full;
        memcpy(&full, blob + offset, 4);
        check_object(blob + offset + 4, size - offset - 4, int(full), &used);
        spans.push_back({offset, offset + 4 + used});
    }
    spans.push_back({uint32_t(dir - blob), uint32_t(e - blob)});
    return spans_apart(spans);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = start();
    (void)ready;
    static const Bytes sample = cmi_image("LEVEL1.CMI", sample_level_script(1));
    uint32_t length;
    uint8_t* blob = level_input(data, size, sample, &length);
    if (!check_script_blob(blob, length)) return 0;
    ScriptBlob = blob;
    script_blob_size = length;
    // The lookups first: building the table rewrites name lists in place.
    for (const char* key : {"HALL", "CPASS", "YARD", "CBACK", "C", ""}) {
        char a[SCRIPT_MUSIC_NAME], b[SCRIPT_MUSIC_NAME];
        get_arena_sounds(key, a, b);
        if (strlen(a) >= sizeof a || strlen(b) >= sizeof b) abort();
        uint8_t* s = find_arena_script(key);
        if (s && (s < blob || s >= blob + script_blob_size)) abort();
    }
    uint8_t* types = get_enemy_type_dir();
    reset_alien_pool();
    if (check_enemy_table(blob, script_blob_size, types, MAX_ENEMY_TYPES) && models_apart(blob, script_blob_size, types)) {
        build_enemy_table(blob, script_blob_size, types, EnemyTypeTable, MAX_ENEMY_TYPES, script_blob_name);
        for (int i = 0; i < MAX_ENEMY_TYPES; i++) free_object(&EnemyTypeTable[i]);
    }
    ScriptBlob = nullptr;
    script_blob_size = 0;
    return 0;
}

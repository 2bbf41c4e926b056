// Script files from arbitrary bytes through the level script file's load
// check: it never reads outside the bytes, and a file it accepts can be
// walked by every lookup without leaving them.
#include <cstdint>
#include <cstring>

#include "main/aliens/levelscript.h"
#include "platform/space.h"
#include "share/readbin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes at the end of a space block, so that a read past them is caught.
    uint8_t* blob = static_cast<uint8_t*>(space_calloc(size + 1));
    memcpy(blob, data, size);
    if (check_script_blob(blob, uint32_t(size))) {
        ScriptBlob = blob;
        script_blob_size = uint32_t(size);
        find_script_entry(1, "A$B_1");
        find_script_entry(3, "");
        find_arena_script("C");
        char first[SCRIPT_MUSIC_NAME], second[SCRIPT_MUSIC_NAME];
        get_arena_sounds("C", first, second);
        get_enemy_type_dir();
        ScriptBlob = nullptr;
        script_blob_size = 0;
    }
    space_free(blob);
    return 0;
}

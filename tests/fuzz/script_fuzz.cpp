// Script blobs from arbitrary bytes: the load check either refuses them or
// every directory walk stays inside; the interpreter runs a few calls of
// aliens from several starting points without reading outside the blob. An
// input whose first byte is odd is taken as patches (u16 offset, u8 value)
// to the first sample level's script file, so that damage inside real
// command streams is tried early.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "main/aliens/alien.h"
#include "main/aliens/levelscript.h"
#include "main/aliens/script.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/damp.h"
#include "main/render/chunks.h"
#include "platform/space.h"
#include "tools/zefdata/levels.h"

namespace {

// A command that looks up a directory of a blob the load would refuse (the
// set-up of an explosion looks for its entry script) stops with the data
// error: the answer the program gives such data.
jmp_buf stopped;
void catch_stop(int code) {
    if (code != 999) abort();
    longjmp(stopped, 1);
}

Bytes input_bytes(const uint8_t* data, size_t size) {
    if (!size || !(data[0] & 1)) return Bytes(data, data + size);
    static const Bytes sample = cmi_image("LEVEL1.CMI", sample_level_script(1));
    Bytes b = sample;
    for (size_t i = 1; i + 3 <= size; i += 3) b[(data[i] | data[i + 1] << 8) % b.size()] = data[i + 2];
    return b;
}

Arena* world() {
    static Arena* arenas = nullptr;
    if (!arenas) {
        arenas = static_cast<Arena*>(space_calloc(2 * sizeof(Arena)));
        memcpy(arenas[0].name, "ROOM1", 5);
        memcpy(arenas[1].name, "ROOM2", 5);
        init_chunk_list(&arenas[0]);
        init_chunk_list(&arenas[1]);
    }
    arena_table = arenas;
    arena_count = 2;
    for (int i = 0; i < 2; i++) arenas[i].aliens = nullptr;
    Damp* hero = hero_record();
    memset(static_cast<void*>(hero), 0, sizeof *hero);
    hero->current_arena = &arenas[0];
    return arenas;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes b = input_bytes(data, size);
    if (b.empty()) return 0;
    static uint8_t* blob = nullptr;
    if (blob) space_free(blob);
    blob = static_cast<uint8_t*>(space_calloc(b.size()));
    memcpy(blob, b.data(), b.size());
    ScriptBlob = blob;
    script_blob_size = uint32_t(b.size());
    if (check_script_blob(blob, script_blob_size)) {
        find_script_entry(1, "HALL$GUARD_1");
        find_script_entry(3, "HALL$GUARD");
        find_arena_script("HALL");
        char first[SCRIPT_MUSIC_NAME], second[SCRIPT_MUSIC_NAME];
        get_arena_sounds("C", first, second);
    }
    Arena* arenas = world();
    reset_alien_pool();
    reset_script_scratch();
    memcpy(EnemyTypeTable[0].name, "XT", 3);
    game_timer.seconds = 0.13333334f;
    fatal_exit_hook = catch_stop;
    if (setjmp(stopped)) return 0;
    // Starting points spread over the blob; a few calls each.
    for (uint32_t k = 0; k < 8; k++) {
        Alien* a = alloc_alien(&arenas[k & 1]);
        a->type = &EnemyTypeTable[0];
        a->script_pos = blob + uint64_t(script_blob_size) * k / 8;
        for (int call = 0; call < 4 && a->script_pos; call++) run_alien_script(a);
    }
    return 0;
}

// The script interpreter on the first sample level's script file, read
// through the blob reader: 400 aliens in one arena, each on one of the
// file's directory-1 scripts (in turn), and one frame of run_alien_script
// over all of them at one turn per frame. Prints the median frame time as
// "script_frame_ms=<median>". Then the world commands' sample of the second
// level: its hall's arena script makes the hall's aliens, and each frame
// runs the arena script and every live alien's script, as
// "world_script_frame_ms=<median>". Last the special aliens' sample of the
// fourth level: its hall's door, swinging lamp and dropped pick-up through
// the arena's whole update, as "special_update_frame_ms=<median>". --short
// (or ZEF_BENCH_SHORT=1) runs fewer frames. The figures are reported, never
// judged.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
#include "platform/testing.h"
#include "share/readbin.h"
#include "share/setupob.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/levelspecial.h"
#include "tools/zefdata/levelworld.h"

const ProgramKind program_kind = PROGRAM_SOFT;

namespace {

using Clock = std::chrono::steady_clock;

// The scripts of directory 1, in order.
std::vector<uint8_t*> hotspot_scripts() {
    std::vector<uint8_t*> out;
    const uint8_t* d = ScriptBlob + SCRIPT_DIRECTORY_1;
    uint32_t count = blob_u32(d);
    d += 4;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t offset = blob_u32(d + 1 + d[0]);
        out.push_back(ScriptBlob + offset);
        d += 1 + d[0] + 4;
    }
    return out;
}

// The blob of the sample level's script file, read from the folder.
bool load_level_script(const std::string& dir, int level) {
    char name[16];
    snprintf(name, sizeof name, "LEVEL%d.CMI", level);
    write_file(dir + "/" + name, cmi_file(name, sample_level_script(level)));
    void* blob = nullptr;
    script_blob_size = read_bin(name, &blob, [](uint32_t n) { return space_calloc(n); });
    ScriptBlob = static_cast<uint8_t*>(blob);
    if (check_script_blob(ScriptBlob, script_blob_size)) return true;
    fprintf(stderr, "script_bench: the sample script file %s fails its check\n", name);
    return false;
}

// With `whole` the arena's whole update (motion and the special steps of
// doors, swings and pick-ups) instead of the scripts alone.
double median_frame_ms(Arena* arena, int frames, bool with_arena_script, bool whole = false) {
    std::vector<double> ms;
    ms.reserve(size_t(frames));
    for (int f = 0; f < frames; f++) {
        Clock::time_point t0 = Clock::now();
        if (with_arena_script && arena->script_alien.script_pos) run_alien_script(&arena->script_alien);
        if (whole) {
            update_arena_aliens(arena);
            reap_dead_aliens(arena);
        } else {
            for (Alien* a = arena->aliens; a; a = a->next)
                if (a->in_use && a->script_pos) run_alien_script(a);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = getenv("ZEF_BENCH_SHORT") != nullptr;
    for (int i = 1; i < argc; i++) quick = quick || strcmp(argv[i], "--short") == 0;
    std::string dir = testing_temp_dir("script_bench");
    testing_use_dirs(dir, "");
    if (!load_level_script(dir, 1)) return 1;
    Arena* arena = static_cast<Arena*>(space_calloc(sizeof(Arena)));
    memcpy(arena->name, "HALL", 4);
    init_chunk_list(arena);
    arena_table = arena;
    arena_count = 1;
    hero_record()->current_arena = arena;
    reset_alien_pool();
    reset_script_scratch();
    memcpy(EnemyTypeTable[0].name, "GUARD", 6);
    std::vector<uint8_t*> scripts = hotspot_scripts();
    for (int i = 0; i < MAX_ALIENS; i++) {
        Alien* a = alloc_alien(arena);
        a->type = &EnemyTypeTable[0];
        a->instance_id = int16_t(i);
        a->script_pos = scripts[size_t(i) % scripts.size()];
    }
    game_timer.seconds = 0.033333335f;
    int frames = quick ? 300 : 3000;
    printf("script_frame_ms=%.4f\n", median_frame_ms(arena, frames, false));

    if (!load_level_script(dir, WORLD_LEVEL)) return 1;
    reset_alien_pool();
    reset_script_scratch();
    build_enemy_table(ScriptBlob, script_blob_size, get_enemy_type_dir(), EnemyTypeTable, MAX_ENEMY_TYPES, "LEVEL2.CMI");
    arena->aliens = nullptr;
    arena->script_alien.arena = arena;
    arena->script_alien.type = &EnemyTypeTable[0];
    arena->script_alien.script_pos = find_arena_script("HALL");
    printf("world_script_frame_ms=%.4f\n", median_frame_ms(arena, frames, true));

    // The special aliens' hall: its door, swinging lamp and dropped pick-up
    // through the whole update.
    if (!load_level_script(dir, SPECIAL_LEVEL)) return 1;
    reset_alien_pool();
    reset_script_scratch();
    build_enemy_table(ScriptBlob, script_blob_size, get_enemy_type_dir(), EnemyTypeTable, MAX_ENEMY_TYPES, "LEVEL4.CMI");
    arena->aliens = nullptr;
    arena->script_alien.type = &EnemyTypeTable[0];
    arena->script_alien.script_pos = find_arena_script("HALL");
    game_timer.smoothed_factor = 1.0f;
    printf("special_update_frame_ms=%.4f\n", median_frame_ms(arena, frames, true, true));
    return 0;
}

// The script interpreter on the first sample level's script file, read
// through the blob reader: 400 aliens in one arena, each on one of the
// file's directory-1 scripts (in turn), and one frame of run_alien_script
// over all of them at one turn per frame. Prints the median frame time as
// "script_frame_ms=<median>". --short (or ZEF_BENCH_SHORT=1) runs fewer
// frames. The figure is reported, never judged.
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
#include "tools/zefdata/levels.h"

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

}  // namespace

int main(int argc, char** argv) {
    bool quick = getenv("ZEF_BENCH_SHORT") != nullptr;
    for (int i = 1; i < argc; i++) quick = quick || strcmp(argv[i], "--short") == 0;
    std::string dir = testing_temp_dir("script_bench");
    write_file(dir + "/LEVEL1.CMI", cmi_file("LEVEL1.CMI", sample_level_script(1)));
    testing_use_dirs(dir, "");
    void* blob = nullptr;
    script_blob_size = read_bin("LEVEL1.CMI", &blob, [](uint32_t n) { return space_calloc(n); });
    ScriptBlob = static_cast<uint8_t*>(blob);
    if (!check_script_blob(ScriptBlob, script_blob_size)) {
        fprintf(stderr, "script_bench: the sample script file fails its check\n");
        return 1;
    }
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
    std::vector<double> ms;
    ms.reserve(size_t(frames));
    for (int f = 0; f < frames; f++) {
        Clock::time_point t0 = Clock::now();
        for (Alien* a = arena->aliens; a; a = a->next)
            if (a->in_use && a->script_pos) run_alien_script(a);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    printf("script_frame_ms=%.4f\n", ms[ms.size() / 2]);
    return 0;
}

// Save files from arbitrary bytes: the first byte picks the reader (0 the
// header check, 1 the preview, 2 a level-start load that resumes nothing),
// the rest is the file after its 8-byte header, which gets the right length
// and sum so that the packets are reached. The header itself
// is fuzzed by byte 3: the rest is then the whole file, header included.
// Byte 4: the rest is an ALIE record (and after it the bytes of a 256-byte
// script blob) resolved against a small level of two arenas and that blob,
// packed again, its animation checked and stepped once.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "main/aliens/alien.h"
#include "main/aliens/anim.h"
#include "main/app/clock.h"
#include "main/aliens/levelscript.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "platform/space.h"
#include "main/frontend/savegame.h"
#include "main/level/camera.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = testing_temp_dir("savefuzz") + "/fuzz.sav";
    static bool started = false;
    if (!started) {
        alloc_camera();
        started = true;
    }
    if (size < 1) return 0;
    int how = data[0];
    data++;
    size--;
    if (how == 4) {
        static Arena* arenas = static_cast<Arena*>(space_calloc(2 * sizeof(Arena)));
        static uint8_t* blob = static_cast<uint8_t*>(space_calloc(256));
        static bool pool = (reset_alien_pool(), true);
        (void)pool;
        arena_table = arenas;
        arena_count = 2;
        ScriptBlob = blob;
        script_blob_size = 256;
        Alien record{};
        memcpy(static_cast<void*>(&record), data, size < sizeof record ? size : sizeof record);
        memset(blob, 0, 256);
        if (size > sizeof record) memcpy(blob, data + sizeof record, size - sizeof record < 256 ? size - sizeof record : 256);
        if (savegame_unpack_alien(&record)) {
            uint8_t packed[sizeof(Alien)];
            savegame_pack_alien(&record, packed);
            // What the load then does: the animation checked, then followed.
            savegame_check_alien_anim(&record);
            if (record.type_index != 0 && record.type_index != ALIEN_SPRITE_TYPE) {
                record.anim_sound = nullptr;  // no sound system here
                game_timer.seconds = 1.0f / 30.0f;
                step_alien_anim(&record);
            }
        }
        arena_table = nullptr;
        arena_count = 0;
        ScriptBlob = nullptr;
        script_blob_size = 0;
        return 0;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (how != 3) {
        uint32_t header[2] = {uint32_t(size + 8), 0};
        for (size_t i = 0; i < size; i++) header[1] += data[i];
        fwrite(header, 1, sizeof header, f);
    }
    fwrite(data, 1, size, f);
    fclose(f);
    int32_t mode = 0, level = 0, health = 0, deaths = 0;
    Thumbnail t;
    switch (how) {
    case 1:
        // The preview hands out what is stored, whatever it is.
        savegame_preview(path.c_str(), &t, &level, &health, &deaths, &mode);
        break;
    case 2:
        // Only a save that resumes at the main loop's level load is loaded:
        // the others would enter a level or the intermission from the data.
        // One the preview reads with a level and health in range must load.
        if (savegame_preview(path.c_str(), nullptr, &level, &health, nullptr, &mode) && mode == MODE_LOAD_LEVEL &&
            level >= 0 && level <= 5 && health >= 1 && health <= 150)
            if (!savegame_load(path.c_str())) __builtin_trap();
        break;
    default: savegame_exists(path.c_str()); break;
    }
    return 0;
}

// The sound-set directory check on arbitrary bytes: a set it accepts is then
// registered entry by entry without reading past its bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "main/app/sound.h"
#include "main/app/soundset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        setenv("ZEF_HEADLESS", "1", 1);
        setenv("ZEF_CLOCK", "virtual", 1);
        return SOUND_Init(1) == 1;
    }();
    if (size > (1u << 20)) return 0;
    uint8_t* set = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (size) memcpy(set, data, size);
    if (sound_set_valid(set, uint32_t(size))) {
        uint32_t count;
        memcpy(&count, set + 16, 4);
        const SoundSetEntry* dir = reinterpret_cast<const SoundSetEntry*>(set + SOUNDSET_HEAD);
        if (started) {
            load_sound_list(int(count), set, uint32_t(size), dir, nullptr);
            SOUND_FreeAll();
        }
    }
    free(set);
    return 0;
}

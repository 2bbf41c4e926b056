// The WAV header reader of the sound manager on arbitrary bytes: whatever it
// accepts lies inside the image, and registering it never reads past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "main/app/sound.h"
#include "platform/space.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        setenv("ZEF_HEADLESS", "1", 1);
        setenv("ZEF_CLOCK", "virtual", 1);
        return SOUND_Init(1) == 1;
    }();
    if (size > (1u << 20)) return 0;
    // A copy of just the input's bytes, so that a read past them is caught.
    uint8_t* image = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (size) memcpy(image, data, size);
    SoundWav w;
    if (SOUND_ParseWav(image, uint32_t(size), &w)) {
        if (w.data < image || w.data + w.length > image + size) abort();
        if (started) {
            SoundSample* s = SOUND_Load("FUZZ", image, uint32_t(size), 32767, 0);
            if (s) {
                SOUND_PlayFlat(s);
                SOUND_Free(s);
                SOUND_Update(nullptr);
            }
        }
    }
    free(image);
    return 0;
}

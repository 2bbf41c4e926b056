// The finale's ending from arbitrary bytes: the ending animation and the
// finale's sound bundle are taken as the loading takes them, then the
// ending is stepped to its end (white flash and hold included) and freed,
// reading nothing outside either. An input whose first byte has bit 0 set
// patches the sample ending (u16 offset, u8 value after the first byte),
// bit 1 the sample bundle instead; any other input is a u32 length L, L
// bytes of FLIC and the bundle's bytes after them.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "main/app/bundle.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/finish.h"
#include "tools/zefdata/bni.h"
#include "tools/zefdata/finish.h"
#include "tools/zefdata/flic.h"
#include "tools/zefdata/pictures.h"

static jmp_buf stopped;

static void catch_stop(int code) {
    if (code != 999) abort();
    longjmp(stopped, 1);
}

static bool start() {
    setenv("ZEF_HEADLESS", "1", 1);
    setenv("ZEF_CLOCK", "virtual", 1);
    memblock.units = 256;
    init_memblock();
    alloc_view_buffer();
    game_state.frame_wait_enabled = 0;
    fatal_exit_hook = catch_stop;
    return true;
}

static Bytes sample_ending() {
    const Bytes palette = sample_picture_palette(1);
    return make_flc_animation(600, 360, 33, palette.data(), sample_animation(1, 6));
}

static void patch(Bytes& b, const uint8_t* data, size_t size) {
    if (b.empty()) return;
    for (size_t i = 1; i + 3 <= size; i += 3) b[(data[i] | data[i + 1] << 8) % b.size()] = data[i + 2];
}

static uint8_t* in_level_memory(const Bytes& b) {
    uint8_t* p = static_cast<uint8_t*>(alloc_level_mem(uint32_t(b.size()) + 1));
    if (!b.empty()) memcpy(p, b.data(), b.size());
    return p;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = start();
    (void)ready;
    static const Bytes ending = sample_ending();
    static const Bytes bundle = make_bni_bundle(sample_finish_items());
    if (size < 1) return 0;
    Bytes flic, bni;
    if (data[0] & 3) {
        flic = ending;
        bni = bundle;
        patch(data[0] & 1 ? flic : bni, data, size);
    } else {
        if (size < 5) return 0;
        uint32_t n;
        memcpy(&n, data + 1, 4);
        n = uint32_t(n % (size - 4));
        flic.assign(data + 5, data + 5 + n);
        bni.assign(data + 5 + n, data + size);
    }
    clear_level_mem();
    finish = FinishState{};
    if (setjmp(stopped) == 0) {
        uint8_t* b = in_level_memory(bni);
        if (check_bundle(b, uint32_t(bni.size()))) {
            use_bundle(b, uint32_t(bni.size()), "MISC\\FINISH.BNI");
            load_finish_samples();
            open_finish_image(in_level_memory(flic), uint32_t(flic.size()));
            for (int i = 0; i < 400 && !step_finish_animation(); i++) {
            }
        }
    }
    free_finish_animation();
    return 0;
}

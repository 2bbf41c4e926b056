// The hero's animation lists bound from a fuzzed level bundle and slot sound
// set (input: u32 length of the bundle, the bundle, then the set), then every
// state drawn at several positions: a list or sprite header outside its
// bytes is a data error, and no frame is read outside its list.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/sound.h"
#include "main/app/soundset.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/player.h"

static jmp_buf stopped;

static void catch_stop(int code) {
    if (code != 999) abort();
    longjmp(stopped, 1);
}

static const int STATES[] = {100, 101, 200, 201, 300, 400, 500, 600, 601, 700, 701, 702, 703, 800, 801, 803,
                             804, 805, 806, 807, 808, 809, 810, 900, 901, 1000, 1001, 1002};

static void draw_every_state(int x, int y) {
    Damp* hero = hero_record();
    for (int state : STATES)
        for (int pos : {-7, 0, 5, 31, 1 << 29})
            for (int same = 0; same < 2; same++) {
                if (setjmp(stopped)) continue;
                memset(static_cast<void*>(hero), 0, sizeof(Damp));
                hero->anim_state = state;
                hero->drawn_state = same ? state : 0;
                hero->anim_frame = pos;
                hero->run_frame = float(pos);
                hero->heading = float(pos % 360);
                hero->look_offset = float(pos % 90);
                hero->forward_speed = 1.0f;
                hero->gliding = pos == 5;
                hero->hanging = 2;
                hero->player_firing = 1;
                hero->frame_counter = 1;
                hero->sprite_x = x;
                hero->sprite_y = y;
                animate_hero();
            }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        setenv("ZEF_HEADLESS", "1", 1);
        setenv("ZEF_CLOCK", "virtual", 1);
        SOUND_Init(1);
        return true;
    }();
    (void)started;
    if (size < 8 || size > (1u << 20)) return 0;
    static uint8_t* view = static_cast<uint8_t*>(malloc(VIEW_BYTES));
    ViewBuffer = view;
    fatal_exit_hook = catch_stop;
    game_timer = FrameTimer{1.0f, 1 + data[0] % 4, 4, 1.0f, 1.0f / 30, 0};
    uint32_t bundle_size;
    memcpy(&bundle_size, data + 4, 4);
    if (bundle_size > size - 8) return 0;
    // Buffers of exactly their size, so a read past either is caught.
    std::vector<uint8_t> bundle(data + 8, data + 8 + bundle_size);
    std::vector<uint8_t> set(data + 8 + bundle_size, data + size);
    int x = int16_t(data[1] | data[2] << 8) % 700, y = data[3] * 2;
    if (check_bundle(bundle.data(), uint32_t(bundle.size())) && sound_set_valid(set.data(), uint32_t(set.size()))) {
        use_bundle(bundle.data(), uint32_t(bundle.size()), "FUZZ.BNI");
        use_slot_sound_set(set.data(), uint32_t(set.size()), "FUZZS.SNI");
        if (!setjmp(stopped)) {
            bind_player_animations();
            draw_every_state(x, y);
        }
        forget_slot_sound_set();
        forget_bundle();
        SOUND_FreeAll();
    }
    for (PlayerAnimList& a : player_anims) a = PlayerAnimList{};
    return 0;
}

// The HUD and the inventory bar from a bundle of arbitrary bytes: the HUD's
// pictures and the item pictures are bound as the level load binds them,
// then drawn over a view of exactly its size. The first 8 bytes set the
// state drawn: health, the scope, the weapon and ammunition, time spent,
// and three item codes for the bar. Whatever the bundle holds, nothing is
// read outside it and nothing written outside the view; damage is a data
// error.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/damp.h"
#include "main/level/hud.h"
#include "main/level/pickups.h"

static jmp_buf stopped;

static void catch_stop(int code) {
    if (code != 999) abort();
    longjmp(stopped, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > (1u << 20)) return 0;
    static uint8_t* block = static_cast<uint8_t*>(malloc(VIEW_BYTES));
    ViewBuffer = block;
    fatal_exit_hook = catch_stop;
    std::vector<uint8_t> bytes(data + 8, data + size);
    if (!check_bundle(bytes.data(), uint32_t(bytes.size()))) return 0;
    use_bundle(bytes.data(), uint32_t(bytes.size()), "FUZZ.BNI");
    memset(hud_images, 0, sizeof hud_images);
    pickup_pictures = nullptr;
    if (!setjmp(stopped)) {
        load_hud_images(data[1] & 0x80 ? HUD_SEQUENCE_IMAGES : HUD_LEVEL_IMAGES);
        load_pickup_pictures();

        Damp* hero = hero_record();
        PlayerStats* s = player_stats_record();
        *s = PlayerStats{};
        s->health = data[0];
        hero->sniper_mode = data[1] & 1;
        hero->scope_phase = (data[1] >> 1) & 3;
        game_state.game_mode = MODE_LEVEL;
        s->requested_weapon = int8_t(data[2] % 7);
        for (int i = 0; i < SNIPER_WEAPONS; i++) s->ammo[i] = (data[3] >> i) & 1 ? 1000 : 0;
        game_state.LevelTimers = LevelTimerSet{float(data[4]), 255.0f, 255.0f};
        game_timer.turns = 1 + data[1] % 4;
        game_timer.seconds = 1.0f / 30;
        for (int i = 5; i < 8; i++) add_inventory_item(int8_t(data[i]) % 11);
        s->selected = data[7] % 4;
        draw_hud();
        draw_inventory_bar();
    }
    forget_bundle();
    return 0;
}

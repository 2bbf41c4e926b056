// The title fire.
#include "main/frontend/intro.h"

#include <cstring>

#include "main/app/clock.h"
#include "main/app/display.h"
#include "main/app/memheap.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"

// Burns a fire in place in a byte buffer: intro_start clears it and seeds the bottom row with
// random values of 128 to 255, and each intro_update draws the heat upward, paints it and reseeds.
// Updates do nothing while no buffer exists.
uint8_t* intro_fire;

namespace {

constexpr int FIRE_BYTES = VIEW_WIDTH * VIEW_HEIGHT;
constexpr int FIRE_COLOURS = 0x30;

void seed_bottom_row() {
    uint8_t* row = intro_fire + INTRO_SEED_ROW * VIEW_WIDTH;
    for (int x = 0; x < VIEW_WIDTH; x++) row[x] = uint8_t(0x80 | (zef_rand() & 0x7F));
}

}  // namespace

void intro_start() {
    game_state.game_mode = MODE_TITLE_FIRE;
    if (!intro_fire) intro_fire = static_cast<uint8_t*>(MemAllocFatal(FIRE_BYTES, "wibble", __FILE__, __LINE__));
    memset(intro_fire, 0, FIRE_BYTES);
    seed_bottom_row();
}

void intro_update() {
    if (!intro_fire) return;
    clear_view();
    // Rows go from the top down, so below still holds the last pass's values and heat climbs one
    // row a pass.
    for (int r = INTRO_FIRST_ROW; r < INTRO_SEED_ROW; r++) {
        uint8_t* f = intro_fire + r * VIEW_WIDTH;
        const uint8_t* below = f + VIEW_WIDTH;
        uint8_t* view = ViewBuffer + r * VIEW_PITCH;
        for (int x = 1; x < VIEW_WIDTH - 1; x++) {
            // The weights 1 + 1 + 5 + 1 make 8, so this is an average less a random 0..7: four
            // values of 200 give 193 to 200, colour 48 + 12 = 60.
            int v = (below[x - 1] + f[x] + 5 * below[x] + below[x + 1]) / 8 - (zef_rand() & 7);
            if (v < 0) v = 0;
            f[x] = uint8_t(v);
            view[x] = uint8_t(FIRE_COLOURS + v / 16);
        }
    }
    seed_bottom_row();
    present_view();
    // Without a wait the fire would burn as fast as the machine draws.
    sync_frame();
}

void intro_free() {
    MemFree(intro_fire, __FILE__, __LINE__);
    intro_fire = nullptr;
}

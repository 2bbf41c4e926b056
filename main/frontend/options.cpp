// The front end. This form loads the pack, plays the title song, runs the
// start-up speed gate and shows the backdrop still; the start-up sequence,
// the main menu, the backdrop animation and the splash show are not in it.
#include "main/frontend/options.h"

#include <cstdint>
#include <cstring>

#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/display.h"
#include "main/app/perfchec.h"
#include "main/app/sound.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"

namespace {

constexpr const char* PACK_NAME = "MISC\\OPTIONS.BNI";
constexpr uint32_t STILL_PIXELS_AT = 772;  // after the palette, width and height
constexpr float SPEED_NEEDED = 30.0f;

bool pack_loaded;
const uint8_t* backdrop_still;
SoundSample* title_song;

uint32_t room_after(const uint8_t* item) { return uint32_t(current_bundle + current_bundle_size - item); }

void start_music() {
    if (title_song) return;
    const uint8_t* wav = find_bundle_item("MAINSONG");
    if (!wav) return;
    title_song = SOUND_Load("MAINSONG", wav, room_after(wav), 32767, SAMPLE_LOOPS | SAMPLE_MUSIC);
    SOUND_PlayOnce(title_song, 0);
}

void stop_music() {
    SOUND_StopSample(title_song);
    SOUND_Update(nullptr);
    SOUND_Free(title_song);
    title_song = nullptr;
}

// The backdrop still "ZEFOPT": its palette, u16 width, u16 height and the
// 600 x 360 pixels.
void find_backdrop_still() {
    const uint8_t* still = find_bundle_item("ZEFOPT");
    if (!still) return;
    if (room_after(still) < STILL_PIXELS_AT + VIEW_BYTES) fatal_data_error(PACK_NAME);
    backdrop_still = still + STILL_PIXELS_AT;
    set_picture_palette(still);
}

void run_speed_gate() {
    stop_music();
    if (measure_speed() < SPEED_NEEDED) {
        show_text_screen(find_fti_entry("FAIL486"));
        game_state.quit_requested = 1;
        return;
    }
    game_state.old_cpu_check = 0;
    start_music();
}

}  // namespace

void options_load_pack() {
    if (pack_loaded) return;
    load_bundle(PACK_NAME);
    pack_loaded = true;
}

void options_enter(int) {
    game_state.game_mode = MODE_FRONT_END;
    game_state.menu_screen = MENU_NONE;
    options_load_pack();
    start_music();
    find_backdrop_still();
}

void options_update() {
    if (game_state.old_cpu_check) run_speed_gate();
    SOUND_Update(nullptr);
    if (backdrop_still)
        memcpy(ViewBuffer, backdrop_still, VIEW_BYTES);
    else
        clear_view();
    present_view();
    sync_frame();
}

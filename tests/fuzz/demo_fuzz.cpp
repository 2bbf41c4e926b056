// Demo recordings from arbitrary bytes: the bytes become the packets of a
// file with a correct header, played through the keyboard poll and the
// frame-rate governor until the recording ends, whatever its key maps and
// tick counts hold.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "main/app/clock.h"
#include "main/app/input.h"
#include "main/app/winmain.h"
#include "main/frontend/savegame.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = testing_temp_dir("demofuzz") + "/fuzz.dem";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    uint32_t header[2] = {uint32_t(size + 8), 0};
    for (size_t i = 0; i < size; i++) header[1] += data[i];
    fwrite(header, 1, sizeof header, f);
    fwrite(data, 1, size, f);
    fclose(f);
    testing_set_clock(1000);
    game_state.frame_wait_enabled = 1;
    frame_last_time = 0;
    playback_game_ticks = playback_real_ticks = 0;
    playback_skips = 0;
    if (!savegame_open(path.c_str())) return 0;
    demo_playing = 1;
    for (int frame = 0; frame < 4096 && demo_playing; frame++) {
        poll_input();
        sync_frame();
        if (game_timer.turns < 1 || game_timer.turns > 4) __builtin_trap();
        if (game_timer.remainder < 0 || game_timer.remainder > 3) __builtin_trap();
    }
    savegame_end_demo();
    clear_keys();
    return 0;
}

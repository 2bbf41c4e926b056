// Demo recordings and set lists from arbitrary bytes. The first byte picks
// the form: 0 the rest is the packets of a file after its header (which
// gets the right length and sum), played through the keyboard poll and the
// frame-rate governor until the recording ends, whatever its key maps and
// tick counts hold; 1 the rest is a demo set list, read entry by entry; 2
// the rest is a whole recording after its header, opened as playback opens
// it (DEMO, the first KEYS and RATE), its GAME packet read, then played.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/input.h"
#include "main/app/winmain.h"
#include "main/frontend/demo.h"
#include "main/frontend/savegame.h"
#include "platform/testing.h"

namespace {

std::string dir() {
    static std::string d = testing_temp_dir("demofuzz");
    return d;
}

bool write_with_header(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    uint32_t header[2] = {uint32_t(size + 8), 0};
    for (size_t i = 0; i < size; i++) header[1] += data[i];
    fwrite(header, 1, sizeof header, f);
    fwrite(data, 1, size, f);
    return fclose(f) == 0;
}

void play() {
    testing_set_clock(1000);
    game_state.frame_wait_enabled = 1;
    frame_last_time = 0;
    for (int frame = 0; frame < 4096 && demo_playing; frame++) {
        poll_input();
        sync_frame();
        if (game_timer.turns < 1 || game_timer.turns > 4) __builtin_trap();
        if (game_timer.remainder < 0 || game_timer.remainder > 3) __builtin_trap();
    }
    savegame_end_demo();
    clear_keys();
}

void read_list(const uint8_t* data, size_t size) {
    FILE* f = tmpfile();
    if (!f) return;
    fwrite(data, 1, size, f);
    rewind(f);
    DemoEntry e;
    for (int n = 0; n < 1024 && demo_read_entry(f, &e); n++) {
        if (!e.recording[0]) __builtin_trap();
        demo_plain_name(e.recording);
        demo_plain_name(e.picture);
    }
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int how = data[0];
    data++;
    size--;
    playback_game_ticks = playback_real_ticks = 0;
    playback_skips = 0;
    if (how == 1) {
        read_list(data, size);
    } else if (how == 2) {
        snprintf(config.cddata, sizeof config.cddata, "%s", dir().c_str());
        snprintf(config.hddata, sizeof config.hddata, "%s", dir().c_str());
        config.hduse = 1;
        mkdir((dir() + "/DEMO").c_str(), 0755);
        if (!write_with_header(dir() + "/DEMO/FUZZ.DEM", data, size)) return 0;
        if (!savegame_start_demo("FUZZ.DEM")) return 0;
        int32_t game[6];
        if (savegame_read_packet(TAG_GAME, game)) play();
        savegame_end_demo();
    } else {
        std::string path = dir() + "/fuzz.dem";
        if (!write_with_header(path, data, size) || !savegame_open(path.c_str())) return 0;
        demo_playing = 1;
        play();
    }
    return 0;
}

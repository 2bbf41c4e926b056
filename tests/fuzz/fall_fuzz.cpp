// The free fall's start from a fuzzed "FALL3D\FALL3D.BNI" or material list:
// start_fall either stops with a data error or the fall runs a few frames of
// its opening and of the fall proper, and ends, without reading or writing
// outside what it loaded. The first byte chooses: bit 0 set, the rest are
// patches (u16 offset, u8 value) to the sample file, else the rest is the
// file; bit 1 set, the material list "FALL3D\FALL3D_5.MTI" is the one
// fuzzed, else the bundle.
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "main/app/clock.h"
#include "main/app/text.h"
#include "main/level/fall_3d.h"
#include "main/level/pickups.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "tests/support/services.h"
#include "tools/zefdata/bni.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/fall.h"
#include "tools/zefdata/fti.h"

static jmp_buf stopped;
static std::string dir;
static Bytes sample_bundle, sample_materials;

static void catch_stop(int code) {
    if (code != 999) abort();
    longjmp(stopped, 1);
}

static bool start() {
    setenv("ZEF_HEADLESS", "1", 1);
    setenv("ZEF_CLOCK", "virtual", 1);
    dir = testing_temp_dir("fall_fuzz");
    if (!write_sample_text_table(dir) || !write_sample_fall(dir)) abort();
    read_file(data_file_path(dir, "FALL3D\\FALL3D.BNI"), &sample_bundle);
    read_file(data_file_path(dir, "FALL3D\\FALL3D_5.MTI"), &sample_materials);
    testing_use_dirs(dir, dir);
    if (!start_services()) abort();
    text_screen_waiting = 1;  // the error screen returns at once
    fatal_exit_hook = catch_stop;
    return true;
}

static void run_frames(int count, int turns) {
    for (int i = 0; i < count; i++) {
        game_timer.turns = turns;
        game_timer.smoothed_factor = game_timer.factor = float(turns);
        game_timer.seconds = float(turns) / 30.0f;
        if (run_fall_frame()) return;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = start();
    (void)ready;
    if (!size || size > (3u << 20)) return 0;
    const bool materials = data[0] & 2;
    const Bytes& sample = materials ? sample_materials : sample_bundle;
    Bytes file;
    if (data[0] & 1) {
        file = sample;
        for (size_t i = 1; i + 3 <= size; i += 3) file[(data[i] | data[i + 1] << 8 | (data[0] & 0xF0) << 12) % file.size()] = data[i + 2];
    } else {
        file.assign(data + 1, data + size);
    }
    write_file(data_file_path(dir, "FALL3D\\FALL3D.BNI"), materials ? sample_bundle : file);
    write_file(data_file_path(dir, "FALL3D\\FALL3D_5.MTI"), materials ? file : sample_materials);
    game_state.level_index = 4;
    player_stats_record()->health = 100;
    if (!setjmp(stopped)) {
        start_fall();
        run_frames(40, 4);  // the opening
        run_frames(12, 4);
    }
    end_fall();
    return 0;
}

// A free-fall frame of game_soft: the late fall (level index 4) from the
// data tools' sample data directory (a copy of it, headless, on the virtual
// clock) past its opening, at full zoom; each frame of the fall is run and
// its drawing (tunnel span list, scene, messages, HUD and inventory bar) is
// timed once more on its own. The last line is "fall_frame_ms=<median>".
//
// --short (or ZEF_BENCH_SHORT=1) runs about a second. The figures are
// reported, never judged.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "main/app/clock.h"
#include "main/app/memheap.h"
#include "main/level/fall_3d.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "tests/support/services.h"
#include "bench/level_start.h"

const ProgramKind program_kind = PROGRAM_SOFT;

namespace {

using bench_level::Clock;
using bench_level::since;

bool start(const std::string& data) {
    if (!start_services_on_copy(data, bench_level::bench_root("fall_bench"))) return false;
    game_state.pause_enabled = 0;
    game_state.level_index = 4;
    stage_level_files(4);
    player_stats_record()->health = 100;
    start_fall();
    return game_state.game_mode == MODE_FALL;
}

// The frame as the main loop runs it, with four turns.
bool fall_frame() {
    game_timer.turns = 4;
    game_timer.factor = game_timer.smoothed_factor = 4.0f;
    game_timer.seconds = 4.0f / 30.0f;
    player_stats_record()->health = 100;
    return run_fall_frame() == 0;
}

double measure(double seconds) {
    while (fall_state.start_countdown > 0) fall_frame();
    std::vector<double> frame;
    Clock::time_point start = Clock::now();
    while (frame.size() < 30 || since(start) < seconds * 1000.0) {
        if (!fall_frame() || fall_state.fall_time > 29.0f) break;
        fall_state.zoom_level = FALL_ZOOM_LEVEL_MAX;
        Clock::time_point t0 = Clock::now();
        draw_fall_frame(0);
        frame.push_back(since(t0));
    }
    return bench_level::median(frame);
}

}  // namespace

int main(int argc, char** argv) {
    bool short_run = false;
    const std::string dir = bench_level::open_bench(argc, argv, &short_run);
    if (!start(dir)) {
        printf("fall_bench: no fall from %s\n", dir.c_str());
        return 1;
    }
    double ms = measure(short_run ? 0.5 : 3.0);
    end_fall();
    printf("fall_bench: the late fall's frame drawing at full zoom%s\n", short_run ? " (short run)" : "");
    printf("fall_frame_ms=%.3f\n", ms);
    bench_level::remove_bench_root("fall_bench");
    return 0;
}

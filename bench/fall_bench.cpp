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

const ProgramKind program_kind = PROGRAM_SOFT;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::string bench_root() {
    return std::filesystem::temp_directory_path() / ("fall_bench_" + std::to_string(getpid()));
}

bool start(const std::string& data) {
    if (!start_services_on_copy(data, bench_root())) return false;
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
    std::sort(frame.begin(), frame.end());
    return frame.empty() ? 0.0 : frame[frame.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bool short_run = getenv("ZEF_BENCH_SHORT") && strcmp(getenv("ZEF_BENCH_SHORT"), "0") != 0;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--short") == 0) short_run = true;
    setenv("ZEF_HEADLESS", "1", 1);
    setenv("ZEF_CLOCK", "virtual", 1);
    const char* data = getenv("ZEF_DATA_DIR");
    std::string dir = data ? data : std::string(ZEF_BENCH_DATA_DIR);
    space_init();
    if (!start(dir)) {
        printf("fall_bench: no fall from %s\n", dir.c_str());
        return 1;
    }
    double ms = measure(short_run ? 0.5 : 3.0);
    end_fall();
    printf("fall_bench: the late fall's frame drawing at full zoom%s\n", short_run ? " (short run)" : "");
    printf("fall_frame_ms=%.3f\n", ms);
    std::error_code e;
    std::filesystem::remove_all(bench_root(), e);
    return 0;
}

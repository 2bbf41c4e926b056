// The late fall that the fall benchmarks time, whichever back-end the
// program links: see fall_bench.cpp.
#pragma once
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

namespace fall_run {

using bench_level::Clock;
using bench_level::since;

// Succeeds only if the services come up and start_fall really leaves the game in fall mode. The
// level index, its files and the health are set before start_fall.
inline bool start(const char* name, const std::string& data) {
    if (!start_services_on_copy(data, bench_level::bench_root(name))) return false;
    game_state.pause_enabled = 0;
    game_state.level_index = 4;
    stage_level_files(4);
    player_stats_record()->health = 100;
    start_fall();
    return game_state.game_mode == MODE_FALL;
}

// The frame as the main loop runs it, with four turns.
inline bool fall_frame() {
    game_timer.turns = 4;
    // The factor matches the four turns, and at thirty turns a second they last 4/30, about 0.133
    // s.
    game_timer.factor = game_timer.smoothed_factor = 4.0f;
    game_timer.seconds = 4.0f / 30.0f;
    // Refilled every frame, so damage cannot add up over a long run.
    player_stats_record()->health = 100;
    return run_fall_frame() == 0;
}

inline double measure(double seconds) {
    while (fall_state.start_countdown > 0) fall_frame();
    std::vector<double> frame;
    Clock::time_point start = Clock::now();
    // Runs until there are 30 samples and the time is up: 0.5 s is compared as 500 ms.
    while (frame.size() < 30 || since(start) < seconds * 1000.0) {
        // The step stays outside the timed part; a finished fall, or one past 29, stops sampling
        // early, even short of 30 frames.
        if (!fall_frame() || fall_state.fall_time > 29.0f) break;
        // Set after the step, so whatever zoom that left, the timed drawing has the full one.
        fall_state.zoom_level = FALL_ZOOM_LEVEL_MAX;
        Clock::time_point t0 = Clock::now();
        draw_fall_frame(0);
        frame.push_back(since(t0));
    }
    return bench_level::median(frame);
}

// The benchmark's run: name is its program's, prefix that of its figure.
inline int run(const char* name, const char* prefix, int argc, char** argv) {
    bool short_run = false;
    const std::string dir = bench_level::open_bench(argc, argv, &short_run);
    if (!start(name, dir)) {
        printf("%s: no fall from %s\n", name, dir.c_str());
        return 1;
    }
    double ms = measure(short_run ? 0.5 : 3.0);
    end_fall();
    printf("%s: the late fall's frame drawing at full zoom%s\n", name, short_run ? " (short run)" : "");
    printf("%sfall_frame_ms=%.3f\n", prefix, ms);
    // The folder's path is rebuilt from the name and process id, so this must be the name given to
    // start.
    bench_level::remove_bench_root(name);
    return 0;
}

}  // namespace fall_run

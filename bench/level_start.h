// What the level benchmarks share: the timer and median of bench/timing.h,
// and sample level 1 entered in process on a copy of the sample data (the
// program's start-up services, then level index 0 as the load-level pass
// enters it, with a new game's health), in a scratch folder named after the
// benchmark.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/timing.h"
#include "main/app/memheap.h"
#include "main/app/winmain.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
#include "main/level/traverse.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "tests/support/services.h"

namespace bench_level {

using bench_timing::Clock;
using bench_timing::median;
using bench_timing::since;

inline std::string bench_root(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()));
}

inline bool start_level(const char* name, const std::string& data) {
    if (!start_services_on_copy(data, bench_root(name))) return false;
    game_state.pause_enabled = 0;
    game_state.level_index = 0;
    stage_level_files(0);
    enter_level(0);
    // The hero of a new game: with no health he would die in the first
    // frames and end the level.
    player_stats_record()->health = 100;
    return game_state.game_mode == MODE_LEVEL;
}

// The benchmark's platform: --short (or ZEF_BENCH_SHORT=1) read into
// *short_run, the platform made headless on the virtual clock, the game
// space; returns the sample data folder (ZEF_DATA_DIR or the build's).
inline std::string open_bench(int argc, char** argv, bool* short_run) {
    *short_run = bench_timing::short_run(argc, argv);
    setenv("ZEF_HEADLESS", "1", 1);
    setenv("ZEF_CLOCK", "virtual", 1);
    const char* data = getenv("ZEF_DATA_DIR");
    const std::string dir = data ? data : std::string(ZEF_BENCH_DATA_DIR);
    space_init();
    return dir;
}

// The same, then the level on that data; false, with a line saying so,
// when no level starts.
inline bool open_sample_level(const char* name, int argc, char** argv, bool* short_run) {
    const std::string dir = open_bench(argc, argv, short_run);
    if (start_level(name, dir)) return true;
    printf("%s: no level from %s\n", name, dir.c_str());
    return false;
}

inline void remove_bench_root(const char* name) {
    std::error_code e;
    std::filesystem::remove_all(bench_root(name), e);
}

}  // namespace bench_level

// What the level benchmarks share: a millisecond timer, the median, and
// sample level 1 entered in process on a copy of the sample data (the
// program's start-up services, then level index 0 as the load-level pass
// enters it, with a new game's health), in a scratch folder named after the
// benchmark.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "main/app/memheap.h"
#include "main/app/winmain.h"
#include "main/level/newgame.h"
#include "main/level/pickups.h"
#include "main/level/traverse.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "tests/support/services.h"

namespace bench_level {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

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
    const char* env = getenv("ZEF_BENCH_SHORT");
    *short_run = env && strcmp(env, "0") != 0;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--short") == 0) *short_run = true;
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

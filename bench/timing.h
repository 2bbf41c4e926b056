// What every benchmark program needs around its frames: a millisecond timer
// on the steady clock, the median of the times, and the short-run switch
// (--short, or ZEF_BENCH_SHORT set to anything but 0).
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench_timing {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

inline bool short_run(int argc, char** argv) {
    const char* env = getenv("ZEF_BENCH_SHORT");
    bool on = env && strcmp(env, "0") != 0;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--short") == 0) on = true;
    return on;
}

}  // namespace bench_timing

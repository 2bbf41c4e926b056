// The stream ride that the stream benchmarks time, whichever back-end the
// program links: see stream_bench.cpp.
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

#include "main/level/pickups.h"
#include "main/level/stream.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "tests/support/services.h"
#include "bench/level_start.h"

namespace stream_ride {

using bench_level::Clock;
using bench_level::median;
using bench_level::since;

inline bool start_services_on(const char* name, const std::string& data) {
    if (!start_services_on_copy(data, bench_level::bench_root(name))) return false;
    init_vertex_pool();
    game_state.pause_enabled = 0;
    return true;
}

inline void ride() {
    game_state.level_index = 0;
    // Health no wall hit can wear down: Bones comes only at the tube's end.
    player_stats_record()->health = 1000000;
    start_stream();
    // Past the fade-in.
    for (int i = 0; i < 60; i++) run_stream_frame();
}

struct Figures {
    double frame_ms, draw_ms;
    long long bytes_per_frame;
};

inline Figures measure(double seconds) {
    std::vector<double> frame, draw;
    ride();
    const long long before = (long long)space_bytes_in_use();
    long long grown = 0;
    Clock::time_point start = Clock::now();
    while (frame.size() < 30 || since(start) < seconds * 1000.0) {
        Clock::time_point t0 = Clock::now();
        draw_stream_frame();
        draw.push_back(since(t0));
        t0 = Clock::now();
        const int done = run_stream_frame();
        frame.push_back(since(t0));
        if (done) {
            // The ride is over: start another (not counted as growth).
            grown += (long long)space_bytes_in_use() - before;
            end_stream();
            ride();
            grown -= (long long)space_bytes_in_use() - before;
        }
    }
    grown += (long long)space_bytes_in_use() - before;
    end_stream();
    return {median(frame), median(draw), grown / (long long)frame.size()};
}

// The benchmark's run: name is its program's, prefix that of its figures.
inline int run(const char* name, const char* prefix, int argc, char** argv) {
    bool short_run = false;
    const std::string dir = bench_level::open_bench(argc, argv, &short_run);
    if (!start_services_on(name, dir)) {
        printf("%s: no start-up on %s\n", name, dir.c_str());
        return 1;
    }
    const Figures f = measure(short_run ? 0.5 : 3.0);
    printf("%s: the stream after level 1, 31 segments with their actors%s\n", name,
           short_run ? " (short run)" : "");
    printf("stream frame %.3f ms, its drawing %.3f ms (target under 3 ms)\n", f.frame_ms, f.draw_ms);
    printf("%sstream_frame_ms=%.3f %sstream_draw_ms=%.3f bytes_per_frame=%lld\n", prefix, f.frame_ms, prefix,
           f.draw_ms, f.bytes_per_frame);
    bench_level::remove_bench_root(name);
    return 0;
}

}  // namespace stream_ride

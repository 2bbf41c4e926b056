// A game_soft stream frame on a copy of the sample data (headless, on the
// virtual clock): the stream after level 1 with its 31 live segments of
// translucent walls over the scrolling background, the lights, the pick-up
// and the hero in them. Each frame times the drawing (draw_stream_frame:
// background, tube with its actors, messages, HUD) and the whole frame
// (run_stream_frame with its updates, the present and the frame wait);
// the memory in use is compared before and after the timed frames. The last
// line is "stream_frame_ms=<median> stream_draw_ms=<median>
// bytes_per_frame=<growth over the frames>".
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

#include "main/level/pickups.h"
#include "main/level/stream.h"
#include "main/render/vertex.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "tests/support/services.h"
#include "bench/level_start.h"

const ProgramKind program_kind = PROGRAM_SOFT;

namespace {

using bench_level::Clock;
using bench_level::median;
using bench_level::since;

bool start_services_on(const std::string& data) {
    if (!start_services_on_copy(data, bench_level::bench_root("stream_bench"))) return false;
    init_vertex_pool();
    game_state.pause_enabled = 0;
    return true;
}

void ride() {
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

Figures measure(double seconds) {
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

}  // namespace

int main(int argc, char** argv) {
    bool short_run = false;
    const std::string dir = bench_level::open_bench(argc, argv, &short_run);
    if (!start_services_on(dir)) {
        printf("stream_bench: no start-up on %s\n", dir.c_str());
        return 1;
    }
    const Figures f = measure(short_run ? 0.5 : 3.0);
    printf("stream_bench: the stream after level 1, 31 segments with their actors%s\n",
           short_run ? " (short run)" : "");
    printf("stream frame %.3f ms, its drawing %.3f ms (target under 3 ms)\n", f.frame_ms, f.draw_ms);
    printf("stream_frame_ms=%.3f stream_draw_ms=%.3f bytes_per_frame=%lld\n", f.frame_ms, f.draw_ms,
           f.bytes_per_frame);
    bench_level::remove_bench_root("stream_bench");
    return 0;
}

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
#include "bench/stream_ride.h"

const ProgramKind program_kind = PROGRAM_SOFT;

int main(int argc, char** argv) { return stream_ride::run("stream_bench", "", argc, argv); }

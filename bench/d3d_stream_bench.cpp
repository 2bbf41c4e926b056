// stream_bench's ride through the Direct3D program's back-end: the tube as
// Gouraud faces in execute batches, the lights as billboards and the
// background surface's blits, into the 16-bit draw surface of the
// execute-buffer device. The last line is "d3d_stream_frame_ms=<median>
// d3d_stream_draw_ms=<median> bytes_per_frame=<growth over the frames>".
//
// --short (or ZEF_BENCH_SHORT=1) runs about a second. The figures are
// reported, never judged.
#include "bench/stream_ride.h"

const ProgramKind program_kind = PROGRAM_D3D;

int main(int argc, char** argv) { return stream_ride::run("d3d_stream_bench", "d3d_", argc, argv); }

// fall_bench's late fall through the Direct3D program's back-end: the
// tunnel's span list and sprites into the locked 16-bit screen, the scene in
// one 3D frame of execute batches. The last line is
// "d3d_fall_frame_ms=<median>".
//
// --short (or ZEF_BENCH_SHORT=1) runs about a second. The figures are
// reported, never judged.
#include "bench/fall_run.h"

const ProgramKind program_kind = PROGRAM_D3D;

int main(int argc, char** argv) { return fall_run::run("d3d_fall_bench", "d3d_", argc, argv); }

// A free-fall frame of game_soft: the late fall (level index 4) from the
// data tools' sample data directory (a copy of it, headless, on the virtual
// clock) past its opening, at full zoom; each frame of the fall is run and
// its drawing (tunnel span list, scene, messages, HUD and inventory bar) is
// timed once more on its own. The last line is "fall_frame_ms=<median>".
//
// --short (or ZEF_BENCH_SHORT=1) runs about a second. The figures are
// reported, never judged.
#include "bench/fall_run.h"

const ProgramKind program_kind = PROGRAM_SOFT;

int main(int argc, char** argv) { return fall_run::run("fall_bench", "", argc, argv); }

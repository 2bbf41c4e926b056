// The performance screen, menu screen 6: a timed test scene with bars
// against three reference machines, and the diagnostics page.
#pragma once
#include <cstdint>

#include "share/loadmats.h"

// The program's version on the diagnostics page.
constexpr const char* PROGRAM_VERSION = "1.00";

struct OptPerfState {
    int page;       // 0 the speed test, 1 the diagnostics page
    int hold;       // nothing drawn; the elapsed time still runs
    float elapsed;  // seconds since the test started or was reset
    int32_t frames;
    float total;    // the frames' lengths in turns
};
extern OptPerfState optperf;
// The test scene's material over its 256 x 256 texture, and its angle.
extern Material optperf_material;
extern float optperf_angle;

// Opens the screen from the options menu.
void optperf_enter();
void optperf_update();
void optperf_leave();
// Frees the test scene's texture and nothing else (the shut-down's).
void optperf_release();
// One frame of the test scene into the view; each program's back-end has its
// form (game_soft's in soft/perfchec.cpp).
void optperf_render_test();
// The running average after one more frame of the given turns: at least
// 0.1, and past 3600 frames the sum starts again from it.
float optperf_add_frame(float turns);
// Bar row 0..3 for an average frame length in turns; the bar's end x.
int optperf_draw_bar(int row, float average);
int optperf_score(float average);
int optperf_bar_end(float average);
// The processor's text key by its identification word.
const char* optperf_processor_key(int32_t cpu_id);
// "%d.%dMb" of a byte count.
void optperf_format_memory(uint32_t bytes, char* out, int size);
void optperf_draw_diagnostics();
// Prints the text's lines (split at each backslash and the character after
// it) centred from y = lines x 18 + blocks x 5 + 270; blocks += 1.
void optperf_print_text(const char* key, int* blocks, int* lines);

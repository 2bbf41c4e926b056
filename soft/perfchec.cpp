// game_soft's forms of the speed check's scene and the performance screen's:
// the 96 rotating triangles of the test grid filled with the test texture by
// the perspective span filler.
#include "main/app/perfchec.h"
#include "main/frontend/optperf.h"
#include "soft/fills.h"

static float test_angle;  // degrees; grows for the whole run of the program

static void draw_test_grid(const Material* m, float* angle, float x0, float row_pitch) {
    TestTriangle grid[TEST_GRID_TRIANGLES];
    build_test_grid(angle, x0, row_pitch, grid);
    floor_span_mode = 0;
    for (TestTriangle& g : grid) draw_textured_triangle(m, &g.v[0], &g.v[1], &g.v[2], &g.t[0], &g.t[1], &g.t[2]);
}

void draw_speed_test_grid() { draw_test_grid(&speed_test_material, &test_angle, SPEED_GRID_X0, SPEED_GRID_ROW_PITCH); }

void optperf_render_test() { draw_test_grid(&optperf_material, &optperf_angle, PERF_GRID_X0, PERF_GRID_ROW_PITCH); }

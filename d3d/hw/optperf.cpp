// The hardware programs' forms of the performance screen's test scene and
// of a labelled result bar. The scene sends its 96 triangles in one batch
// inside one scene, with a material table of the test texture alone.
#include "main/frontend/optperf.h"

#include "d3d/hw/backend.h"
#include "d3d/hw/optperf.h"
#include "d3d/hw/testtable.h"
#include "main/app/perfchec.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"

void optperf_render_test() {
    static const TexCoord TEX[3] = {{254, 1}, {1, 1}, {1, 254}};
    TestTriangle grid[TEST_GRID_TRIANGLES];
    build_test_grid(&optperf_angle, PERF_GRID_X0, PERF_GRID_ROW_PITCH, grid);
    SwappedMaterials kept = swap_in_test_material(&optperf_material);
    begin_3d_frame();
    for (const TestTriangle& g : grid) draw_triangle(&g.v[0], &g.v[1], &g.v[2], &TEX[0], &TEX[1], &TEX[2], 0);
    end_3d_frame();
    restore_materials(kept);
}

void draw_labelled_bar(int y, int x, int height, int length, int value, int maximum, const char* label) {
    if (label) draw_small_text(0, x - (measure_small_text(label) + 8), y + height / 2 + 6, label);
    if (maximum == 0) return;
    int filled = length * value / maximum;
    if (filled != 0) fill_rect(63, x, y, x + filled - 1, y + height - 1);
}

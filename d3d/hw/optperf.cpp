// The hardware programs' forms of the performance screen's test scene and
// of a labelled result bar. The scene sends its 96 triangles in one batch
// inside one scene, with a material table of the test texture alone.
#include "main/frontend/optperf.h"

#include "d3d/hw/optperf.h"
#include "d3d/hw/prims.h"
#include "main/app/perfchec.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "platform/space.h"

// The one-entry table lives in the game address space, as every face table
// does; the material is copied into it each frame so that it carries the
// texture the screen registered.
struct TestMaterialTable {
    ref32<Material> entry;
    Material material;
};

static TestMaterialTable* test_table() {
    static TestMaterialTable* table;
    if (!table) table = static_cast<TestMaterialTable*>(space_calloc(sizeof(TestMaterialTable)));
    return table;
}

void optperf_render_test() {
    static const TexCoord TEX[3] = {{254, 1}, {1, 1}, {1, 254}};
    TestTriangle grid[TEST_GRID_TRIANGLES];
    build_test_grid(&optperf_angle, PERF_GRID_X0, PERF_GRID_ROW_PITCH, grid);
    TestMaterialTable* table = test_table();
    table->material = optperf_material;
    table->entry = &table->material;
    ref32<Material>* kept = material_state.face_materials;
    ref32<Material>* kept_latched = latched_face_materials;
    material_state.face_materials = latched_face_materials = &table->entry;
    begin_scene();
    open_draw_batch();
    for (const TestTriangle& g : grid) draw_triangle(&g.v[0], &g.v[1], &g.v[2], &TEX[0], &TEX[1], &TEX[2], 0);
    flush_draw_batch();
    end_scene();
    material_state.face_materials = kept;
    latched_face_materials = kept_latched;
}

void draw_labelled_bar(int y, int x, int height, int length, int value, int maximum, const char* label) {
    if (label) draw_small_text(0, x - (measure_small_text(label) + 8), y + height / 2 + 6, label);
    if (maximum == 0) return;
    int filled = length * value / maximum;
    if (filled != 0) fill_rect(63, x, y, x + filled - 1, y + height - 1);
}

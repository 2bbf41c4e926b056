/*
 * Pins ModelPart to 92 bytes by checking the offset and size of its fields.
 */
#include "share/setupob.h"
#include "tests/support/record_layout.h"

TEST(ModelPartRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(ModelPart), 92u);
    // Each row's offset plus size gives the next row's offset, and the last, 68 + 24, closes the
    // 92 bytes.
    expect_layout<ModelPart>({
        LAYOUT_ROW(ModelPart, name, 0, 12),
        LAYOUT_ROW(ModelPart, vertex_count, 12, 4),
        LAYOUT_ROW(ModelPart, triangle_count, 16, 4),
        LAYOUT_ROW(ModelPart, vertices, 20, 4),
        LAYOUT_ROW(ModelPart, triangles, 24, 4),
        LAYOUT_ROW(ModelPart, drawn_vertices, 28, 4),
        LAYOUT_ROW(ModelPart, pivot, 32, 12),
        LAYOUT_ROW(ModelPart, local_box, 44, 24),
        LAYOUT_ROW(ModelPart, world_box, 68, 24),
    });
}

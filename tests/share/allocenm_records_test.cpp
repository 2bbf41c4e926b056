/*
 * Pins the sizes and field offsets of the enemy type records, so that a changed, reordered or
 * padded member fails here.
 */
#include "share/allocenm.h"
#include "tests/support/record_layout.h"

TEST(EnemyTypeRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(EnemyType), 136u);
    // Each row gives a field's offset and size. The rows join without gaps: 9 name bytes and three
    // single bytes reach 12, and the last field ends at 132 + 4 = 136.
    expect_layout<EnemyType>({
        LAYOUT_ROW(EnemyType, name, 0, 9),
        LAYOUT_ROW(EnemyType, wreck_countdown, 9, 1),
        LAYOUT_ROW(EnemyType, is_overlay, 10, 1),
        LAYOUT_ROW(EnemyType, body_part, 11, 1),
        LAYOUT_ROW(EnemyType, head_parts, 12, 4),
        LAYOUT_ROW(EnemyType, face_materials, 16, 4),
        LAYOUT_ROW(EnemyType, material_names, 20, 4),
        LAYOUT_ROW(EnemyType, material_count, 24, 4),
        LAYOUT_ROW(EnemyType, part_count, 28, 4),
        LAYOUT_ROW(EnemyType, parts, 32, 4),
        LAYOUT_ROW(EnemyType, ref_points, 36, 96),
        LAYOUT_ROW(EnemyType, wreck, 132, 4),
    });
}

TEST(EnemyTypeRecord, BoxTypeBlockHoldsThePartThenTwelveTriangles) {
    EXPECT_EQ(sizeof(BoxTypeBlock), 524u);
    expect_layout<BoxTypeBlock>({
        LAYOUT_ROW(BoxTypeBlock, part, 0, 92),
        LAYOUT_ROW(BoxTypeBlock, triangles, 92, 12 * 36),
    });
    EXPECT_EQ(BOX_TYPE_VERTEX_BYTES, 96u);
}

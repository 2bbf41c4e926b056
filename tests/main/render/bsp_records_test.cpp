/*
 * Checks that the 36-byte triangle record and the 44-byte node record match their file layout byte
 * for byte, so that file bytes can be copied straight into a triangle. The offset rows cover both
 * records without gaps, and a hand-written triangle is copied in and read back field by field.
 */
#include "main/render/bsp.h"
#include "tests/support/record_layout.h"

TEST(TriangleRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(Triangle), 36u);
    expect_layout<Triangle>({
        LAYOUT_ROW(Triangle, vertex, 0, 6),
        LAYOUT_ROW(Triangle, color_code, 6, 2),
        LAYOUT_ROW(Triangle, uv, 8, 24),
        LAYOUT_ROW(Triangle, flags, 32, 1),
        LAYOUT_ROW(Triangle, spare, 33, 1),
        LAYOUT_ROW(Triangle, outline, 34, 1),
        LAYOUT_ROW(Triangle, part_id, 35, 1),
    });
}

TEST(TriangleRecord, ReadsFromFileBytes) {
    // vertices 1, 2, 3; colour -1024; u, v of the second corner (2.0, 3.0);
    // not solid; outline on with edge 0-1; part 7
    const uint8_t file[36] = {
        1, 0, 2, 0, 3, 0, 0x00, 0xFC,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40,
        0, 0, 0, 0, 0, 0, 0, 0,
        0x20, 0, 0x90, 7,
    };
    Triangle t;
    memcpy(&t, file, sizeof t);
    EXPECT_EQ(t.vertex[0], 1);
    EXPECT_EQ(t.vertex[2], 3);
    // The bytes 00 FC, low byte first, form 0xFC00, which is -1024 as a signed 16-bit value; an
    // unsigned field would give 64512.
    EXPECT_EQ(t.color_code, -1024);
    EXPECT_EQ(t.uv[1][0], 2.0f);
    EXPECT_EQ(t.uv[1][1], 3.0f);
    EXPECT_EQ(t.flags, TRI_NOT_SOLID);
    EXPECT_EQ(t.outline, TRI_OUTLINE_ON | TRI_EDGE_01);
    EXPECT_EQ(t.part_id, 7);
}

TEST(BspNodeRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(BspNode), 44u);
    expect_layout<BspNode>({
        LAYOUT_ROW(BspNode, plane, 0, 16),
        LAYOUT_ROW(BspNode, negative_child, 16, 2),
        LAYOUT_ROW(BspNode, positive_child, 18, 2),
        LAYOUT_ROW(BspNode, range_above, 20, 4),
        LAYOUT_ROW(BspNode, range_below, 24, 4),
        LAYOUT_ROW(BspNode, data_list, 28, 8),
        LAYOUT_ROW(BspNode, positive_objects, 36, 4),
        LAYOUT_ROW(BspNode, negative_objects, 40, 4),
    });
}

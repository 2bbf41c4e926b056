/*
 * Pins the sizes and offsets of the vertex and maths records, and the values of the clipping bits.
 */
#include "main/render/maths.h"
#include "main/render/vertex.h"
#include "tests/support/record_layout.h"

TEST(ScreenVertexRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(ScreenVertex), 24u);
    expect_layout<ScreenVertex>({
        LAYOUT_ROW(ScreenVertex, x, 0, 4),
        LAYOUT_ROW(ScreenVertex, y, 4, 4),
        LAYOUT_ROW(ScreenVertex, z, 8, 4),
        LAYOUT_ROW(ScreenVertex, sx, 12, 4),
        LAYOUT_ROW(ScreenVertex, sy, 16, 4),
        LAYOUT_ROW(ScreenVertex, outcode, 20, 4),
    });
}

// Each edge has a bit of its own, so a vertex beyond two edges can carry both: bottom and right
// give 0x05.
TEST(ScreenVertexRecord, OutcodesNameTheEdgeBeyond) {
    // y grows down the screen: y > z lies beyond the bottom edge
    EXPECT_EQ(OUT_BOTTOM, 0x01u);
    EXPECT_EQ(OUT_TOP, 0x02u);
    EXPECT_EQ(OUT_RIGHT, 0x04u);
    EXPECT_EQ(OUT_LEFT, 0x08u);
    EXPECT_EQ(OUT_NEAR, 0x10u);
}

// A matrix is twelve floats, three rows of four with the translation last, hence 48 bytes.
TEST(MathsRecords, VectorAndMatrixArePackedFloats) {
    expect_layout<Vector>({
        LAYOUT_ROW(Vector, x, 0, 4), LAYOUT_ROW(Vector, y, 4, 4), LAYOUT_ROW(Vector, z, 8, 4),
    });
    expect_layout<Matrix>({LAYOUT_ROW(Matrix, m, 0, 48)});
}

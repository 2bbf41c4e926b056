/*
 * Pins the size of a spline key and the offset and size of its fields; the rows, unused bytes
 * included, join without gaps from 0 to 64.
 */
#include "main/render/spline.h"
#include "tests/support/record_layout.h"

TEST(SplineKeyRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(SplineKey), 64u);
    expect_layout<SplineKey>({
        LAYOUT_ROW(SplineKey, time, 0, 4),
        LAYOUT_ROW(SplineKey, unused0, 4, 4),
        LAYOUT_ROW(SplineKey, continuity, 8, 4),
        LAYOUT_ROW(SplineKey, tension, 12, 4),
        LAYOUT_ROW(SplineKey, bias, 16, 4),
        LAYOUT_ROW(SplineKey, unused1, 20, 8),
        LAYOUT_ROW(SplineKey, position, 28, 12),
        LAYOUT_ROW(SplineKey, tangent_in, 40, 12),
        LAYOUT_ROW(SplineKey, tangent_out, 52, 12),
    });
}

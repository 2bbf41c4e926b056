/*
 * Pins the byte layout of a Fan record, its total size and the place of each listed field, so that
 * a moved or resized field fails here.
 */
#include "main/render/fans.h"
#include "tests/support/record_layout.h"

TEST(FanRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(Fan), 72u);
    // Each row gives offset, then size. box fills bytes 32 to 55, the same bytes as direction,
    // u_rate, v_rate and inv_length, so writing one set overwrites the other.
    expect_layout<Fan>({
        LAYOUT_ROW(Fan, next, 0, 4),
        LAYOUT_ROW(Fan, arena, 4, 4),
        LAYOUT_ROW(Fan, name, 8, 4),
        LAYOUT_ROW(Fan, id, 12, 4),
        LAYOUT_ROW(Fan, uniform, 16, 4),
        LAYOUT_ROW(Fan, type, 20, 4),
        LAYOUT_ROW(Fan, strength, 24, 4),
        LAYOUT_ROW(Fan, affects, 28, 4),
        LAYOUT_ROW(Fan, box, 32, 24),
        LAYOUT_ROW(Fan, direction, 32, 12),
        LAYOUT_ROW(Fan, u_rate, 44, 4),
        LAYOUT_ROW(Fan, v_rate, 48, 4),
        LAYOUT_ROW(Fan, inv_length, 52, 4),
        LAYOUT_ROW(Fan, u_scroll, 56, 4),
        LAYOUT_ROW(Fan, v_scroll, 60, 4),
        LAYOUT_ROW(Fan, target_strength, 64, 4),
        LAYOUT_ROW(Fan, ramp, 68, 4),
    });
}

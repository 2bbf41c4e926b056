/*
 * Pins the byte layout of a trail and its rows, so that a moved or resized field fails here.
 */
#include "main/render/trails.h"
#include "tests/support/record_layout.h"

TEST(TrailRecord, FieldsSitAtTheirOffsets) {
    expect_layout<Trail>({
        LAYOUT_ROW(Trail, next, 0, 4),
        LAYOUT_ROW(Trail, owner, 4, 4),
        LAYOUT_ROW(Trail, shape, 8, 4),
        LAYOUT_ROW(Trail, matrix, 12, 4),
        LAYOUT_ROW(Trail, filled, 16, 4),
        LAYOUT_ROW(Trail, length, 20, 4),
        LAYOUT_ROW(Trail, edges, 24, 4),
        LAYOUT_ROW(Trail, head, 28, 4),
        LAYOUT_ROW(Trail, tail, 32, 4),
        LAYOUT_ROW(Trail, edge_points, 36, 12),
        LAYOUT_ROW(Trail, ring, 48, 32 * 48),
    });
    // A row is three 12-byte points and a centre, 48 bytes, which is the stride the ring size
    // above relies on.
    expect_layout<TrailRow>({
        LAYOUT_ROW(TrailRow, points, 0, 36),
        LAYOUT_ROW(TrailRow, centre, 36, 12),
    });
}

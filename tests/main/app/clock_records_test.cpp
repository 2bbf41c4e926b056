/*
 * Pins the byte layout of FrameTimer: six 4-byte fields at offsets 0 to 20, filling its 24 bytes
 * with no padding between them.
 */
#include "main/app/clock.h"
#include "tests/support/record_layout.h"

TEST(FrameTimerRecord, FieldsInOrder) {
    EXPECT_EQ(sizeof(FrameTimer), 24u);
    expect_layout<FrameTimer>({
        LAYOUT_ROW(FrameTimer, factor, 0, 4),
        LAYOUT_ROW(FrameTimer, turns, 4, 4),
        LAYOUT_ROW(FrameTimer, ticks, 8, 4),
        LAYOUT_ROW(FrameTimer, smoothed_factor, 12, 4),
        LAYOUT_ROW(FrameTimer, seconds, 16, 4),
        LAYOUT_ROW(FrameTimer, remainder, 20, 4),
    });
}

/*
 * Pins MemHeader at 40 bytes, each field by offset and size; its last field, at 36, fills the
 * final four bytes.
 */
#include "main/app/memheap.h"
#include "tests/support/record_layout.h"

TEST(MemHeaderRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(MemHeader), 40u);
    expect_layout<MemHeader>({
        LAYOUT_ROW(MemHeader, magic, 0, 4),
        LAYOUT_ROW(MemHeader, size, 4, 4),
        LAYOUT_ROW(MemHeader, next, 8, 4),
        LAYOUT_ROW(MemHeader, prev, 12, 4),
        LAYOUT_ROW(MemHeader, file, 16, 20),
        LAYOUT_ROW(MemHeader, line, 36, 4),
    });
}

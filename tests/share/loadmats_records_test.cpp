/*
 * Pins the byte layout of Material through its size and field offsets, so that a change to a
 * field's order or width fails here before it reaches code that counts on fixed positions.
 */
#include "share/loadmats.h"
#include "tests/support/record_layout.h"

TEST(MaterialRecord, FieldsSitAtTheirOffsets) {
    EXPECT_EQ(sizeof(Material), 56u);
    expect_layout<Material>({
        LAYOUT_ROW(Material, log2_width, 0, 4),
        LAYOUT_ROW(Material, width, 4, 4),
        LAYOUT_ROW(Material, height, 8, 4),
        LAYOUT_ROW(Material, flags, 12, 4),
        LAYOUT_ROW(Material, u_mask, 16, 4),
        LAYOUT_ROW(Material, v_mask, 20, 4),
        LAYOUT_ROW(Material, u_high_mask, 24, 4),
        LAYOUT_ROW(Material, persp_depth, 28, 4),
        LAYOUT_ROW(Material, persp_ratio, 32, 4),
        LAYOUT_ROW(Material, texels, 36, 4),
        LAYOUT_ROW(Material, name, 40, 8),
        LAYOUT_ROW(Material, reserved, 48, 4),
        LAYOUT_ROW(Material, texture, 52, 4),
    });
}

TEST(MaterialRecord, SoftwareRecordIsTheRecordWithoutItsTexture) {
    EXPECT_EQ(MATERIAL_BYTES_SOFT, 52u);
    EXPECT_EQ(MATERIAL_BYTES_HW, sizeof(Material));
    // The texture word comes last, so the 52-byte software form is a plain prefix of the 56-byte
    // record.
    EXPECT_EQ(offsetof(Material, texture), MATERIAL_BYTES_SOFT);
}

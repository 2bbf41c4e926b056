/*
 * Checks the picture layout of 768 palette bytes, two 16-bit sizes and the pixel rows, and the
 * colour range of the sample pictures.
 */
#include <gtest/gtest.h>
#include "tools/zefdata/lbb.h"

TEST(LbbWriter, PaletteThenSizeThenRows) {
    LbbPicture p = {};
    p.palette[0] = 1;
    p.palette[767] = 2;
    // The two bytes of this width differ, so a swapped byte order would show at 768 and 769.
    p.width = 0x0102;
    p.height = 2;
    p.pixels.assign(size_t(p.width) * p.height, 9);
    p.pixels.back() = 5;
    Bytes b = make_lbb(p);
    ASSERT_EQ(b.size(), 772u + 0x0102u * 2u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[767], 2);
    EXPECT_EQ(b[768], 0x02);  // width, little-endian
    EXPECT_EQ(b[769], 0x01);
    EXPECT_EQ(b[770], 2);
    EXPECT_EQ(b[771], 0);
    EXPECT_EQ(b[772], 9);
    EXPECT_EQ(b.back(), 5);
}

TEST(LbbWriter, SamplePicturesUseThePictureColoursOnly) {
    LbbPicture p = sample_lbb(64, 40, 3);
    ASSERT_EQ(p.pixels.size(), 64u * 40u);
    for (uint8_t v : p.pixels) ASSERT_GE(v, 64) << "entries 0..63 are the system colours";
}

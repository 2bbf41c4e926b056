/*
 * Checks that a blob is a little-endian length followed by its body, and that the named form puts
 * a 16-byte name field in between.
 */
#include <gtest/gtest.h>
#include "tools/zefdata/blob.h"

TEST(BlobWriter, LengthPrefixThenBody) {
    Bytes b = make_blob({0xAA, 0xBB, 0xCC});
    EXPECT_EQ(b, (Bytes{3, 0, 0, 0, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(make_blob({}), (Bytes{0, 0, 0, 0}));
}

TEST(BlobWriter, NameFieldHoldsBaseNameAndExtensionZeroPadded) {
    Bytes b = make_named_blob("TRAVERSE\\LEVEL1\\LEVEL1O.MTO", {7});
    ASSERT_EQ(b.size(), 4u + 16u + 1u);
    // The length leaves out its own four bytes: 16 for the name field and 1 for the body.
    EXPECT_EQ(b[0], 17);
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 15), "LEVEL1O.MTO");
    for (size_t i = 15; i < 20; i++) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[20], 7);
}

TEST(BlobWriter, SixteenCharacterNameHasNoTerminator) {
    Bytes b = make_named_blob("ABCDEFGHIJKL.MTI", {});
    ASSERT_EQ(b.size(), 20u);
    EXPECT_EQ(std::string(b.begin() + 4, b.end()), "ABCDEFGHIJKL.MTI");
}

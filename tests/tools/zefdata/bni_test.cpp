/*
 * Compares bundles with bytes laid out by hand: a count, 16-byte directory entries, then the
 * items, with a length in front in the file form.
 */
#include "tools/zefdata/bni.h"

#include <gtest/gtest.h>

TEST(BniWriter, CountDirectoryThenItemsOnFourByteBoundaries) {
    Bytes file = make_bni({{"AB", bni_item(7, {1, 2})}, {"C", bni_image(2, 1, {5, 6})}});
    // Offsets count from after the length: 4 + 2 * 16 = 36. The first item's 6 bytes are padded to
    // 8, giving 44; the last stays unpadded, giving 50.
    Bytes want = {50, 0, 0, 0,  // length of the bundle
                  2, 0, 0, 0,   // count
                  'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 36, 0, 0, 0,
                  'C', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 0, 0, 0,
                  7, 0, 0, 0, 1, 2, 0, 0,  // header word, payload, padding
                  2, 0, 1, 0, 5, 6};       // width 2, height 1, pixels
    EXPECT_EQ(file, want);
}

TEST(BniWriter, ElevenCharacterNamesKeepTheirTerminator) {
    Bytes b = make_bni_bundle({{"ABCDEFGHIJK", bni_item(0, {})}});
    ASSERT_EQ(b.size(), 4u + 16u + 4u);
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 15), "ABCDEFGHIJK");
    EXPECT_EQ(b[15], 0);
    EXPECT_DEATH(make_bni_bundle({{"ABCDEFGHIJKL", bni_item(0, {})}}), "longer than 11");
}

/*
 * Checks two run-length writers against streams worked out by hand. The sprite writer codes an
 * image row by row in single bytes and can put a size and position header in front. The screen
 * writer treats its pixels as one flat sequence, coded in 16-bit words, and skips over a chosen
 * colour.
 */
#include "tools/zefdata/rle.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<uint8_t>;

TEST(RleSpriteWriter, RowsOfLiteralsRunsAndGaps) {
    // A byte up to 127 starts a literal of one pixel more, 128 to 253 a run of the value less 124,
    // 254 ends a row and 255 the stream. Zeros at the end of a row are dropped.
    struct {
        const char* name;
        int width, height;
        Bytes pixels;
        Bytes stream;
    } cases[] = {
        {"literal_run_short_row", 4, 3,
         {1, 2, 3, 4, 5, 5, 5, 5, 6, 0, 7, 0},
         {3, 1, 2, 3, 4, 254, 128, 5, 254, 2, 6, 0, 7, 254, 255}},
        // Three equal pixels stay a literal; four become a run; a gap of
        // four zeros is a run of colour 0.
        {"runs_need_four", 11, 1,
         {2, 2, 2, 0, 0, 0, 0, 8, 8, 8, 8},
         {2, 2, 2, 2, 128, 0, 128, 8, 254, 255}},
        {"empty_rows", 2, 2, {0, 0, 0, 0}, {254, 254, 255}},
        {"run_then_tail", 6, 1, {3, 3, 3, 3, 3, 1}, {129, 3, 0, 1, 254, 255}},
    };
    for (auto& c : cases)
        EXPECT_EQ(write_rle_sprite_stream(c.pixels.data(), c.width, c.height), c.stream) << c.name;
}

TEST(RleSpriteWriter, LongRunsAndLiteralsSplit) {
    // 131 equal pixels: a run of 129 (byte 253), then a literal of 2.
    Bytes run(131, 6);
    EXPECT_EQ(write_rle_sprite_stream(run.data(), 131, 1), (Bytes{253, 6, 1, 6, 6, 254, 255}));
    // 130 pixels without repeats: literals of 128 (byte 127) and 2.
    Bytes lit(130);
    for (int i = 0; i < 130; i++)
        lit[size_t(i)] = uint8_t(1 + i % 2);
    Bytes s = write_rle_sprite_stream(lit.data(), 130, 1);
    ASSERT_EQ(s.size(), 1 + 128 + 1 + 2 + 2u);
    EXPECT_EQ(s[0], 127);
    EXPECT_EQ(s[129], 1);
    EXPECT_EQ(Bytes(s.end() - 4, s.end()), (Bytes{1, 2, 254, 255}));
}

TEST(RleSpriteWriter, RecordHeader) {
    // The header is four 16-bit values, with -3 as 0xFFFD and 300 as 0x012C.
    const uint8_t px[] = {1, 0};
    EXPECT_EQ(write_rle_sprite(px, 2, 1, -3, 300),
              (Bytes{2, 0, 1, 0, 0xFD, 0xFF, 0x2C, 0x01, 0, 1, 254, 255}));
}

TEST(RleScreenWriter, WordsForCopiesSkipsAndTails) {
    // Words are little-endian: a small count copies groups of four pixels, 0x8000 plus a count
    // skips, 0xFF00 plus a count copies a tail of single pixels, and 0xFF00 alone ends. A keep of
    // -1 matches no pixel, so nothing is skipped.
    struct {
        const char* name;
        Bytes pixels;
        int keep;
        Bytes stream;
    } cases[] = {
        {"empty", {}, 0, {0x00, 0xFF}},
        {"groups_and_tail", {1, 2, 3, 4, 5, 6}, -1, {1, 0, 1, 2, 3, 4, 2, 0xFF, 5, 6, 0x00, 0xFF}},
        {"skip", {0, 0, 0, 7}, 0, {3, 0x80, 1, 0xFF, 7, 0x00, 0xFF}},
        {"keep_other_colour", {5, 0, 5}, 5, {1, 0x80, 1, 0xFF, 0, 1, 0x80, 0x00, 0xFF}},
    };
    for (auto& c : cases)
        EXPECT_EQ(write_rle_screen(c.pixels.data(), c.pixels.size(), c.keep), c.stream) << c.name;
}

TEST(RleScreenWriter, LongSkipsSplitAt4095) {
    Bytes px(5000, 0);
    Bytes s = write_rle_screen(px.data(), px.size(), 0);
    // 4095 = 0x8FFF, then 905 = 0x8389, then the end.
    EXPECT_EQ(s, (Bytes{0xFF, 0x8F, 0x89, 0x83, 0x00, 0xFF}));
}

/*
 * Checks the text table writer and the two font writers against hand-made bytes, then the sample
 * fonts against the glyph design they are drawn from. The writer tests fix where each offset
 * points and how a missing glyph is marked. The sample tests look at which characters exist and
 * where their pixels fall, in both the proportional and the eight-row form.
 */
#include "tools/zefdata/fti.h"

#include <gtest/gtest.h>

#include "tools/zefdata/glyphs.h"

TEST(FtiWriter, CountDirectoryThenItems) {
    Bytes file = make_fti({{"ABCDEFGH", fti_text("hi")}, {"K", fti_text("")}});
    // Offsets count from after the length: 4 + 2 * 12 = 28. "hi" and its zero take three bytes and
    // one of padding, so the empty text starts at 32 and its single zero makes the length 33.
    Bytes want = {33, 0, 0, 0,  // length of the table
                  2, 0, 0, 0,   // count
                  'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 28, 0, 0, 0,  // 8 characters, no terminator
                  'K', 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
                  'h', 'i', 0, 0,  // text and padding
                  0};
    EXPECT_EQ(file, want);
}

TEST(FtiWriter, ProportionalFontOffsetsThenGlyphs) {
    std::vector<FontGlyph> glyphs(256);
    glyphs['A'] = {true, 1, 0, 2, {1, 2, 3, 4}};
    glyphs['B'] = {true, -1, 1, 1, {9}};  // a glyph wholly below its baseline row
    Bytes f = make_proportional_font(glyphs);
    // 256 four-byte offsets make 1024. Each glyph has three header bytes before its pixels, and
    // ascent + descent + 1 rows: 'A' has 2 rows of 2, so 7 bytes, and 'B' 1 row of 1, so 4.
    ASSERT_EQ(f.size(), 1024u + 7u + 4u);
    auto offset = [&](int c) { return f[4 * c] | f[4 * c + 1] << 8 | f[4 * c + 2] << 16 | f[4 * c + 3] << 24; };
    EXPECT_EQ(offset('A'), 1024);
    EXPECT_EQ(offset('B'), 1031);
    // An offset of zero marks a character without a glyph.
    EXPECT_EQ(offset('C'), 0);
    EXPECT_EQ(Bytes(f.begin() + 1024, f.end()), (Bytes{1, 0, 2, 1, 2, 3, 4, 0xFF, 1, 1, 9}));
}

TEST(FtiWriter, F8GlyphsAreEightRowBytesEach) {
    F8Glyphs g{};
    g[1] = {0x80, 0, 0, 0, 0, 0, 0, 0x01};
    Bytes f = make_f8_font(g);
    ASSERT_EQ(f.size(), 2048u);
    EXPECT_EQ(f[8], 0x80);
    EXPECT_EQ(f[15], 0x01);
}

TEST(SampleFonts, ScaledGlyphsFollowTheDesign) {
    // 'T': a bar over a stem, five design columns wide, rows 0..6.
    for (int scale : {1, 2, 3}) {
        FontGlyph g = sample_glyph('T', scale, 40);
        ASSERT_TRUE(g.present);
        // The baseline row is not part of the ascent, so 14 rows at scale 2 give 13. The width has
        // one blank design column after the five drawn ones.
        EXPECT_EQ(g.ascent, 7 * scale - 1);
        EXPECT_EQ(g.descent, 0);
        EXPECT_EQ(g.width, 6 * scale);
        for (int y = 0; y < 7 * scale; y++)
            for (int x = 0; x < g.width; x++)
                EXPECT_EQ(g.pixels[size_t(y * g.width + x)] != 0, glyph_pixel('T', x / scale, y / scale))
                    << scale << " " << x << "," << y;
    }
    FontGlyph q = sample_glyph('q', 2, 40);  // a descender row
    EXPECT_EQ(q.descent, 2);
    EXPECT_FALSE(sample_glyph(' ', 2, 40).present);
}

TEST(SampleFonts, TheSpecialKeysOfTheDefaultBindingsHaveGlyphs) {
    // Enter, Ctrl, Left Shift, Alt, Space, Caps Lock and the four arrows.
    F8Glyphs f8 = sample_f8_glyphs();
    for (int c : {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x89, 0x8B, 0x8C, 0x8E}) {
        for (int scale : {1, 2}) EXPECT_TRUE(sample_glyph(c, scale, 40).present) << std::hex << c;
        uint8_t any = 0;
        for (uint8_t row : f8[size_t(c)]) any |= row;
        EXPECT_NE(any, 0) << std::hex << c;
    }
    for (int c : {0x01, 0x0A, 0x88, 0x8A}) EXPECT_FALSE(sample_glyph(c, 1, 40).present) << std::hex << c;
}

TEST(SampleFonts, EveryPrintableCharacterHasAGlyph) {
    F8Glyphs f8 = sample_f8_glyphs();
    for (int c = 33; c < 127; c++) {
        EXPECT_TRUE(sample_glyph(c, 1, 40).present) << char(c);
        uint8_t any = 0;
        for (uint8_t row : f8[size_t(c)]) any |= row;
        // The top bit is column 0, so 0x7C covers columns 1 to 5 and 0x83 the columns 0, 6 and 7,
        // which must stay empty.
        EXPECT_NE(any & 0x7C, 0) << char(c);
        EXPECT_EQ(any & 0x83, 0) << char(c) << ": columns 1..5 only";
    }
}

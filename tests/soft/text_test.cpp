// game_soft's text drawing: glyph pixels, pens, missing glyphs, scaling,
// the blink frames and the view's edges.
#include "main/app/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/app/clock.h"
#include "main/app/viewbuf.h"
#include "tests/support/textdata.h"

namespace {

constexpr uint8_t BG = 9;

// Glyphs: 'A' 3 wide with ascent 2 and one row below the baseline, 'B' 2
// wide sitting on the baseline; no other character has one.
const FontGlyph GLYPH_A = glyph_of(2, {"1.2", ".3.", "4.5", "678"});
const FontGlyph GLYPH_B = glyph_of(1, {"ab", "cd"});
const FontGlyph GLYPH_DOT = glyph_of(0, {"e"});  // a lone sign with a glyph

std::vector<FtiItem> fonts() {
    F8Glyphs f8{};
    f8['A'] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    return {
        {"F8", make_f8_font(f8)},
        {"FONTSML", font_of({{'A', GLYPH_A}, {'B', GLYPH_B}, {'.', GLYPH_DOT}})},
        {"FONTBIG", font_of({{'A', GLYPH_A}, {'B', GLYPH_B}})},
    };
}

struct TextDraw : testing::Test {
    TextTableFixture table{fonts()};
    void SetUp() override {
        ensure_text_view();
        memset(ViewBuffer, BG, VIEW_BYTES);
    }
};

// The view's pixels of a rectangle, a row a string: '.' background, else
// the colour as a hex digit ('*' above 15).
std::vector<std::string> rows_at(int x, int y, int w, int h) {
    std::vector<std::string> out;
    for (int r = y; r < y + h; r++) {
        std::string row;
        for (int c = x; c < x + w; c++) {
            uint8_t v = ViewBuffer[r * VIEW_PITCH + c];
            row += v == BG ? '.' : v < 16 ? "0123456789abcdef"[v] : '*';
        }
        out.push_back(row);
    }
    return out;
}

int pixels_changed() {
    int n = 0;
    for (int i = 0; i < VIEW_BYTES; i++) n += ViewBuffer[i] != BG;
    return n;
}

void expect_guards() {
    for (int i = 0; i < VIEW_PITCH; i++) {
        ASSERT_EQ(ViewBuffer[i - VIEW_PITCH], VIEW_GUARD_ABOVE) << i;
        ASSERT_EQ(ViewBuffer[VIEW_BYTES + i], VIEW_GUARD_BELOW) << i;
    }
}

TEST_F(TextDraw, F8GlyphSetsItsBitsInTheColourAndLeavesTheRest) {
    draw_f8_glyph('A', 7, 10, 20);
    EXPECT_EQ(rows_at(10, 20, 8, 8), (std::vector<std::string>{
                                         "7......7",
                                         ".7....7.",
                                         "..7..7..",
                                         "...77...",
                                         "...77...",
                                         "..7..7..",
                                         ".7....7.",
                                         "7......7",
                                     }));
    EXPECT_EQ(pixels_changed(), 16);
    draw_f8_text(3, 100, 50, "xAA");  // 'x' has no bits: glyph i at x + 8i
    EXPECT_EQ(rows_at(100, 50, 24, 1)[0], "........3......33......3");
}

TEST_F(TextDraw, ProportionalGlyphsStandOnTheBaselineAndMoveThePen) {
    // Pen: 'A' at 10, 'B' at 13, '?' (no glyph) moves 6 in the big font, 'A' at 21.
    draw_big_text(0, 10, 30, "AB?A");
    EXPECT_EQ(rows_at(10, 28, 14, 4), (std::vector<std::string>{
                                          "1.2........1.2",
                                          ".3.ab.......3.",
                                          "4.5cd......4.5",
                                          "678........678",
                                      }));
    EXPECT_EQ(pixels_changed(), 2 * 8 + 4);
    memset(ViewBuffer, BG, VIEW_BYTES);
    draw_small_text(0, 10, 30, "A?B");  // 4 for a missing glyph in the small font
    EXPECT_EQ(rows_at(10, 28, 10, 4), (std::vector<std::string>{
                                          "1.2.......",
                                          ".3.....ab.",
                                          "4.5....cd.",
                                          "678.......",
                                      }));
}

TEST_F(TextDraw, MeasuredWidthsCountMissingGlyphs) {
    struct Case {
        const char* text;
        int big, small;
    } cases[] = {
        {"", 0, 0},       {"A", 3, 3},          {"AB", 5, 5},
        {" ", 6, 4},      {"A B?", 3 + 6 + 2 + 6, 3 + 4 + 2 + 4},
        {".", 6, 1},  // the dot has a glyph in the small font only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(measure_big_text(c.text), c.big) << c.text;
        EXPECT_EQ(measure_small_text(c.text), c.small) << c.text;
    }
    EXPECT_EQ(measure_big_text(nullptr), 0);
}

TEST_F(TextDraw, CentringUsesTheMeasuredWidth) {
    draw_big_text_centred(0, 100, "AB");  // 5 wide: x = 297
    EXPECT_EQ(rows_at(297, 98, 5, 1)[0], "1.2..");
    EXPECT_EQ(rows_at(297, 99, 5, 1)[0], ".3.ab");
    memset(ViewBuffer, BG, VIEW_BYTES);
    draw_small_text_centred(0, 100, "B");  // 2 wide: x = 299
    EXPECT_EQ(rows_at(299, 99, 2, 2), (std::vector<std::string>{"ab", "cd"}));
}

TEST_F(TextDraw, BigTextTooWideForTheViewFallsBackToTheSmallFont) {
    // 100 signs without glyph and a 'B': 602 pixels in the big font, 402 in the small one.
    std::string wide(101, '?');
    wide[50] = 'B';
    draw_big_text_centred(0, 100, wide.c_str());
    int x = (600 - (100 * 4 + 2)) / 2 + 50 * 4;
    EXPECT_EQ(rows_at(x, 99, 2, 2), (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(pixels_changed(), 4);
}

TEST_F(TextDraw, ScaleOneIsTheUnscaledTextAndTinyScalesDrawNothing) {
    FrameTimer saved = game_timer;
    game_timer.factor = 0.0f;  // both frames in the same colours
    const char* text = "BA?AB";
    draw_big_text(1, 40, 80, text);
    std::vector<uint8_t> plain(ViewBuffer, ViewBuffer + VIEW_BYTES);
    for (float scale : {1.0f, 0.05f, 0.01f, 0.0f, -1.0f}) {
        SCOPED_TRACE(scale);
        memset(ViewBuffer, BG, VIEW_BYTES);
        draw_big_text_scaled(1, 40, 80, text, scale);
        if (scale == 1.0f)
            EXPECT_EQ(memcmp(ViewBuffer, plain.data(), VIEW_BYTES), 0);
        else
            EXPECT_EQ(pixels_changed(), 0);
    }
    memset(ViewBuffer, BG, VIEW_BYTES);
    draw_big_text_scaled_centred(0, 80, text, 1.0f);
    std::vector<uint8_t> centred(ViewBuffer, ViewBuffer + VIEW_BYTES);
    memset(ViewBuffer, BG, VIEW_BYTES);
    draw_big_text(0, (600 - measure_big_text(text)) / 2, 80, text);
    EXPECT_EQ(memcmp(ViewBuffer, centred.data(), VIEW_BYTES), 0);
    game_timer = saved;
}

TEST_F(TextDraw, ScaledGlyphsStepThroughRowsAndColumns) {
    // Twice the size: every source pixel a 2 x 2 square, rows from y - 2 x ascent.
    draw_big_text_scaled(0, 10, 50, "BB", 2.0f);
    EXPECT_EQ(rows_at(10, 48, 8, 4), (std::vector<std::string>{
                                         "aabbaabb",
                                         "aabbaabb",
                                         "ccddccdd",
                                         "ccddccdd",
                                     }));
    EXPECT_EQ(pixels_changed(), 32);
    // Half the size: step 2.0; the first row's position starts at -1.0 (row 0).
    memset(ViewBuffer, BG, VIEW_BYTES);
    draw_big_text_scaled(0, 10, 50, "B?B", 0.5f);
    EXPECT_EQ(rows_at(10, 49, 6, 2), (std::vector<std::string>{"a...a.", "c...c."}));
    EXPECT_EQ(pixels_changed(), 4);
    // Centred with the unscaled width: x = trunc((600 - 4 x 2.0) / 2) = 296.
    memset(ViewBuffer, BG, VIEW_BYTES);
    draw_big_text_scaled_centred(0, 50, "BB", 2.0f);
    EXPECT_EQ(rows_at(296, 48, 8, 1)[0], "aabbaabb");
}

TEST_F(TextDraw, TextRunningOffTheViewKeepsOnlyItsPixelsInside) {
    struct Case {
        const char* what;
        int x, y;
    } cases[] = {
        {"left", -2, 100}, {"right", 598, 100}, {"top", 300, 0}, {"bottom", 300, 359},
        {"far off", -5000, 5000}, {"corner", 599, 359},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(ViewBuffer, BG, VIEW_BYTES);
        draw_big_text(0, c.x, c.y, "AB");
        draw_small_text(1, c.x, c.y, "A");
        draw_f8_glyph('A', 4, c.x, c.y);
        draw_big_text_scaled(1, c.x, c.y, "AB", 3.0f);
        expect_guards();
        // What lies inside is drawn as if nothing were cut: the 'A' of the big font.
        for (int r = 0; r < 4; r++)
            for (int col = 0; col < 3; col++) {
                int x = c.x + col, y = c.y - 2 + r;
                if (x < 0 || x >= VIEW_WIDTH || y < 0 || y >= VIEW_HEIGHT) continue;
                uint8_t want = GLYPH_A.pixels[size_t(r * 3 + col)];
                if (want) {
                    EXPECT_NE(ViewBuffer[y * VIEW_PITCH + x], BG) << x << "," << y;
                }
            }
    }
}

TEST_F(TextDraw, BlinkFramesAlternateTheirTwoColours) {
    FrameTimer saved = game_timer;
    game_timer.factor = 8.0f;  // bit 3 of the counter changes at every frame
    draw_blink_frame(100, 50, 110, 60);
    uint8_t inner = ViewBuffer[51 * VIEW_PITCH + 99], outer = ViewBuffer[50 * VIEW_PITCH + 98];
    EXPECT_TRUE((inner == 1 && outer == 2) || (inner == 2 && outer == 1));
    // Inner rectangle (99,51)-(111,61), outer (98,50)-(112,62).
    EXPECT_EQ(ViewBuffer[61 * VIEW_PITCH + 111], inner);
    EXPECT_EQ(ViewBuffer[62 * VIEW_PITCH + 112], outer);
    EXPECT_EQ(ViewBuffer[55 * VIEW_PITCH + 105], BG);
    draw_blink_frame(100, 50, 110, 60);
    EXPECT_EQ(ViewBuffer[51 * VIEW_PITCH + 99], outer);
    EXPECT_EQ(ViewBuffer[50 * VIEW_PITCH + 98], inner);
    // Corners far outside are pulled in: the frame stays inside the view.
    memset(ViewBuffer, BG, VIEW_BYTES);
    draw_blink_frame(-50, -50, 900, 900);
    draw_blink_frame(800, 700, -10, -10);
    expect_guards();
    EXPECT_NE(ViewBuffer[0], BG);
    EXPECT_NE(ViewBuffer[359 * VIEW_PITCH + 599], BG);
    game_timer = saved;
}

TEST_F(TextDraw, TextFramesFollowTheFontAndALoneSign) {
    FrameTimer saved = game_timer;
    game_timer.factor = 0.0f;  // the colours stay put
    struct Case {
        const char* what;
        void (*draw)();
        int x1, y1, x2, y2;  // the outer rectangle
    } cases[] = {
        {"big", [] { draw_big_text(1, 100, 100, "AB"); }, 98, 74, 107, 107},
        {"small", [] { draw_small_text(1, 100, 100, "AB"); }, 98, 86, 107, 104},
        {"small letter", [] { draw_small_text(1, 100, 100, "A"); }, 98, 86, 105, 104},
        {"lone sign", [] { draw_small_text(1, 100, 100, "."); }, 98, 100, 103, 102},
        {"scaled", [] { draw_big_text_scaled(1, 100, 100, "AB", 2.0f); }, 98, 48, 112, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memset(ViewBuffer, BG, VIEW_BYTES);
        c.draw();
        uint8_t outer = ViewBuffer[c.y1 * VIEW_PITCH + c.x1];
        EXPECT_TRUE(outer == 1 || outer == 2);
        EXPECT_EQ(ViewBuffer[c.y2 * VIEW_PITCH + c.x2], outer);
        EXPECT_EQ(ViewBuffer[(c.y1 - 1) * VIEW_PITCH + c.x1], BG);
        EXPECT_EQ(ViewBuffer[c.y2 * VIEW_PITCH + c.x2 + 1], BG);
    }
    game_timer = saved;
}

TEST_F(TextDraw, NullTextsDrawNothing) {
    draw_big_text(1, 10, 100, nullptr);
    draw_small_text(1, 10, 100, nullptr);
    draw_big_text_scaled(1, 10, 100, nullptr, 2.0f);
    draw_big_text_centred(0, 100, nullptr);
    draw_f8_text(1, 10, 10, nullptr);
    EXPECT_EQ(pixels_changed(), 0);
}

}  // namespace

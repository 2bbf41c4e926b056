/*
 * Draws lines and run-length coded sprites into ViewBuffer and compares the whole view with an
 * expected picture, then checks palette blends, fades and flashes byte by byte. A drawing test
 * fills the view with BG, draws, and hands the expectation to view_diff; expect_guards looks at
 * the rows just outside, which view_diff does not read. draw_form lets one stream be tried in all
 * five sprite forms. Palette effects run on a display the fixture sets up, with shown palettes
 * collected in the shared list shows, which must be emptied before an effect's own shows are
 * counted.
 */
#include "main/app/viewbuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/app/palette.h"
#include "main/app/window.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/viewbuffer.h"
#include "tools/zefdata/rle.h"

namespace {

// Differs from 0, the transparent value, and from every colour the expected pictures use, so a
// pixel left out and a 0 written by mistake both show up as differences.
constexpr uint8_t BG = 9;  // background of every drawing test

void ensure_view() { ensure_view_buffer(); }

void fill_background() {
    ensure_view();
    // Resets only the VIEW_BYTES of the view itself; the guard rows before and after it are not
    // part of this fill.
    memset(ViewBuffer, BG, VIEW_BYTES);
}

// Expected view: the background with the rows drawn at (x, y); '.' keeps the
// background, '0'..'9' and 'a'..'f' are colours.
std::vector<uint8_t> expect_view(int x, int y, const std::vector<std::string>& rows) {
    std::vector<uint8_t> v(VIEW_BYTES, BG);
    for (size_t r = 0; r < rows.size(); r++) {
        for (size_t c = 0; c < rows[r].size(); c++) {
            char ch = rows[r][c];
            if (ch == '.')
                continue;
            // Digits sort below letters in ASCII, so one comparison separates them: '7' gives 7,
            // 'c' gives 2 + 10 = 12.
            uint8_t colour = uint8_t(ch <= '9' ? ch - '0' : ch - 'a' + 10);
            // There is no clipping here: rows must already be cut to what is visible, or the index
            // would run into the next row or past the vector. An empty rows list leaves pure
            // background, which is how the cases say that nothing is drawn.
            v[(y + int(r)) * VIEW_PITCH + x + int(c)] = colour;
        }
    }
    return v;
}

// First differing pixel as text, or "" when the view equals the expectation.
std::string view_diff(const std::vector<uint8_t>& want) {
    // Stops at the first mismatch, so a misplaced shape gives one readable coordinate instead of
    // thousands of failures. The index splits into column (i % VIEW_PITCH) and row (i /
    // VIEW_PITCH).
    for (int i = 0; i < VIEW_BYTES; i++) {
        if (ViewBuffer[i] != want[size_t(i)])
            return "pixel (" + std::to_string(i % VIEW_PITCH) + "," + std::to_string(i / VIEW_PITCH) +
                   ") is " + std::to_string(ViewBuffer[i]) + ", want " +
                   std::to_string(want[size_t(i)]);
    }
    return "";
}

// Reads one full row before and one after the view, so ViewBuffer must point inside a larger
// allocation. A failed ASSERT leaves only this helper; the calling test goes on.
void expect_guards() {
    for (int i = 0; i < VIEW_PITCH; i++) {
        ASSERT_EQ(ViewBuffer[i - VIEW_PITCH], VIEW_GUARD_ABOVE) << i;
        ASSERT_EQ(ViewBuffer[VIEW_BYTES + i], VIEW_GUARD_BELOW) << i;
    }
}

// 4 x 3: a literal row, a run row, a short row with a transparent literal.
const uint8_t SPRITE_A[] = {3, 1, 2, 3, 4, 254, 128, 5, 254, 2, 6, 0, 7, 254, 255};
// Reading the stream against the expected rows: 3 leads four literals, 128 gives four pixels of 5,
// 2 leads the three literals 6 0 7, each 254 closes a row and 255 closes the stream. The third row
// ends one pixel short of the width, so its last column stays background.
const RleSize SIZE_A = {4, 3};

}  // namespace

TEST(ViewBuffer, GuardRowsFramedTheView) {
    ensure_view();
    expect_guards();
}

// ---- shaded lines ----

struct LineCase {
    const char* name;
    int c1, c2, x1, y1, x2, y2;
    // Upper left corner of the box that rows describe, which need not be an end of the line:
    // shallow_up runs from (5,5) to (2,6) but its box starts at (2,5).
    int wx, wy;
    std::vector<std::string> rows;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures; without
// it the struct would be dumped as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ShadedLine : public testing::TestWithParam<LineCase> {};

TEST_P(ShadedLine, DrawsThePixelsAndColours) {
    const LineCase& t = GetParam();
    fill_background();
    draw_shaded_line(t.c1, t.c2, t.x1, t.y1, t.x2, t.y2);
    EXPECT_EQ(view_diff(expect_view(t.wx, t.wy, t.rows)), "");
}

// In shallow_up the smaller x is at (2,6), so drawing starts there with c2 = 5 and loses 1 a
// pixel: 5 4 on row 6, then 3 2 on row 5. The lambda at the end turns each name into part of the
// test's name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShadedLine,
    testing::Values(
        // Four pixels: the colour moves by (c2 - c1) / 5 and never reaches c2.
        LineCase{"horizontal", 1, 6, 0, 0, 3, 0, 0, 0, {"1234"}},
        // Drawn from the end with the smaller x: colours start at c2.
        LineCase{"reversed", 6, 1, 3, 0, 0, 0, 0, 0, {"1234"}},
        LineCase{"shallow_up", 1, 5, 5, 5, 2, 6, 2, 5, {"..32", "54.."}},
        LineCase{"steep", 2, 6, 10, 10, 11, 13, 10, 10, {"2.", "3.", ".4", ".5"}},
        // A fraction of a colour a pixel truncates: 3 + 2/4 per pixel.
        LineCase{"fraction", 3, 5, 7, 7, 10, 7, 7, 7, {"3344"}},
        LineCase{"falling", 8, 4, 20, 20, 23, 20, 20, 20, {"8765"}},
        LineCase{"single", 7, 7, 599, 359, 599, 359, 599, 359, {"7"}}),
    [](const testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

// ---- sprite forms ----

enum Form { PLAIN, FAST, MIRROR, FLIP, TURNED };

// A template because the streams come both as fixed arrays and as vectors. Only PLAIN takes a
// destination and a pitch, so the view is passed to it explicitly; the other forms have no such
// argument.
template <class Bytes>
void draw_form(Form f, int x, int y, RleSize size, const Bytes& bytes) {
    const uint8_t* s = rle_readable(bytes);
    switch (f) {
    case PLAIN: draw_rle_sprite(x, y, size, s, ViewBuffer, VIEW_PITCH); break;
    case FAST: draw_rle_sprite_fast(x, y, size, s); break;
    case MIRROR: draw_rle_sprite_mirror_x(x, y, size, s); break;
    case FLIP: draw_rle_sprite_flip_y(x, y, size, s); break;
    case TURNED: draw_rle_sprite_turned(x, y, size, s); break;
    }
}

struct SpriteCase {
    const char* name;
    Form form;
    int x, y;
    int wx, wy;
    std::vector<std::string> rows;
};

void PrintTo(const SpriteCase& c, std::ostream* os) { *os << c.name; }

class SpriteForms : public testing::TestWithParam<SpriteCase> {};

TEST_P(SpriteForms, ClipsAndOrients) {
    const SpriteCase& t = GetParam();
    fill_background();
    draw_form(t.form, t.x, t.y, SIZE_A, SPRITE_A);
    EXPECT_EQ(view_diff(expect_view(t.wx, t.wy, t.rows)), "");
    // The picture comparison ends at the view's last byte, so a sprite row written just above or
    // below the view can only be noticed here.
    expect_guards();
}

// Expected rows hold just the visible part. For plain_left at x = -2, two columns are lost: 1234
// becomes 34, 5555 becomes 55 and "6.7." becomes "7.". For the fast form, 597 + 4 = 601 passes the
// width of 600 and draws nothing, while 596 + 4 = 600 still fits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpriteForms,
    testing::Values(
        SpriteCase{"plain", PLAIN, 10, 10, 10, 10, {"1234", "5555", "6.7."}},
        SpriteCase{"fast", FAST, 10, 10, 10, 10, {"1234", "5555", "6.7."}},
        // The short row is right-aligned in the mirror.
        SpriteCase{"mirror", MIRROR, 10, 10, 10, 10, {"4321", "5555", ".7.6"}},
        SpriteCase{"flip", FLIP, 10, 10, 10, 10, {"6.7.", "5555", "1234"}},
        SpriteCase{"turned", TURNED, 10, 10, 10, 10, {".7.6", "5555", "4321"}},
        // Left edge: literals and runs straddling column 0 are cut.
        SpriteCase{"plain_left", PLAIN, -2, 0, 0, 0, {"34", "55", "7."}},
        SpriteCase{"fast_left", FAST, -2, 0, 0, 0, {"34", "55", "7."}},
        SpriteCase{"mirror_left", MIRROR, -1, 5, 0, 5, {"321", "555", "7.6"}},
        SpriteCase{"flip_left", FLIP, -3, 5, 0, 5, {".", "5", "4"}},
        SpriteCase{"turned_left", TURNED, -2, 5, 0, 5, {".6", "55", "21"}},
        // Right edge: the clipped forms write what fits ...
        SpriteCase{"plain_right", PLAIN, 597, 0, 597, 0, {"123", "555", "6.7"}},
        SpriteCase{"mirror_right", MIRROR, 598, 0, 598, 0, {"43", "55", ".7"}},
        SpriteCase{"flip_right", FLIP, 599, 0, 599, 0, {"6", "5", "1"}},
        SpriteCase{"turned_right", TURNED, 597, 0, 597, 0, {".7.", "555", "432"}},
        // ... the fast form refuses a sprite that starts inside and crosses it.
        SpriteCase{"fast_right", FAST, 597, 0, 0, 0, {}},
        SpriteCase{"fast_right_fits", FAST, 596, 0, 596, 0, {"1234", "5555", "6.7."}},
        // Top edge: rows above the view are walked past.
        SpriteCase{"plain_top", PLAIN, 0, -1, 0, 0, {"5555", "6.7."}},
        SpriteCase{"fast_top", FAST, 0, -2, 0, 0, {"6.7."}},
        SpriteCase{"mirror_top", MIRROR, 0, -2, 0, 0, {".7.6"}},
        SpriteCase{"flip_top", FLIP, 0, -1, 0, 0, {"5555", "1234"}},
        SpriteCase{"turned_top", TURNED, 0, -2, 0, 0, {"4321"}},
        // Bottom edge: drawing stops at row 360; the flipped forms skip the
        // stream rows that would fall below it first.
        SpriteCase{"plain_bottom", PLAIN, 0, 358, 0, 358, {"1234", "5555"}},
        SpriteCase{"fast_bottom", FAST, 0, 359, 0, 359, {"1234"}},
        SpriteCase{"mirror_bottom", MIRROR, 0, 358, 0, 358, {"4321", "5555"}},
        SpriteCase{"flip_bottom", FLIP, 0, 358, 0, 358, {"6.7.", "5555"}},
        SpriteCase{"turned_bottom", TURNED, 0, 359, 0, 359, {".7.6"}},
        // Corners.
        SpriteCase{"plain_top_left", PLAIN, -2, -2, 0, 0, {"7."}},
        SpriteCase{"turned_bottom_right", TURNED, 598, 358, 598, 358, {".7", "55"}},
        // Wholly outside: nothing.
        SpriteCase{"off_left", PLAIN, -4, 0, 0, 0, {}},
        SpriteCase{"off_right", MIRROR, 600, 0, 0, 0, {}},
        SpriteCase{"off_top", FLIP, 0, -3, 0, 0, {}},
        SpriteCase{"off_bottom", TURNED, 0, 360, 0, 0, {}},
        SpriteCase{"fast_off_left", FAST, -4, 0, 0, 0, {}},
        SpriteCase{"fast_off_top", FAST, 0, -3, 0, 0, {}}),
    [](const testing::TestParamInfo<SpriteCase>& i) { return std::string(i.param.name); });

TEST(Sprites, TransparentLiteralsAndGapRunsLeaveTheView) {
    // 3 literal ones, a gap run of 5, then a literal with a 0 inside.
    const uint8_t s[] = {2, 1, 1, 1, 129, 0, 2, 2, 0, 2, 254, 255};
    for (Form f : {PLAIN, FAST, MIRROR, FLIP, TURNED}) {
        fill_background();
        draw_form(f, 100, 50, {11, 1}, s);
        // Zeros are skipped both inside a literal and as a run. The width 11 is 3 + 5 + 3, and
        // with a single row the vertical flip cannot be seen, so FLIP matches PLAIN and TURNED
        // matches MIRROR.
        const char* want = f == MIRROR || f == TURNED ? "2.2.....111" : "111.....2.2";
        EXPECT_EQ(view_diff(expect_view(100, 50, {want})), "") << f;
    }
}

TEST(Sprites, RowsStopAtTheSpriteWidth) {
    // The stream's row holds 6 pixels, the sprite says 4: the last two are
    // never written, whatever the form.
    const uint8_t s[] = {5, 1, 2, 3, 4, 5, 6, 254, 130, 7, 254, 255};
    const RleSize size = {4, 2};
    // The mirror turns about the sprite's width, not the length of the stream row: it yields 4321,
    // where mirroring all six pixels first would give 6543. At (20, 30) the view has room for the
    // surplus pixels, so it is the width that cuts them and not the view's edge.
    struct { Form f; std::vector<std::string> rows; } cases[] = {
        {PLAIN, {"1234", "7777"}}, {FAST, {"1234", "7777"}}, {MIRROR, {"4321", "7777"}},
        {FLIP, {"7777", "1234"}}, {TURNED, {"7777", "4321"}},
    };
    for (auto& c : cases) {
        fill_background();
        draw_form(c.f, 20, 30, size, s);
        EXPECT_EQ(view_diff(expect_view(20, 30, c.rows)), "") << c.f;
    }
}

TEST(Sprites, ExtraStreamRowsBeyondTheHeightAreNotDrawn) {
    const uint8_t s[] = {0, 1, 254, 0, 2, 254, 0, 3, 254, 255};
    for (Form f : {PLAIN, FAST, MIRROR, FLIP, TURNED}) {
        fill_background();
        draw_form(f, 0, 10, {1, 2}, s);
        // The flipped forms count up from the sprite's height, so stream row 0 lands on row 11 and
        // row 1 on row 10. A third row would appear on row 9 here, or on row 12 in the upright
        // forms; both are inside the view, where view_diff would find it.
        std::vector<std::string> want = f == FLIP || f == TURNED
                                            ? std::vector<std::string>{"2", "1"}
                                            : std::vector<std::string>{"1", "2"};
        EXPECT_EQ(view_diff(expect_view(0, 10, want)), "") << f;
    }
}

TEST(Sprites, WiderThanTheViewIsClippedOnBothSides) {
    // 610 wide at x = -5: columns 5..604 of the sprite fill exactly one view
    // row; nothing spills into the next row or past the last.
    std::vector<uint8_t> pixels(610);
    for (int i = 0; i < 610; i++)
        pixels[size_t(i)] = uint8_t(1 + i % 7);
    std::vector<uint8_t> s = write_rle_sprite_stream(pixels.data(), 610, 1);
    for (Form f : {PLAIN, FAST, MIRROR, FLIP, TURNED}) {
        // The first and last view rows lie next to the guards, so a spill over either side of the
        // sprite row would reach a guard or a neighbouring view row.
        for (int y : {0, 359}) {
            fill_background();
            draw_form(f, -5, y, {610, 1}, s);
            std::vector<uint8_t> want(VIEW_BYTES, BG);
            bool mirror = f == MIRROR || f == TURNED;
            // Sprite column i lands at i - 5, or at -5 + 609 - i when mirrored. Solved for view
            // column c, that is c + 5 upright and 604 - c mirrored. The fast form is expected to
            // draw as well, since its refusal applies to sprites that start inside the view.
            for (int c = 0; c < 600; c++)
                want[size_t(y * VIEW_PITCH + c)] = pixels[size_t(mirror ? 604 - c : c + 5)];
            EXPECT_EQ(view_diff(want), "") << f << " y " << y;
            expect_guards();
        }
    }
}

TEST(Sprites, MirroredFormsServeWideSprites) {
    // 300 wide: a single pixel at column 0 lands at column 299 in the mirror.
    const uint8_t s[] = {0, 4, 254, 255};
    fill_background();
    // The mirrored column is 200 + 299 - 0 = 499. The stream row holds one pixel of the 300, so
    // its position has to come from the sprite width. The turned case below gives -100 + 299 =
    // 199, with the left part of the sprite off the view.
    draw_rle_sprite_mirror_x(200, 7, {300, 1}, rle_readable(s));
    EXPECT_EQ(view_diff(expect_view(499, 7, {"4"})), "");
    fill_background();
    draw_rle_sprite_turned(-100, 7, {300, 1}, s);
    EXPECT_EQ(view_diff(expect_view(199, 7, {"4"})), "");
}

TEST(Sprites, DrawIntoAnotherBuffer) {
    // A 600-wide buffer of a larger pitch: clipped to 600 x 360 within it.
    std::vector<uint8_t> buffer(size_t(640) * 362, BG);
    // The buffer has 362 rows: a spare one before origin, the 360 that may be drawn, and a spare
    // one after. Together with the 40 extra columns a row, this keeps a near miss inside the
    // vector, where it can be counted.
    uint8_t* origin = buffer.data() + 640;
    draw_rle_sprite(598, 359, SIZE_A, rle_readable(SPRITE_A), origin, 640);
    EXPECT_EQ(origin[359 * 640 + 598], 1);
    EXPECT_EQ(origin[359 * 640 + 599], 2);
    EXPECT_EQ(origin[359 * 640 + 600], BG);
    EXPECT_EQ(origin[360 * 640 + 598], BG);
    // Counts over the whole buffer, spare rows and columns included, so the two visible pixels
    // must be the only bytes touched.
    size_t changed = 0;
    for (uint8_t b : buffer)
        changed += b != BG;
    EXPECT_EQ(changed, 2u);
}

// Every form against a plain per-pixel model, for an encoded picture at
// positions around every edge.
TEST(Sprites, EncodedPictureAtEveryEdge) {
    const int w = 23, h = 9;
    std::vector<uint8_t> pixels(size_t(w * h));
    // Each row gets a transparent band five columns wide that moves with y % 3: columns 0-4, 5-9,
    // then 10-14. Other pixels are 1..6 up to column 12 and 0..5 beyond it, which scatters single
    // gaps among the colours. No value equals BG.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            pixels[size_t(y * w + x)] = uint8_t(x / 5 == y % 3 ? 0 : (x * x + y) % 6 + (x > 12 ? 0 : 1));
    std::vector<uint8_t> s = write_rle_sprite_stream(pixels.data(), w, h);
    // The positions bracket each edge: -w is just outside, -w + 1 leaves one column, 600 - w is
    // the last full fit, 599 leaves one column and 600 is outside again. The rows follow the same
    // pattern with h and 360.
    const int xs[] = {-w, -w + 1, -7, 0, 250, 600 - w, 590, 599, 600};
    const int ys[] = {-h, -h + 1, -4, 0, 100, 360 - h, 355, 359, 360};
    for (Form f : {PLAIN, FAST, MIRROR, FLIP, TURNED}) {
        for (int x : xs) {
            for (int y : ys) {
                fill_background();
                draw_form(f, x, y, {w, h}, s);
                std::vector<uint8_t> want(VIEW_BYTES, BG);
                // With w = 23, x = 577 ends exactly at 600 and is drawn, while 590 would end at
                // 613 and the fast form leaves the view untouched.
                bool refused = f == FAST && x > 0 && x + w > VIEW_WIDTH;
                for (int j = 0; j < h && !refused; j++) {
                    for (int i = 0; i < w; i++) {
                        uint8_t p = pixels[size_t(j * w + i)];
                        // Mirroring and flipping are applied to the target position, and clipping
                        // is tested per pixel afterwards, so the model needs no knowledge of the
                        // stream. At x = -7 in MIRROR, sprite column 0 goes to -7 + 22 = 15.
                        int vx = x + (f == MIRROR || f == TURNED ? w - 1 - i : i);
                        int vy = y + (f == FLIP || f == TURNED ? h - 1 - j : j);
                        if (p && vx >= 0 && vx < VIEW_WIDTH && vy >= 0 && vy < VIEW_HEIGHT)
                            want[size_t(vy * VIEW_PITCH + vx)] = p;
                    }
                }
                // A fatal check, so the first bad position ends the test instead of reporting
                // every following one.
                ASSERT_EQ(view_diff(want), "") << "form " << f << " at " << x << "," << y;
            }
        }
    }
    expect_guards();
}

// ---- palette blends ----

TEST(PaletteBlend, FactorOneKeepsThePaletteAndZeroGivesTheColour) {
    uint8_t pal[768], out[768];
    for (int i = 0; i < 768; i++)
        pal[i] = uint8_t(i * 7);
    // A factor of 1.0 becomes the weight 256, not 255, so (p * 256) >> 8 gives back each byte
    // exactly.
    blend_palette_into(1.0f, pal, 10, 20, 30, out);
    EXPECT_EQ(memcmp(out, pal, 768), 0);
    blend_palette_into(0.0f, pal, 10, 20, 30, out);
    for (int i = 0; i < 768; i += 3) {
        ASSERT_EQ(out[i], 10);
        ASSERT_EQ(out[i + 1], 20);
        ASSERT_EQ(out[i + 2], 30);
    }
}

TEST(PaletteBlend, WeightsTruncate) {
    // The factor weighs pal in a blend but the second palette in a mix, so the two results move in
    // opposite directions. For 0.25 with 255 and 0, f is 64: the blend is 255 * 64 >> 8 = 63 and
    // the mix 255 * 192 >> 8 = 191.
    struct { float factor; int p, c, blend, mix; } cases[] = {
        // f = trunc(factor * 256); blend (p f + c (256 - f)) >> 8, mix (p (256 - f) + c f) >> 8
        {0.5f, 200, 100, 150, 150},
        {0.25f, 255, 0, 63, 191},
        {0.999f, 255, 0, 254, 0},   // f = 255
        {0.001f, 100, 200, 200, 100},  // f = 0
        {2.0f, 100, 50, 100, 50},   // weights stay within 0..256
        {-1.0f, 100, 50, 50, 100},
    };
    for (auto& c : cases) {
        uint8_t pal[768], other[768], out[768];
        memset(pal, c.p, 768);
        memset(other, c.c, 768);
        blend_palette_into(c.factor, pal, c.c, c.c, c.c, out);
        EXPECT_EQ(out[0], c.blend) << c.factor;
        EXPECT_EQ(out[767], c.blend) << c.factor;
        mix_palettes(c.factor, pal, other, out);
        EXPECT_EQ(out[0], c.mix) << c.factor;
        EXPECT_EQ(out[767], c.mix) << c.factor;
    }
}

// The values fit 256 / steps rounded up. With 60 steps, 5 covers 300 and so the full range, while
// 4 would stop at 240; with 300 steps the result is still 1, so a fade keeps moving.
TEST(PaletteFade, StepIsASpanOfTheSteps) {
    EXPECT_EQ(palette_fade_step(1), 256);
    EXPECT_EQ(palette_fade_step(8), 32);
    EXPECT_EQ(palette_fade_step(32), 8);
    EXPECT_EQ(palette_fade_step(60), 5);
    EXPECT_EQ(palette_fade_step(300), 1);
}

// ---- palette effects ----

namespace {

// Kept outside the fixture because record_show is a plain function with no context argument
// through which it could reach a test object.
std::vector<std::vector<uint8_t>> shows;

void record_show(const uint8_t* rgb) {
    // Copies the 768 bytes, so later changes to the caller's palette cannot alter what was
    // recorded.
    shows.emplace_back(rgb, rgb + 768);
}

std::vector<uint8_t> shown_now() {
    std::vector<uint8_t> p(768);
    testing_read_shown_palette(p.data());
    return p;
}

// The stored entries and the colours on show can differ: after fade_to_black the screen is black
// while this still returns the old palette.
std::vector<uint8_t> stored_now() {
    std::vector<uint8_t> p(768);
    get_palette(p.data());
    return p;
}

std::vector<uint8_t> uniform(uint8_t v) {
    return std::vector<uint8_t>(768, v);
}

// The full-screen display with its palette, at Brightness 0, every palette
// change recorded as shown.
struct PaletteEffects : testing::Test {
    // The recorder is attached only after the display exists and has been set to black, and the
    // list is then cleared, so each test starts with no shows. A failed ASSERT here keeps the test
    // body from running.
    void SetUp() override {
        reset();
        ASSERT_EQ(init_windows(win_module_instance(), nullptr, "", 0), 1);
        std::vector<uint8_t> black = uniform(0);
        set_palette(0, 256, black.data());
        testing_on_palette_shown(record_show);
        shows.clear();
    }
    void TearDown() override {
        reset();
        shows.clear();
    }
    // Runs before and after each test, so windows, display state and brightness do not carry over.
    // Brightness is zeroed before update_palette is called. TearDown clears shows afterwards,
    // which also drops anything recorded during the reset.
    static void reset() {
        exit_dd();
        testing_dd_reset();
        testing_reset_windows();
        config.Brightness = 0;
        update_palette();
    }
    // Shows and leaves p as the display palette, then forgets the shows.
    void start_from(const std::vector<uint8_t>& p) {
        set_palette(0, 256, p.data());
        shows.clear();
    }
};

// Entry k holds 16k, 16k + 5 and 16k + 10 modulo 256, so swapped components or a shift by one
// entry would change the palette.
std::vector<uint8_t> ramp() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 768; i++)
        p[size_t(i)] = uint8_t(i * 5 + i / 3);
    return p;
}

}  // namespace

TEST_F(PaletteEffects, GameAndPicturePalettes) {
    std::vector<uint8_t> pic = uniform(77);
    memcpy(game_palette, ramp().data(), 768);
    restore_game_palette();
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shown_now(), ramp());

    // Entries 0-63 stay the game's, 64-255 come from the picture.
    set_picture_palette(pic.data());
    // One show came from restore_game_palette, so set_picture_palette accounts for two more.
    EXPECT_EQ(shows.size(), 3u);
    std::vector<uint8_t> want = ramp();
    // Byte 192 is 64 entries of 3 components, the first one taken from the picture.
    std::fill(want.begin() + 192, want.end(), 77);
    EXPECT_EQ(shown_now(), want);
    EXPECT_EQ(stored_now(), want);
}

TEST_F(PaletteEffects, BlendShowsThePaletteTowardTheColour) {
    std::vector<uint8_t> p = ramp();
    blend_palette(1.0f, p.data(), 255, 0, 0);
    EXPECT_EQ(shown_now(), p);
    blend_palette(0.0f, p.data(), 255, 0, 40);
    std::vector<uint8_t> want(768);
    // Green is not assigned because the vector starts at zero, which is the green value asked for.
    for (int i = 0; i < 768; i += 3) {
        want[size_t(i)] = 255;
        want[size_t(i + 2)] = 40;
    }
    EXPECT_EQ(shown_now(), want);
    EXPECT_EQ(shows.size(), 2u);
}

TEST_F(PaletteEffects, FlashPaletteHoldsTheColourOnThePlatformClock) {
    start_from(ramp());
    testing_set_clock(5000);
    flash_palette(10, 255, 255, 255);  // 10/30 s
    // 10 * 1000 / 30 truncates to 333. The exact value can be demanded because the clock was set
    // by the test beforehand.
    EXPECT_EQ(timeGetTime() - 5000, 333u);
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0], uniform(255));
    EXPECT_EQ(shows[1], ramp());
    EXPECT_EQ(stored_now(), ramp());
}

TEST_F(PaletteEffects, FadeToBlackKeepsTheOldEntriesStored) {
    // step 8 for 32 steps; one component of 255 needs 32 passes, the last
    // of which lowers nothing.
    std::vector<uint8_t> p = uniform(20);
    p[15] = 255;
    start_from(p);
    fade_to_black(32);
    ASSERT_EQ(shows.size(), 32u);
    // shows[n] is the palette after n + 1 steps of 8, so the large component is 255 - 31 * 8 = 7
    // in shows[30]. The others go 20, 12, 4 and then stop at 0; unclamped, 4 - 8 would wrap to 252
    // in a byte.
    EXPECT_EQ(shows[0][15], 247);
    EXPECT_EQ(shows[0][0], 12);
    EXPECT_EQ(shows[1][0], 4);
    EXPECT_EQ(shows[2][0], 0);
    EXPECT_EQ(shows[30][15], 7);
    EXPECT_EQ(shows[31], uniform(0));
    EXPECT_EQ(shown_now(), uniform(0));
    EXPECT_EQ(stored_now(), p);
    // The next update that shows from the stored entries brings them back.
    tint_palette(0, 0);
    std::vector<uint8_t> back = shown_now();
    // Compares from entry 1 on, so the test makes no demand on entry 0 after the tint.
    EXPECT_TRUE(std::equal(back.begin() + 3, back.end(), p.begin() + 3));
}

TEST_F(PaletteEffects, FadeToBlackOfABlackPaletteShowsOnce) {
    start_from(uniform(0));
    fade_to_black(4);
    // Four steps are asked for, but with nothing left to lower a single show is enough: the count
    // depends on the palette as well as the argument.
    EXPECT_EQ(shows.size(), 1u);
}

TEST_F(PaletteEffects, FlashWhiteRisesToWhiteAndComesBack) {
    std::vector<uint8_t> p = uniform(100);
    p[0] = 0;
    start_from(p);
    flash_palette_white(2);  // step 128: 100 -> 228 -> 255, 0 -> 128 -> 255
    ASSERT_EQ(shows.size(), 4u);
    EXPECT_EQ(shows[0][1], 228);
    EXPECT_EQ(shows[0][0], 128);
    EXPECT_EQ(shows[1], uniform(255));
    // On the way down 255 - 128 = 127 for both components. Another 128 would undershoot, so each
    // stops at its own old value, 100 and 0, which makes shows[3] equal to p.
    EXPECT_EQ(shows[2][1], 127);
    EXPECT_EQ(shows[2][0], 127);
    EXPECT_EQ(shows[3], p);
}

TEST_F(PaletteEffects, FlashScreenAlternatesWhiteAndBlackThenClears) {
    start_from(ramp());
    // The counter is a running total, so it is sampled first and only the difference is compared.
    int vblanks = testing_dd_counts().vertical_blanks;
    flash_screen(2, 3);
    ASSERT_EQ(shows.size(), 5u);
    EXPECT_EQ(shows[0], uniform(255));
    EXPECT_EQ(shows[1], uniform(0));
    EXPECT_EQ(shows[2], uniform(255));
    EXPECT_EQ(shows[3], uniform(0));
    EXPECT_EQ(shows[4], ramp());
    EXPECT_EQ(testing_dd_counts().vertical_blanks - vblanks, 4);
    // Filled with 1 beforehand, so the zeros found below must have been written by the screen
    // read. The size is the whole 640 x 480 screen, not just the view.
    std::vector<uint8_t> screen(640 * 480, 1);
    ASSERT_TRUE(testing_read_screen(screen.data()));
    EXPECT_EQ(screen, std::vector<uint8_t>(640 * 480, 0));
}

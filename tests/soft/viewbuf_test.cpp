/*
 * Checks drawing into the view buffer byte by byte, then the palette fades pass by pass. A drawing
 * test fills the view with a background colour, runs one routine and compares the whole view with
 * an expected copy, so a stray pixel far from the shape fails as well. Tests that draw up to the
 * view's end also look at the guard bytes on both sides. The fade tests record the palettes shown
 * in one shared list, which has to be emptied before each case.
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

// None of the rows given to put_rows contains a 9, so a pixel left undrawn cannot pass for a drawn
// one.
constexpr uint8_t BG = 9;

// The buffer has to exist before the memset, and the drawing tests have no fixture to create it,
// so each of them calls this first.
void fill_background() {
    ensure_view_buffer();
    memset(ViewBuffer, BG, VIEW_BYTES);
}

std::vector<uint8_t> background() {
    return std::vector<uint8_t>(VIEW_BYTES, BG);
}

// A '.' leaves the expected pixel as it was, while '0' writes colour 0; the tests for copied zeros
// depend on that difference. One digit a pixel limits the colours to 0 to 9. Nothing is clipped,
// so the rows must fit inside the view.
void put_rows(std::vector<uint8_t>& v, int x, int y, const std::vector<std::string>& rows) {
    for (size_t r = 0; r < rows.size(); r++)
        for (size_t c = 0; c < rows[r].size(); c++)
            if (rows[r][c] != '.')
                v[size_t((y + int(r)) * VIEW_PITCH + x + int(c))] = uint8_t(rows[r][c] - '0');
}

// Returns an empty string when all bytes match, otherwise the first difference only. With a pitch
// of 600, index 601 is reported as pixel (1,1).
std::string view_diff(const std::vector<uint8_t>& want) {
    for (int i = 0; i < VIEW_BYTES; i++)
        if (ViewBuffer[i] != want[size_t(i)])
            return "pixel (" + std::to_string(i % VIEW_PITCH) + "," + std::to_string(i / VIEW_PITCH) +
                   ") is " + std::to_string(ViewBuffer[i]) + ", want " +
                   std::to_string(want[size_t(i)]);
    return "";
}

// Covers one pitch of bytes directly before and after the view. ASSERT_EQ returns from this helper
// only, so the calling test carries on after a failure.
void expect_guards() {
    for (int i = 0; i < VIEW_PITCH; i++) {
        ASSERT_EQ(ViewBuffer[i - VIEW_PITCH], VIEW_GUARD_ABOVE) << i;
        ASSERT_EQ(ViewBuffer[VIEW_BYTES + i], VIEW_GUARD_BELOW) << i;
    }
}

}  // namespace

// The clears run one after the other on purpose: the first must replace 9 with 0, the second 0
// with 16, so neither finds its result already there.
TEST(ViewClear, ClearsEveryViewByteAndKeepsTheGuards) {
    fill_background();
    clear_view();
    EXPECT_EQ(view_diff(std::vector<uint8_t>(VIEW_BYTES, 0)), "");
    expect_guards();
    clear_view_16();
    EXPECT_EQ(view_diff(std::vector<uint8_t>(VIEW_BYTES, 16)), "");
    expect_guards();
}

// Both corners belong to the rectangle: x from 3 to 6 is four columns, and x1 equal to x2 is one.
// A second corner before the first gives an empty rectangle, for which rows stays empty and the
// view must keep its background.
struct RectCase {
    const char* name;
    bool outline;
    int x1, y1, x2, y2;
    std::vector<std::string> rows;  // drawn at (x1, y1) in colour 4
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of RectCase. Without
// it a failure would print the struct as raw bytes.
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class Rects : public testing::TestWithParam<RectCase> {};

TEST_P(Rects, DrawTheRows) {
    const RectCase& t = GetParam();
    fill_background();
    if (t.outline)
        draw_rect(4, t.x1, t.y1, t.x2, t.y2);
    else
        fill_rect(4, t.x1, t.y1, t.x2, t.y2);
    std::vector<uint8_t> want = background();
    put_rows(want, t.x1, t.y1, t.rows);
    EXPECT_EQ(view_diff(want), "");
}

// The lambda turns name into part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rects,
    testing::Values(
        RectCase{"fill", false, 3, 2, 6, 4, {"4444", "4444", "4444"}},
        RectCase{"fill_one_column", false, 10, 10, 10, 12, {"4", "4", "4"}},
        RectCase{"fill_empty_rows", false, 10, 10, 12, 9, {}},
        RectCase{"fill_empty_columns", false, 10, 10, 9, 12, {}},
        RectCase{"fill_whole_view", false, 0, 0, 599, 359,
                 std::vector<std::string>(360, std::string(600, '4'))},
        RectCase{"outline", true, 3, 2, 6, 5, {"4444", "4..4", "4..4", "4444"}},
        RectCase{"outline_two_rows", true, 3, 2, 6, 3, {"4444", "4444"}},
        // A flat rectangle draws its row and a second full row under it.
        RectCase{"outline_flat", true, 3, 2, 6, 2, {"4444", "4444"}},
        RectCase{"outline_narrow", true, 7, 7, 7, 9, {"4", "4", "4"}}),
    [](const testing::TestParamInfo<RectCase>& i) { return std::string(i.param.name); });

// The pointer is pixel (7,5); the arguments 3 and 2 are width and height. The second row must
// begin a full pitch later, not directly after the third pixel.
TEST(ViewFill, Rows16AreViewRowsApart) {
    fill_background();
    fill_rows_16(ViewBuffer + 5 * VIEW_PITCH + 7, 3, 2);
    std::vector<uint8_t> want = background();
    for (int y : {5, 6})
        for (int x : {7, 8, 9})
            want[size_t(y * VIEW_PITCH + x)] = 16;
    EXPECT_EQ(view_diff(want), "");
}

// The table has no fixed point, because 255 - i never equals i, so a skipped pixel shows. It is
// also its own inverse, so a pixel mapped twice would fall back to its old value and show too.
TEST(ViewRemap, EveryPixelOfTheRectangleGoesThroughTheTable) {
    fill_background();
    ViewBuffer[2 * VIEW_PITCH + 3] = 1;
    ViewBuffer[3 * VIEW_PITCH + 4] = 2;
    uint8_t table[256];
    for (int i = 0; i < 256; i++)
        table[i] = uint8_t(255 - i);
    remap_rect(table, 3, 2, 2, 2);
    std::vector<uint8_t> want = background();
    want[2 * VIEW_PITCH + 3] = 254;
    want[2 * VIEW_PITCH + 4] = 255 - BG;
    want[3 * VIEW_PITCH + 3] = 255 - BG;
    want[3 * VIEW_PITCH + 4] = 253;
    EXPECT_EQ(view_diff(want), "");
}

// The second row starts at pixels[3], directly after the three bytes of the first, whatever the
// view's pitch. The rectangle ends on the view's last byte, so one byte too many would hit the
// guard below.
TEST(ViewCopy, BitmapRowsArePackedAndZeroIsCopied) {
    fill_background();
    const uint8_t pixels[] = {1, 0, 2, 3, 0, 4};
    copy_bitmap(597, 358, 3, 2, pixels);
    std::vector<uint8_t> want = background();
    put_rows(want, 597, 358, {"102", "304"});
    EXPECT_EQ(view_diff(want), "");
    expect_guards();
}

// With x at -3 only the fourth column is in view, so 1, 2 and 3 are cut off and 4 lands in column
// 0. The second row must still start from the proper place and put its 5 under it.
TEST(ViewSprite, SoftFormDrawsIntoTheView) {
    const uint8_t s[] = {3, 1, 2, 3, 4, 254, 128, 5, 254, 255};
    fill_background();
    draw_rle_sprite(-3, 358, {4, 2}, rle_readable(s), ViewBuffer, VIEW_PITCH);
    std::vector<uint8_t> want = background();
    put_rows(want, 0, 358, {"4", "5"});
    EXPECT_EQ(view_diff(want), "");
}

// ---- full-screen run-length image ----

std::vector<uint8_t> words(std::initializer_list<int> items) {
    // Values above 0xFFFF are not words: their low byte is one data byte.
    std::vector<uint8_t> out;
    for (int v : items) {
        if (v > 0xFFFF) {
            out.push_back(uint8_t(v));
        } else {
            // Words are stored low byte first: 0xFF02 becomes 02 FF.
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    }
    return out;
}

// It is the first value above the largest word and its low byte is 0, so B | 5 yields the single
// byte 5.
constexpr int B = 0x10000;  // marks a data byte in words()

TEST(RleScreen, EndWordAloneChangesNothing) {
    fill_background();
    std::vector<uint8_t> s = words({0xFF00});
    unpack_rle_screen(rle_readable(s));
    EXPECT_EQ(view_diff(background()), "");
}

TEST(RleScreen, CopiesSkipsAndTails) {
    fill_background();
    // Traced by position: the copy fills 0 to 3, the skip leads to 7, two bytes reach 9, the next
    // skip 11, and one byte 12. Skipping 600 - 12 = 588 then lands on 600, the first pixel of row
    // 1.
    std::vector<uint8_t> s = words({
        0x0001, B | 1, B | 2, B | 3, B | 4,  // four bytes
        0x8003,                              // skip three
        0xFF02, B | 5, B | 6,                // two bytes
        0x9002,                              // skip (w & 0x0FFF) = 2
        0xFF01, B | 7,
        0x8000 + 600 - 12,                   // to the start of row 1
        0xFF03, B | 8, B | 0, B | 8,         // 0 is copied like any byte
        0xFF00, B | 1, B | 1});              // nothing after the end
    unpack_rle_screen(rle_readable(s));
    std::vector<uint8_t> want = background();
    put_rows(want, 0, 0, {"1234...56..7", "808"});
    EXPECT_EQ(view_diff(want), "");
}

// A tail word of 7 takes three bytes, not seven. If it took more, the following 0xFF01 would be
// drawn as pixels instead of being read as the word that brings in the 4.
TEST(RleScreen, OddTailWordsCopyThree) {
    fill_background();
    std::vector<uint8_t> s = words({0xFF07, B | 1, B | 2, B | 3, 0xFF01, B | 4, 0xFF00});
    unpack_rle_screen(rle_readable(s));
    std::vector<uint8_t> want = background();
    put_rows(want, 0, 0, {"1234"});
    EXPECT_EQ(view_diff(want), "");
}

void append(std::vector<uint8_t>& s, const std::vector<uint8_t>& more) {
    s.insert(s.end(), more.begin(), more.end());
}

TEST(RleScreen, StopsAtTheEndOfTheView) {
    for (bool overlong_copy : {true, false}) {
        fill_background();
        // 52 skips of 4095 and one of 3052 reach 8 bytes before the end.
        std::vector<uint8_t> s;
        // 52 x 4095 + 3052 = 215992, which is 8 short of the view's 216000 bytes. Several skips
        // are needed because one word carries at most 0x0FFF = 4095.
        for (int i = 0; i < 52; i++)
            append(s, words({0x8FFF}));
        append(s, words({0x8000 | 3052}));
        if (overlong_copy) {
            // A copy of far more than fits: only the last 8 bytes are written.
            append(s, words({0x7FFF}));
            // The word asks for 0x7FFF groups of four bytes, and the stream really holds them all,
            // so the view's end is what has to stop the copy.
            s.insert(s.end(), 4 * 0x7FFF, 3);
        } else {
            // A skip past the end, then a copy: nothing more is written.
            append(s, words({0x8FFF, 0x0010}));
            s.insert(s.end(), 64, 3);
        }
        append(s, words({0xFF00}));
        unpack_rle_screen(rle_readable(s));
        std::vector<uint8_t> want = background();
        if (overlong_copy)
            for (int i = VIEW_BYTES - 8; i < VIEW_BYTES; i++)
                want[size_t(i)] = 3;
        EXPECT_EQ(view_diff(want), "") << overlong_copy;
        expect_guards();
    }
}

TEST(RleScreen, EncodedOverlayLandsOverTheView) {
    std::vector<uint8_t> overlay(VIEW_BYTES);
    for (int i = 0; i < VIEW_BYTES; i++) {
        int x = i % VIEW_PITCH, y = i / VIEW_PITCH;
        // A frame of colour, transparent holes of many lengths inside.
        bool hole = x > 20 && x < 580 && y > 20 && y < 340 && (x + y * 3) % (1 + y % 11) != 0;
        // Colours run from 1 to 200, so 0 stands for a hole and nothing else. The modulus changes
        // with the row: at y = 22 it is 1 and the row has no holes, at y = 21 it is 11 and holes
        // come in runs of up to ten.
        overlay[size_t(i)] = hole ? 0 : uint8_t(1 + (x * 7 + y) % 200);
    }
    std::vector<uint8_t> s = write_rle_screen(overlay.data(), overlay.size(), 0);
    fill_background();
    unpack_rle_screen(rle_readable(s));
    std::vector<uint8_t> want = overlay;
    for (uint8_t& p : want)
        if (p == 0)
            p = BG;
    EXPECT_EQ(view_diff(want), "");
    expect_guards();
}

// ---- fades ----

namespace {

std::vector<std::vector<uint8_t>> shows;

// The 768 bytes are copied, so an earlier entry stays as it was shown even if the caller changes
// its buffer for the next pass.
void record_show(const uint8_t* rgb) {
    shows.emplace_back(rgb, rgb + 768);
}

std::vector<uint8_t> uniform(uint8_t v) {
    return std::vector<uint8_t>(768, v);
}

// Brightness is put back to 0 because the expected values below leave no room for an added amount.
// The list is emptied after the setup and after the final reset, so palettes shown by either do
// not reach a test.
struct Fades : testing::Test {
    void SetUp() override {
        reset();
        ASSERT_EQ(init_windows(win_module_instance(), nullptr, "", 0), 1);
        testing_on_palette_shown(record_show);
        shows.clear();
    }
    void TearDown() override {
        reset();
        shows.clear();
    }
    static void reset() {
        exit_dd();
        testing_dd_reset();
        testing_reset_windows();
        config.Brightness = 0;
        update_palette();
    }
};

// zeros components of 0, the rest of value v.
std::vector<uint8_t> palette_with_zeros(int zeros, uint8_t v) {
    std::vector<uint8_t> p(768, v);
    // The zeros go to the front, so byte 767 still holds v in the cases below and can be followed
    // through the fade, while byte 0 is black whenever there are zeros.
    std::fill(p.begin(), p.begin() + zeros, 0);
    return p;
}

}  // namespace

// The step is 256 / steps, and the count of black components is taken after a pass has been shown.
// With 2 steps 255 drops to 127: 199 zeros are one too few, so a second pass reaches 0, while 200
// end the fade at 127 and the screen jumps to black.
TEST_F(Fades, FadeOutLowersByTheStepUntil200ComponentsAreBlack) {
    struct Case {
        const char* name;
        int steps, zeros;
        uint8_t value;
        std::vector<int> seen;  // the value component shown by each pass
    } cases[] = {
        {"all_100", 8, 0, 100, {68, 36, 4, 0}},
        {"199_black_already", 2, 199, 255, {127, 0}},
        {"200_black_already", 2, 200, 255, {127}},
        {"one_step", 1, 0, 255, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shows.clear();
        std::vector<uint8_t> p = palette_with_zeros(c.zeros, c.value);
        fade_palette_out(c.steps, p.data());
        // The extra palette is the closing black one, which comes after the passes even if the
        // last pass was already black.
        ASSERT_EQ(shows.size(), c.seen.size() + 1);
        for (size_t i = 0; i < c.seen.size(); i++) {
            EXPECT_EQ(shows[i][767], c.seen[i]) << i;
            EXPECT_EQ(shows[i][0], c.zeros ? 0 : c.seen[i]) << i;
        }
        EXPECT_EQ(shows.back(), uniform(0));
    }
}

// A pass never overshoots: 96 + 32 is cut to the target of 100. Black components are on their
// target from the start, so with 140 of them the fade stops after one pass at 128 and jumps to
// 200, while 139 need a second pass.
TEST_F(Fades, FadeInRaisesUntil140ComponentsReachTheTargetThenShowsIt) {
    struct Case {
        const char* name;
        int steps, zeros;
        uint8_t value;
        std::vector<int> seen;
    } cases[] = {
        {"all_100", 8, 0, 100, {32, 64, 96, 100}},
        {"139_black", 2, 139, 200, {128, 200}},
        {"140_black", 2, 140, 200, {128}},
        {"one_step", 1, 0, 255, {255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shows.clear();
        std::vector<uint8_t> p = palette_with_zeros(c.zeros, c.value);
        fade_palette_in(c.steps, p.data());
        // One more than the passes, for the target palette shown at the end.
        ASSERT_EQ(shows.size(), c.seen.size() + 1);
        for (size_t i = 0; i < c.seen.size(); i++)
            EXPECT_EQ(shows[i][767], c.seen[i]) << i;
        // Always ends on the target exactly.
        EXPECT_EQ(shows.back(), p);
    }
}

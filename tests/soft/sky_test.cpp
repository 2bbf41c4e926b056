// The sky background, the sky and distortion triangles, and the sky picture
// record filled from a level's start section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/app/winmain.h"
#include "main/render/sky.h"
#include "soft/fills.h"
#include "tests/soft/raster_fixture.h"
#include "tools/zefdata/bytes.h"

namespace raster_test {
namespace {

constexpr uint8_t TOP = 210, BOTTOM = 220, REFL_TOP = 230, REFL_BOTTOM = 240;
constexpr uint8_t BEYOND = 250;  // the bytes after the picture block

// A start section with the sky fields at bytes 20..51.
Bytes start_section(int w, int h, int x_offset, int y_offset, int reflection_top) {
    Bytes b;
    put_zeros(b, 20);
    put_i32(b, TOP);
    put_i32(b, BOTTOM);
    put_i32(b, y_offset);
    put_i32(b, x_offset);
    put_i32(b, w);
    put_i32(b, h);
    put_i32(b, reflection_top);
    put_i32(b, REFL_BOTTOM);
    put_zeros(b, 116 - b.size());
    return b;
}

// Sky texels 1..100, reflection texels 101..200, by column and row.
uint8_t sky_texel(int col, int row) {
    return uint8_t(1 + (col * 3 + row * 7) % 100);
}

class SkyTest : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        saved_mode_ = background_mode;
        background_mode = 0;
    }
    void TearDown() override {
        clear_sky_picture();
        background_mode = saved_mode_;
        RasterTest::TearDown();
    }
    // Loads a W x H picture (and its reflection) with a few bytes after it.
    void load(int w, int h, int x_offset = 0, int y_offset = 200, bool reflection = false) {
        int row = w + 4;
        block_.assign(size_t(row * h * (reflection ? 2 : 1) + 8), BEYOND);
        for (int r = 0; r < h; r++)
            for (int c = 0; c < row; c++) {
                block_[size_t(r * row + c)] = sky_texel(c, r);
                if (reflection)
                    block_[size_t((h + r) * row + c)] = uint8_t(100 + sky_texel(c, r));
            }
        Bytes s = start_section(w, h, x_offset, y_offset, reflection ? REFL_TOP : 0);
        ASSERT_TRUE(set_sky_picture(s.data(), block_.data(), uint32_t(block_.size() - 8)));
    }
    // The byte of the picture block at a row and a column counted from the
    // row's start (running on into the next rows).
    uint8_t at(int row, int col) const { return block_[size_t(row * (sky_picture.width + 4) + col)]; }
    void look(float heading, float pitch_sin) {
        camera_.yaw = heading;
        camera_.frame_pitch_sin = pitch_sin;
    }
    void background(ViewOrigin* o = nullptr, int w = VIEW_WIDTH, int h = VIEW_HEIGHT) {
        ViewSize size = {w, h};
        draw_background(o, &size);
    }

    std::vector<uint8_t> block_;
    int32_t saved_mode_ = 0;
};

TEST_F(SkyTest, TheRecordComesFromTheStartSection) {
    load(1800, 400, -7, 33, true);
    const SkyPicture& s = sky_picture;
    EXPECT_EQ(s.width, 1800);
    EXPECT_EQ(s.height, 400);
    EXPECT_EQ(s.picture_size, 1804 * 400);
    EXPECT_EQ(s.has_reflection, 1);
    EXPECT_EQ(s.top_colour, 0xD2D2D2D2u);
    EXPECT_EQ(s.bottom_colour, 0xDCDCDCDCu);
    EXPECT_EQ(s.reflection_top_colour, 0xE6E6E6E6u);
    EXPECT_EQ(s.reflection_bottom_colour, 0xF0F0F0F0u);
    EXPECT_EQ(s.x_offset, -7);
    EXPECT_EQ(s.y_offset, 33);
    EXPECT_EQ(s.pixels, block_.data());
}

// Sizes of 0 or less and pictures longer than the data are refused.
TEST_F(SkyTest, BadSizesAreRefused) {
    std::vector<uint8_t> pixels(104 * 10 * 2);
    struct Case {
        int w, h, reflection_top;
        uint32_t bytes;
        bool ok;
    } cases[] = {
        {100, 10, 0, 1040, true},  {100, 10, 0, 1039, false}, {100, 10, 5, 2080, true},
        {100, 10, 5, 2079, false}, {0, 10, 0, 2080, false},   {-4, 10, 0, 2080, false},
        {100, 0, 0, 2080, false},  {100, -1, 0, 2080, false}, {0x40000000, 0x40000000, 0, 2080, false},
    };
    for (const Case& c : cases) {
        Bytes s = start_section(c.w, c.h, 0, 0, c.reflection_top);
        EXPECT_EQ(set_sky_picture(s.data(), pixels.data(), c.bytes), c.ok) << c.w << "x" << c.h;
        if (!c.ok) {
            EXPECT_EQ(sky_picture.pixels, nullptr);
        }
    }
}

// Heading -10 on a picture of period 1800: column 1750, scroll 1450; the
// rows wrap: 89 words from column 1450 (the last two bytes from the next
// picture row), then 61 words from column 0.
TEST_F(SkyTest, BandRowsWrapAtThePictureEnd) {
    load(1800, 400);
    look(-10.0f, 0.0f);
    background();
    EXPECT_EQ(sky_picture.scroll_x, 1450);
    EXPECT_EQ(sky_picture.scroll_y, 20);
    EXPECT_EQ(sky_picture.pitch_rows, 0);
    for (int y = 0; y < VIEW_HEIGHT; y++) {
        int r = 20 + y;
        for (int x = 0; x < VIEW_WIDTH; x++)
            ASSERT_EQ(pixel(x, y), x < 356 ? at(r, 1450 + x) : at(r, x - 356)) << x << "," << y;
    }
    EXPECT_EQ(pixel(354, 0), at(21, 0));
}

// Both ends of the period: a scroll left of column 0 comes back from the
// right end, and a level offset below -W still lands inside the picture.
TEST_F(SkyTest, ScrollWrapsAtBothEdges) {
    struct Case {
        float heading;
        int x_offset, w, scroll_x;
        bool wraps;
    } cases[] = {
        {0.0f, 0, 1800, 1500, true},      // 0 - 300 + 1800
        {100.0f, 0, 1800, 200, false},    // 500 - 300
        {0.0f, -1799, 1800, 1501, true},  // the column is 1, not -1799
        {350.0f, 0, 1800, 1450, true},
        {0.0f, 0, 200, 100, true},        // a picture narrower than half the view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.heading) + " offset " + std::to_string(c.x_offset) + " width " +
                     std::to_string(c.w));
        load(c.w, 400, c.x_offset);
        look(c.heading, 0.0f);
        memset(ViewBuffer, BG, VIEW_BYTES);
        background();
        EXPECT_EQ(sky_picture.scroll_x, c.scroll_x);
        int row = c.w + 4;
        int to_end = row - c.scroll_x;
        int first = c.wraps ? (to_end + 3) / 4 * 4 : VIEW_WIDTH;
        for (int x = 0; x < VIEW_WIDTH; x++) {
            uint8_t want = x < first ? at(20, c.scroll_x + x) : at(20, x - first);
            ASSERT_EQ(pixel(x, 0), want) << x;
        }
        for (int i = 0; i < VIEW_BYTES; i++)
            ASSERT_NE(ViewBuffer[i], BEYOND) << i;
    }
}

// Looking up or down: the rows above the picture take the top colour, the
// rows below it the bottom colour.
TEST_F(SkyTest, RowsOutsideThePictureAreFilled) {
    struct Case {
        float pitch_sin;
        int scroll_y, top_rows, picture_rows;
    } cases[] = {
        {0.0f, 20, 0, 360},   {-0.25f, -80, 80, 280}, {0.5f, 220, 0, 180},
        {-1.0f, -380, 360, 0}, {1.0f, 420, 0, 0},     {-10.0f, -3980, 360, 0},
    };
    load(1800, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch_sin);
        look(100.0f, c.pitch_sin);
        background();
        EXPECT_EQ(sky_picture.scroll_y, c.scroll_y);
        for (int y = 0; y < VIEW_HEIGHT; y++) {
            uint8_t want = y < c.top_rows ? TOP
                         : y < c.top_rows + c.picture_rows ? at(c.scroll_y + y, 200)
                                                           : BOTTOM;
            ASSERT_EQ(pixel(0, y), want) << y;
            ASSERT_EQ(pixel(599, y), pixel(0, y) == TOP || pixel(0, y) == BOTTOM ? pixel(0, y) : at(c.scroll_y + y, 799))
                << y;
        }
    }
}

// The word copy past the last picture row's end stays inside the picture.
TEST_F(SkyTest, TheLastRowReadsStayInThePicture) {
    load(1800, 400);
    look(-10.0f, 0.5f);  // rows 220 .. 399, then the bottom colour
    background();
    EXPECT_EQ(pixel(353, 179), at(399, 1803));
    EXPECT_EQ(pixel(354, 179), at(399, 0));
    EXPECT_EQ(pixel(355, 179), at(399, 1));
    EXPECT_EQ(pixel(354, 178), at(399, 0));  // the row before runs into the last row
    for (int i = 0; i < VIEW_BYTES; i++)
        ASSERT_NE(ViewBuffer[i], BEYOND) << i;
}

TEST_F(SkyTest, ModesAndInsets) {
    load(1800, 400);
    look(100.0f, 0.0f);
    ViewOrigin scope = {108, 80};
    struct Case {
        int mode;
        ViewOrigin* origin;
        int w, h;
    } cases[] = {
        {1, nullptr, 600, 360}, {1, &scope, 384, 280}, {-1, nullptr, 600, 360},
        {2, nullptr, 600, 360}, {0, &scope, 384, 280},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " " + std::to_string(c.w));
        memset(ViewBuffer, BG, VIEW_BYTES);
        background_mode = c.mode;
        sky_picture.scroll_x = sky_picture.scroll_y = -1;
        background(c.origin, c.w, c.h);
        // The scroll is always updated, by the rectangle's size.
        EXPECT_EQ(sky_picture.scroll_x, 500 - c.w / 2);
        EXPECT_EQ(sky_picture.scroll_y, 200 - c.h / 2);
        int ox = c.origin ? c.origin->x : 0, oy = c.origin ? c.origin->y : 0;
        for (int y = 0; y < VIEW_HEIGHT; y++)
            for (int x = 0; x < VIEW_WIDTH; x += 7) {
                bool inside = x >= ox && x < ox + c.w && y >= oy && y < oy + c.h;
                uint8_t want = BG;
                if (inside && c.mode == 1)
                    want = 16;
                if (inside && c.mode == 0)
                    want = at(sky_picture.scroll_y + y - oy, sky_picture.scroll_x + x - ox);
                ASSERT_EQ(pixel(x, y), want) << x << "," << y;
            }
    }
}

struct SkyTriangleCase {
    const char* what;
    float xa, ya, xb, yb, xc, yc;
    int first_row;
    std::vector<std::pair<int, int>> rows;  // columns left .. right - 1, sampled rows
};

// A flat-top triangle restarts the short edge at B on its first row; a
// flat-bottom one has no lower half. Neither divides by an empty half.
const SkyTriangleCase sky_triangles[] = {
    {"flat top", 100, 0, 200, 0.5f, 150, 40, 0, {{100, 200}, {101, 198}, {148, 151}}},
    {"flat bottom", 150, 0, 100, 40, 200, 40.5f, 0, {{150, 150}, {148, 151}, {101, 198}}},
};

std::vector<int> rows_to_check(const SkyTriangleCase& c) {
    return {c.first_row, c.first_row + 1, c.first_row + 39};
}

TEST_F(SkyTest, SkyTrianglesShowThePictureUpsideDown) {
    load(1800, 400);
    for (const SkyTriangleCase& c : sky_triangles) {
        SCOPED_TRACE(c.what);
        memset(ViewBuffer, BG, VIEW_BYTES);
        sky_picture.scroll_x = 10;
        sky_picture.pitch_rows = 0;
        ScreenVertex a = vertex(c.xa, c.ya), b = vertex(c.xb, c.yb), cc = vertex(c.xc, c.yc);
        draw_sky_triangle(0, &a, &b, &cc);
        std::vector<int> ys = rows_to_check(c);
        for (size_t i = 0; i < ys.size(); i++) {
            int y = ys[i];
            auto [left, right] = c.rows[i];
            std::vector<int> cols = drawn_columns(y);
            ASSERT_EQ(int(cols.size()), right - left) << y;
            // View row 0 shows picture row 360 and each row below the one above.
            for (int x = left; x < right; x++)
                ASSERT_EQ(pixel(x, y), at(360 - y, 10 + x)) << x << "," << y;
        }
        for (int y = 40; y < VIEW_HEIGHT; y++)
            ASSERT_TRUE(drawn_columns(y).empty()) << y;
    }
}

// Picture rows from H - 1 on show the bottom colour, rows above 0 the top
// colour; with a reflection its picture and colours are used.
TEST_F(SkyTest, SkyTriangleRowsOutsideThePicture) {
    struct Case {
        int k, pitch_rows;
        bool reflection;
        int first_row;  // the picture row of view row 0
    } cases[] = {{5, 0, false, 400}, {-10, 300, false, -20}, {0, -38, false, 398}, {0, 0, true, 360},
                 {5, 0, true, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.k) + " " + std::to_string(c.pitch_rows) + (c.reflection ? " reflection" : ""));
        load(1800, 400, 0, 200, c.reflection);
        memset(ViewBuffer, BG, VIEW_BYTES);
        sky_picture.scroll_x = 0;
        sky_picture.pitch_rows = c.pitch_rows;
        ScreenVertex a = vertex(0, 0), b = vertex(599.5f, 0.2f), cc = vertex(0, 40);
        draw_sky_triangle(c.k, &a, &b, &cc);
        for (int y = 0; y < 40; y++) {
            int r = c.first_row - y;
            uint8_t want = r >= 399 ? (c.reflection ? REFL_BOTTOM : BOTTOM)
                         : r < 0    ? (c.reflection ? REFL_TOP : TOP)
                                    : uint8_t(at(r + (c.reflection ? 400 : 0), 0));
            ASSERT_EQ(pixel(0, y), want) << y;
        }
    }
}

// A row running past the picture row's end goes on into the next row.
TEST_F(SkyTest, SkyTriangleRowsDoNotWrapAcross) {
    load(1800, 400);
    sky_picture.scroll_x = 1700;
    sky_picture.pitch_rows = 0;
    ScreenVertex a = vertex(100, 0), b = vertex(300, 0.5f), cc = vertex(200, 20);
    draw_sky_triangle(0, &a, &b, &cc);
    for (int x = 100; x < 300; x++)
        ASSERT_EQ(pixel(x, 0), at(360, 1700 + x)) << x;
    EXPECT_EQ(pixel(250, 0), at(361, 146));
}

class WobbleTest : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        saved_frame_ = game_state.frame_count;
    }
    static void fill() {
        for (int y = 0; y < VIEW_HEIGHT; y++)
            for (int x = 0; x < VIEW_WIDTH; x++)
                pixel(x, y) = original(x, y);
    }
    void TearDown() override {
        game_state.frame_count = saved_frame_;
        RasterTest::TearDown();
    }
    static uint8_t original(int x, int y) { return uint8_t(x * 5 + y); }
    int32_t saved_frame_ = 0;
};

// Each row moves by its table entry; the entry runs on one a row and one a
// main-loop pass; sources beyond the view's sides read its edge columns.
TEST_F(WobbleTest, RowsShiftByTheTable) {
    struct Case {
        int frame_count;
        int index;  // of the first row
        int shift;
    } cases[] = {{-200, 0, 0}, {-188 + 1024 * 3, 12, 1}, {43 - 200 - 1024, 43, -3}, {1012 - 200, 1012, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        fill();
        // Rows 200 .. 209, columns 0 .. 598 (the right edge is not covered).
        game_state.frame_count = c.frame_count;
        ScreenVertex a = vertex(0, 200), b = vertex(599.9f, 200.5f), cc = vertex(0, 210);
        draw_wobble_triangle(&a, &b, &cc);
        int s = wobble_table[c.index];
        ASSERT_EQ(s, c.shift);
        for (int x = 0; x < VIEW_WIDTH; x++) {
            int src = x + s < 0 ? 0 : x + s > 599 ? 599 : x + s;
            ASSERT_EQ(pixel(x, 200), x < 599 ? original(src, 200) : original(x, 200)) << x;
        }
        int s1 = wobble_table[c.index + 1];
        EXPECT_EQ(pixel(100, 201), original(100 + s1, 201));
        for (int x = 0; x < VIEW_WIDTH; x++)
            ASSERT_EQ(pixel(x, 199), original(x, 199));
    }
}

}  // namespace
}  // namespace raster_test

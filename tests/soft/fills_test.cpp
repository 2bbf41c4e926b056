// Flat and remap triangles and the line routines, pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "soft/fills.h"
#include "tests/soft/raster_fixture.h"

namespace raster_test {
namespace {

using Span = std::pair<int, int>;  // first and last column of a row

// Adds a comparison by rows to the raster fixture, so a triangle can be written down as the first
// and last column of each row it covers.
class FillTest : public RasterTest {
protected:
    // Rows y0.. as (first, last) column pairs; every other row untouched.
    void expect_rows(int y0, const std::vector<Span>& rows) {
        // Walks the whole view and not just the listed rows, so a pixel drawn above or below the
        // shape fails too.
        for (int y = 0; y < VIEW_HEIGHT; y++) {
            SCOPED_TRACE("row " + std::to_string(y));
            std::vector<int> cols = drawn_columns(y);
            int i = y - y0;
            if (i < 0 || i >= int(rows.size())) {
                EXPECT_TRUE(cols.empty());
                continue;
            }
            std::vector<int> want;
            // Both ends are included. A pair whose last column is below its first gives an empty
            // row, which the remap test relies on.
            for (int x = rows[size_t(i)].first; x <= rows[size_t(i)].second; x++)
                want.push_back(x);
            EXPECT_EQ(cols, want);
        }
    }
};

struct TriangleCase {
    const char* what;
    float xa, ya, xb, yb, xc, yc;
    int first_row;
    std::vector<Span> rows;  // of the flat fill; the remap ends one column sooner
};

const TriangleCase triangles[] = {
    // Upper half empty (yA' = yB'); three rows.
    {"flat top", 10.7f, 5.2f, 20.0f, 5.9f, 15.0f, 8.0f, 5, {{10, 20}, {12, 18}, {13, 17}}},
    // The long edge is left in the upper half (its step is the smaller);
    // the lower half compares the edges row by row.
    {"both halves", 10.0f, 10.0f, 30.0f, 20.0f, 20.0f, 30.0f, 10,
     {{10, 10}, {11, 12}, {11, 14}, {12, 16}, {12, 18}, {13, 20}, {13, 22}, {14, 24}, {14, 26}, {15, 28},
      {15, 30}, {16, 29}, {16, 28}, {17, 27}, {17, 26}, {18, 25}, {18, 24}, {19, 23}, {19, 22}, {20, 21}}},
    {"rows rounded down", 3.9f, 7.99f, 3.0f, 9.5f, 8.2f, 10.0f, 7, {{3, 3}, {3, 5}, {3, 6}}},
};

TEST_F(FillTest, FlatTriangles) {
    for (const TriangleCase& c : triangles) {
        SCOPED_TRACE(c.what);
        memset(ViewBuffer, BG, VIEW_BYTES);
        ScreenVertex a = vertex(c.xa, c.ya), b = vertex(c.xb, c.yb), cc = vertex(c.xc, c.yc);
        fill_flat_triangle(7, &a, &b, &cc);
        expect_rows(c.first_row, c.rows);
        // The rows only tell which pixels changed, so the colour is checked separately.
        for (int y = 0; y < VIEW_HEIGHT; y++)
            for (int x : drawn_columns(y))
                ASSERT_EQ(pixel(x, y), 7);
    }
}

TEST_F(FillTest, RemapTrianglesStopOneColumnShort) {
    uint8_t table[256];
    // The background maps to 3 and everything else to 200, so a pixel remapped twice would go on
    // from 3 to 200 and fail the check below.
    for (int i = 0; i < 256; i++)
        table[i] = uint8_t(i == BG ? 3 : 200);
    for (const TriangleCase& c : triangles) {
        SCOPED_TRACE(c.what);
        memset(ViewBuffer, BG, VIEW_BYTES);
        ScreenVertex a = vertex(c.xa, c.ya), b = vertex(c.xb, c.yb), cc = vertex(c.xc, c.yc);
        fill_remap_triangle(table, &a, &b, &cc);
        // A row whose flat span is one pixel keeps nothing.
        std::vector<Span> rows;
        // Shortening a one-pixel pair such as 3 to 3 gives 3 to 2, which expect_rows reads as an
        // empty row.
        for (Span s : c.rows)
            rows.push_back({s.first, s.second - 1});
        expect_rows(c.first_row, rows);
        for (int y = 0; y < VIEW_HEIGHT; y++)
            for (int x : drawn_columns(y))
                ASSERT_EQ(pixel(x, y), 3);
    }
}

TEST_F(FillTest, TrianglesWithoutRowsDrawNothing) {
    // All three heights round down to 20, so the first row and the end row coincide and no row
    // lies between them.
    ScreenVertex a = vertex(10, 20.1f), b = vertex(50, 20.5f), c = vertex(30, 20.9f);
    fill_flat_triangle(7, &a, &b, &c);
    uint8_t table[256] = {};
    fill_remap_triangle(table, &a, &b, &c);
    EXPECT_EQ(drawn_pixels(), 0);
}

TEST_F(FillTest, GuardedTrianglesAcceptOnlyTheView) {
    // One corner outside the view refuses the whole triangle; it is not clipped. The limits are
    // tested before rounding: x of 599.9 and y of 359.9 pass, 600 and 360 do not, and neither does
    // -0.5.
    struct Case {
        float x[3], y[3];
        bool drawn;
    } cases[] = {
        {{20, 10, 30}, {30, 10, 20}, true},  // any order
        {{20, 10, 600}, {30, 10, 20}, false},
        {{20, -0.5f, 30}, {30, 10, 20}, false},
        {{20, 10, 30}, {360, 10, 20}, false},
        {{599.9f, 10, 30}, {359.9f, 10, 20}, true},
    };
    for (const Case& c : cases) {
        memset(ViewBuffer, BG, VIEW_BYTES);
        ScreenVertex v[3];
        for (int i = 0; i < 3; i++)
            v[i] = vertex(c.x[i], c.y[i]);
        fill_flat_triangle_guarded(9, &v[0], &v[1], &v[2]);
        EXPECT_EQ(drawn_pixels() > 0, c.drawn) << c.x[2] << "," << c.y[0];
    }
    // The same pixels as the sorted call.
    memset(ViewBuffer, BG, VIEW_BYTES);
    ScreenVertex a = vertex(20, 30), b = vertex(10, 10), c = vertex(30, 20);
    fill_flat_triangle_guarded(9, &a, &b, &c);
    // Copies the full pitch of every row, so a write beyond the visible columns would count as a
    // difference too.
    std::vector<uint8_t> guarded(ViewBuffer, ViewBuffer + VIEW_BYTES);
    memset(ViewBuffer, BG, VIEW_BYTES);
    // The heights are 30, 10 and 20, so from top to bottom the corners are b, c, a.
    fill_flat_triangle(9, &b, &c, &a);
    EXPECT_TRUE(std::equal(guarded.begin(), guarded.end(), ViewBuffer));
}

struct LineCase {
    const char* what;
    int x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;  // (x, y)
};

// Turns a list of columns per row into pixels. The step is 1 for a line going down and -1 for one
// that rises from y0.
std::vector<std::pair<int, int>> row_runs(std::vector<std::vector<int>> rows, int y0, int step) {
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < rows.size(); i++)
        for (int x : rows[i])
            out.push_back({x, y0 + int(i) * step});
    return out;
}

// Run ends are multiples of a 16.16 length, rounded down. For 10 columns on 3 rows that length is
// just under 3.33, with ends at 3, 6 and 9. For 11 columns it is just under 3.67, with ends at 3,
// 7 and 10, so the middle run has four pixels. Ten rows on 2 columns divide evenly into 5 and 5,
// and the last pixel is reached.
const LineCase lines[] = {
    // Runs of 3 on three rows; the fraction never carries, so column 9
    // stays unwritten.
    {"mostly across", 0, 0, 9, 2, row_runs({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}, 0, 1)},
    {"ends swapped", 9, 2, 0, 0, row_runs({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}, 0, 1)},
    {"rising", 0, 2, 9, 0, row_runs({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}, 2, -1)},
    // 11 x 65536 / 3: the second run carries one pixel more.
    {"carry", 0, 0, 10, 2, row_runs({{0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9}}, 0, 1)},
    {"mostly down", 5, 0, 6, 9,
     {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {6, 5}, {6, 6}, {6, 7}, {6, 8}, {6, 9}}},
    {"point", 3, 3, 3, 3, {{3, 3}}},
};

TEST_F(FillTest, LinesAreRunsAlongTheMajorAxis) {
    // Two tables, of which the lines use the second. A result of 1 would mean the wrong table was
    // read, and 5 that a pixel was remapped twice.
    uint8_t tables[2 * 256];
    for (int i = 0; i < 256; i++) {
        tables[i] = 1;
        tables[256 + i] = uint8_t(i == BG ? 4 : 5);
    }
    // The globals are pointed at a local array, so the old values must be put back before the test
    // returns.
    uint8_t* saved_tables = level_colour_tables;
    int32_t saved_count = level_colour_table_count;
    level_colour_tables = tables;
    level_colour_table_count = 2;
    for (const LineCase& c : lines) {
        for (int remap : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (remap ? " remap" : " flat"));
            memset(ViewBuffer, BG, VIEW_BYTES);
            // Moves the line away from the view's corner, so stray pixels on any side would land
            // in the view and be counted.
            int x0 = c.x0 + 100, x1 = c.x1 + 100, y0 = c.y0 + 50, y1 = c.y1 + 50;
            if (remap)
                draw_remap_line(1, x0, y0, x1, y1);
            else
                draw_flat_line(12, x0, y0, x1, y1);
            for (auto [x, y] : c.pixels)
                EXPECT_EQ(pixel(x + 100, y + 50), remap ? 4 : 12) << x << "," << y;
            // Together with the check of each listed pixel, the count proves that nothing else was
            // drawn.
            EXPECT_EQ(drawn_pixels(), int(c.pixels.size()));
        }
    }
    // A table beyond the current block draws nothing.
    memset(ViewBuffer, BG, VIEW_BYTES);
    // The block holds tables 0 and 1, so 2 is the first index that must be turned away.
    draw_remap_line(2, 10, 10, 50, 20);
    EXPECT_EQ(drawn_pixels(), 0);
    level_colour_tables = saved_tables;
    level_colour_table_count = saved_count;
}

}  // namespace
}  // namespace raster_test

// The span routines pixel by pixel, over coded textures whose texels tell
// where they lie, in both span sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "soft/raster.h"
#include "tests/soft/raster_fixture.h"

namespace raster_test {
namespace {

// One set of one path; every test runs through each set of every path the
// machine runs.
struct SetId {
    SpanPath path;
    bool pentium;
};
std::vector<SetId> every_set() {
    std::vector<SetId> sets;
    for (int p = 0; p < SPAN_PATHS; p++)
        if (span_path_runs(SpanPath(p)))
            for (bool pentium : {false, true})
                sets.push_back({SpanPath(p), pentium});
    return sets;
}
std::string set_name(SetId s) {
    return std::string(span_path_names[s.path]) + (s.pentium ? " pentium" : " family6");
}
SpanRoutine kind_of(SetId s, int kind) {
    return span_set(s.path, s.pentium ? 0 : 1)[kind];
}

class SpanTest : public RasterTest {
protected:
    // A row span at (x, y) of count + 1 pixels; 1/z = w and u, v constant
    // per pixel steps du, dv (u/z, v/z with w = 1 at both ends).
    void set_row(const TestMaterial& t, int x, int y, int count, float u, float v, float du, float dv) {
        SpanParams& p = span_params;
        p = SpanParams{};
        p.dest = &pixel(x, y);
        p.left_x = x;
        p.count = count;
        p.w_left = p.w_right = 1.0f;
        p.u_left = u;
        p.v_left = v;
        // The exact-ends group spreads the difference over count + 2 steps.
        p.u_right = u + du * float(count + 2);
        p.v_right = v + dv * float(count + 2);
        p.du_dx = du;
        p.dv_dx = dv;
        p.du_dx32 = du * 32.0f;
        p.dv_dx32 = dv * 32.0f;
        set_texels(t);
    }
    void set_texels(const TestMaterial& t) {
        SpanParams& p = span_params;
        p.texels = t.texels;
        p.log2_width = t.m.log2_width;
        p.width = t.m.width;
        p.u_mask = t.m.u_mask;
        p.v_mask = t.m.v_mask;
        p.texel_limit = uint32_t(t.m.width * t.m.height);
    }
    // One filler row (rows = 2: one row drawn) from long_x to short_x with
    // per-pixel steps du, dv (16.16 values) from texel (u, v).
    void set_fill(const TestMaterial& t, float long_x, float short_x, int y, float u, float v, float du, float dv) {
        AffineFill& f = affine_fill;
        f = AffineFill{};
        uint32_t w = uint32_t(t.m.width);
        int32_t uf = fixed_16(u), vf = fixed_16(v), duf = fixed_16(du), dvf = fixed_16(dv);
        f.texel_row = uint32_t(vf >> 16) * w + uint32_t(uf >> 16);
        f.u_frac = uint32_t(uf) << 16;
        f.v_frac = uint32_t(vf) << 16;
        f.step = uint32_t(dvf >> 16) * w + uint32_t(duf >> 16);
        f.step_carry = f.step + w;
        f.du_frac = uint32_t(duf) << 16;
        f.dv_frac = uint32_t(dvf) << 16;
        f.long_x = fixed_16(long_x);
        f.short_x = fixed_16(short_x);
        f.rows = 2;
        f.row_ptr = &pixel(0, y);
        f.texels = t.texels;
        f.wrap_mask = uint32_t(t.m.u_mask | t.m.v_mask);
        f.texel_limit = uint32_t(t.m.width * t.m.height);
    }
    // Sets up kind's group for a span from column x of count + 1 pixels.
    void set_any(int kind, const TestMaterial& t, int x, int y, int count, float u, float v, float du, float dv) {
        if (kind < SPAN_GROUP_AFFINE)
            set_row(t, x, y, count, u, v, du, dv);
        else
            set_fill(t, float(x), float(x + count), y, u, v, du, dv);
    }
    std::vector<int> row_values(int y, int x, int n) {
        std::vector<int> out;
        for (int i = 0; i < n; i++)
            out.push_back(pixel(x + i, y));
        return out;
    }
};

// Each group samples one position a pixel and repeats the last: a span of
// count + 1 pixels shows count positions.
TEST_F(SpanTest, EveryKindWalksTheTexelsAndRepeatsTheLast) {
    TestMaterial t(4, 16, 0, [](int u, int v) { return coded(u, v, 16); });
    for (SetId s : every_set()) {
        for (int kind = 0; kind < SPAN_KINDS; kind++) {
            SCOPED_TRACE(set_name(s) + " kind " + std::to_string(kind));
            memset(ViewBuffer, BG, VIEW_BYTES);
            // u from 2.5 by 1 a pixel, v 3.5 fixed: texels (2..9, 3).
            set_any(kind, t, 33, 10, 8, 2.5f, 3.5f, 1.0f, 0.0f);
            kind_of(s, kind)();
            std::vector<int> want = {50, 51, 52, 53, 54, 55, 56, 57, 57};
            EXPECT_EQ(row_values(10, 33, 9), want);
            EXPECT_EQ(drawn_pixels(), 9);
        }
    }
}

TEST_F(SpanTest, OnePixelSpansTakeTheStartTexel) {
    TestMaterial t(4, 16, 0, [](int u, int v) { return coded(u, v, 16); });
    for (SetId s : every_set()) {
        for (int kind = 0; kind < SPAN_KINDS; kind++) {
            // A count of 0 everywhere; a negative count (the thin rows just
            // above a bottom vertex) in the row groups.
            for (int count : {0, -1, -5}) {
                if (count < 0 && kind >= SPAN_GROUP_AFFINE)
                    continue;
                SCOPED_TRACE(set_name(s) + " kind " + std::to_string(kind) + " count " +
                             std::to_string(count));
                memset(ViewBuffer, BG, VIEW_BYTES);
                set_any(kind, t, 100, 20, count, 5.5f, 7.5f, 1.0f, 1.0f);
                if (kind >= SPAN_GROUP_AFFINE)
                    affine_fill.short_x = affine_fill.long_x;
                kind_of(s, kind)();
                EXPECT_EQ(pixel(100, 20), coded(5, 7, 16));
                EXPECT_EQ(drawn_pixels(), 1);
            }
        }
    }
}

// Perspective spans are cut at view columns that are multiples of 32; a
// final segment without steps shows the position reached instead of
// repeating the one before.
TEST_F(SpanTest, PerspectiveSegmentsEndAtColumnsOf32) {
    TestMaterial t(6, 1, 0, [](int u, int) { return uint8_t(u); });
    struct Case {
        int left_x, count, last;
    } cases[] = {
        {30, 40, 39},  // 2 + 32 + 6 steps
        {32, 40, 39},  // 32 + 8
        {30, 34, 34},  // 2 + 32 + none
        {32, 32, 32},  // 32 + none
        {32, 34, 33},  // 32 + 2
        {5, 20, 19},   // shorter than the way to column 32
        {1, 31, 31},   // reaches column 32 exactly
    };
    for (SetId s : every_set()) {
        for (int kind : {0, 2}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(set_name(s) + " kind " + std::to_string(kind) + " at " +
                             std::to_string(c.left_x) + " count " + std::to_string(c.count));
                memset(ViewBuffer, BG, VIEW_BYTES);
                set_row(t, c.left_x, 40, c.count, 0.5f, 0.0f, 1.0f, 0.0f);
                kind_of(s, kind)();
                for (int i = 0; i < c.count; i++)
                    ASSERT_EQ(pixel(c.left_x + i, 40), i) << i;
                EXPECT_EQ(pixel(c.left_x + c.count, 40), c.last);
                EXPECT_EQ(drawn_pixels(), c.count + 1);
            }
        }
    }
}

// Exact at the 32-column corrections, linear between them.
TEST_F(SpanTest, PerspectiveSpansAreExactAtTheCorrections) {
    TestMaterial t(6, 1, 0, [](int u, int) { return uint8_t(u); });
    for (SetId s : every_set()) {
        SCOPED_TRACE(set_name(s));
        memset(ViewBuffer, BG, VIEW_BYTES);
        set_row(t, 0, 50, 96, 0.25f, 0.0f, 1.0f, 0.0f);
        span_params.dw_dx = 1.0f / 64;
        span_params.dw_dx32 = 0.5f;
        kind_of(s, 0)();
        // u = (0.25 + i) / (1 + i / 64) at the corrections.
        EXPECT_EQ(pixel(0, 50), 0);
        EXPECT_EQ(pixel(32, 50), 21);  // 21.5
        EXPECT_EQ(pixel(64, 50), 32);  // 32.125
        EXPECT_EQ(pixel(96, 50), 38);  // 38.5, the position reached
        // Halfway the linear value (10.875), not the perspective one (13).
        EXPECT_EQ(pixel(16, 50), 10);
        for (int x = 1; x <= 96; x++)
            ASSERT_LE(pixel(x - 1, 50), pixel(x, 50)) << x;
    }
}

// Rows of constant depth divide the end difference by count + 2.
TEST_F(SpanTest, ExactEndSpansDivideByCountPlusTwo) {
    TestMaterial t(6, 1, 0, [](int u, int) { return uint8_t(u); });
    for (SetId s : every_set()) {
        SCOPED_TRACE(set_name(s));
        memset(ViewBuffer, BG, VIEW_BYTES);
        set_row(t, 10, 60, 10, 0.0f, 0.0f, 1.0f, 0.0f);
        span_params.u_right = 36.0f;  // 36 / 12 = 3 a pixel
        kind_of(s, 4)();
        std::vector<int> want = {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 27};
        EXPECT_EQ(row_values(60, 10, 11), want);
    }
}

// In the Pentium set each u step also adds the texel fetched last below the
// u fraction: 258 texels of 255 carry into the fraction.
TEST_F(SpanTest, PentiumSetCarriesFetchedTexelsIntoU) {
    TestMaterial t(6, 1, 0, [](int u, int) { return uint8_t(u == 2 ? 255 : u == 3 ? 7 : 1); });
    const float u0 = 2.0f + 65535.0f / 65536.0f;  // the fraction one short of the next texel
    for (int kind : {0, 4, 8}) {
        for (SetId s : every_set()) {
            SCOPED_TRACE(set_name(s) + " kind " + std::to_string(kind));
            memset(ViewBuffer, BG, VIEW_BYTES);
            set_any(kind, t, 0, 70, 299, u0, 0.0f, 0.0f, 0.0f);
            kind_of(s, kind)();
            int first_moved = s.pentium ? 259 : 300;
            for (int x = 0; x < 300; x++)
                ASSERT_EQ(pixel(x, 70), x < first_moved ? 255 : 7) << x;
        }
    }
}

TEST_F(SpanTest, KeyKindsLeaveTheViewWhereTexelsAreZero) {
    TestMaterial t(6, 64, MATERIAL_MASKED, [](int, int) { return uint8_t(0); });
    for (SetId s : every_set()) {
        for (int kind : {1, 3, 5, 7, 9, 11}) {
            SCOPED_TRACE(set_name(s) + " kind " + std::to_string(kind));
            set_any(kind, t, 20, 80, 200, 3.5f, 2.5f, 0.2f, 0.1f);
            kind_of(s, kind)();
            EXPECT_EQ(drawn_pixels(), 0);
        }
    }
}

// The wrap kinds mask the whole offset: leaving a row at its right end
// enters the next row, and the last row wraps to the first.
TEST_F(SpanTest, WrapKindsWrapTheWholeOffset) {
    TestMaterial t(6, 4, MATERIAL_WRAP, [](int u, int v) { return coded(u, v, 64); });
    struct Case {
        float v;
        std::vector<int> want;
    } cases[] = {
        {0.5f, {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 70}},
        {3.5f, {252, 253, 254, 255, 0, 1, 2, 3, 4, 5, 6, 6}},
    };
    for (SetId s : every_set()) {
        for (int kind : {2, 6, 10}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(set_name(s) + " kind " + std::to_string(kind) + " v " +
                             std::to_string(c.v));
                memset(ViewBuffer, BG, VIEW_BYTES);
                set_any(kind, t, 300, 90, 11, 60.5f, c.v, 1.0f, 0.0f);
                kind_of(s, kind)();
                EXPECT_EQ(row_values(90, 300, 12), c.want);
            }
        }
    }
}

// Without the wrap bit a stray coordinate still reads inside the texels.
TEST_F(SpanTest, ReadsWithoutWrapStayInTheTexels) {
    TestMaterial t(4, 4, 0, [](int u, int v) { return uint8_t(1 + coded(u, v, 16)); });
    for (SetId s : every_set()) {
        for (int kind : {0, 4, 8}) {
            SCOPED_TRACE(set_name(s) + " kind " + std::to_string(kind));
            memset(ViewBuffer, BG, VIEW_BYTES);
            set_any(kind, t, 0, 100, 40, -20.5f, 30.5f, 3.0f, -2.0f);
            kind_of(s, kind)();
            for (int x = 0; x <= 40; x++)
                ASSERT_TRUE(pixel(x, 100) >= 1 && pixel(x, 100) <= 64) << x;
        }
    }
}

// The fillers walk from the long edge toward the short edge, either way,
// and step the long edge's texel a row at a time with the v carry.
TEST_F(SpanTest, FillersWalkAwayFromTheLongEdge) {
    TestMaterial t(4, 16, 0, [](int u, int v) { return coded(u, v, 16); });
    for (SetId s : every_set()) {
        SCOPED_TRACE(set_name(s));
        memset(ViewBuffer, BG, VIEW_BYTES);
        // Long edge right of the short edge: the row runs leftward.
        set_fill(t, 9.5f, 5.0f, 110, 1.5f, 2.5f, 1.0f, 0.0f);
        kind_of(s, 8)();
        EXPECT_EQ(row_values(110, 5, 5), (std::vector<int>{36, 36, 35, 34, 33}));
        EXPECT_EQ(drawn_pixels(), 5);
    }
}

TEST_F(SpanTest, FillersDrawTheirRowsAndContinueTheLongEdge) {
    TestMaterial t(4, 16, 0, [](int u, int v) { return coded(u, v, 16); });
    for (SetId s : every_set()) {
        SCOPED_TRACE(set_name(s));
        memset(ViewBuffer, BG, VIEW_BYTES);
        set_fill(t, 10.0f, 12.0f, 120, 0.0f, 0.0f, 1.0f, 0.0f);
        AffineFill& f = affine_fill;
        // Half a texel row per view row down the long edge, which moves one
        // column right a row.
        f.row_step = 0;
        f.row_step_carry = 16;
        f.row_dv_frac = 0x80000000u;
        f.long_dx = 1 << 16;
        f.short_dx = 1 << 16;
        f.rows = 4;  // three rows
        kind_of(s, 8)();
        EXPECT_EQ(f.rows, 0);
        // The second half goes on from the fourth row.
        f.rows = 3;  // two rows
        kind_of(s, 8)();
        for (int r = 0; r < 5; r++) {
            SCOPED_TRACE(r);
            int v = r / 2;
            EXPECT_EQ(row_values(120 + r, 10 + r, 3), (std::vector<int>{16 * v, 16 * v + 1, 16 * v + 1}));
            EXPECT_EQ(drawn_columns(120 + r).size(), 3u);
        }
        EXPECT_TRUE(drawn_columns(125).empty());
        EXPECT_TRUE(drawn_columns(119).empty());
        // A half of no rows draws nothing.
        f.rows = 1;
        kind_of(s, 8)();
        EXPECT_TRUE(drawn_columns(125).empty());
    }
}

TEST(SpanSets, TheLastChoiceWinsWithinThePathSelected) {
    SpanPath before = selected_span_path();
    for (SetId s : every_set()) {
        SCOPED_TRACE(set_name(s));
        ASSERT_TRUE(select_span_path(s.path));
        select_span_set(s.pentium ? 0 : 1);
        EXPECT_EQ(memcmp(SpanTable, span_set(s.path, s.pentium ? 0 : 1), sizeof SpanTable), 0);
        EXPECT_EQ(selected_span_path(), s.path);
        for (int i = 0; i < SPAN_KINDS; i++)
            EXPECT_NE(span_set(s.path, 0)[i], span_set(s.path, 1)[i]) << i;
    }
    // The path keeps the set chosen before it.
    select_span_set(0);
    ASSERT_TRUE(select_span_path(SPAN_PATH_PLAIN));
    EXPECT_EQ(memcmp(SpanTable, span_set(SPAN_PATH_PLAIN, 0), sizeof SpanTable), 0);
    select_span_path(before);
}

// The path follows the processor's identification: an emulated processor
// (what ZEF_CPU_ID makes) runs only the plain path, the machine itself at
// least the vectors every x86-64 processor has.
TEST(SpanPaths, ChosenFromTheProcessorIdentification) {
    for (uint32_t word : {4u, 0x0605u, 0x0706u, 0x20705u}) {
        TestingCpu cpu = testing_cpu_for_word(word);
        testing_set_cpu(&cpu);
        EXPECT_EQ(span_path_of_processor(), SPAN_PATH_PLAIN) << std::hex << word;
        EXPECT_TRUE(span_path_runs(SPAN_PATH_PLAIN));
        EXPECT_FALSE(span_path_runs(SPAN_PATH_SSE2)) << std::hex << word;
        EXPECT_FALSE(select_span_path(SPAN_PATH_AVX2));
    }
    setenv("ZEF_CPU_ID", "0x0706", 1);
    testing_set_cpu(nullptr);
    EXPECT_EQ(span_path_of_processor(), SPAN_PATH_PLAIN);
    unsetenv("ZEF_CPU_ID");
    testing_set_cpu(nullptr);
#if defined(__x86_64__)
    EXPECT_GE(span_path_of_processor(), SPAN_PATH_SSE2);
#endif
    for (int p = SPAN_PATH_PLAIN; p <= span_path_of_processor(); p++)
        EXPECT_TRUE(span_path_runs(SpanPath(p))) << span_path_names[p];
}

TEST(RasterTables, ReciprocalsAndWobble) {
    init_raster_tables();
    EXPECT_EQ(recip_table[0], 1.0f);
    EXPECT_EQ(recip_table[1], 1.0f);
    EXPECT_EQ(recip_table[32], 0.03125f);
    EXPECT_EQ(recip_table[639], 1.0f / 639.0f);
    // The first 64 entries in runs.
    struct Run {
        int n, value;
    } runs[] = {{12, 0}, {16, 1}, {8, 0}, {3, -1}, {4, -2}, {13, -3}, {3, -2}, {3, -1}, {2, 0}};
    int j = 0;
    for (const Run& r : runs)
        for (int i = 0; i < r.n; i++, j++)
            ASSERT_EQ(wobble_table[j], r.value) << j;
    for (j = 256; j < WOBBLE_ENTRIES; j++)
        ASSERT_EQ(wobble_table[j], wobble_table[j - 256]) << j;
    for (j = 0; j < WOBBLE_ENTRIES; j++)
        ASSERT_TRUE(wobble_table[j] >= -3 && wobble_table[j] <= 3) << j;
}

}  // namespace
}  // namespace raster_test

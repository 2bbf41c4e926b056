// The textured triangle set-up: the choice between perspective and affine,
// the routine taken from SpanTable and the parameters handed to it (through
// a spy table), and whole triangles drawn into the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "main/app/deltaanim.h"
#include "main/app/winmain.h"
#include "soft/fills.h"
#include "soft/raster.h"
#include "tests/soft/raster_fixture.h"
#include "tools/zefdata/mti.h"

namespace raster_test {
namespace {

struct SpyCall {
    int kind;
    SpanParams span;
    AffineFill fill;
};
std::vector<SpyCall> spy_calls;

template <int KIND>
void spy() {
    spy_calls.push_back({KIND, span_params, affine_fill});
    // The fillers' own bookkeeping, so the second half sees the first's end.
    if (KIND >= SPAN_GROUP_AFFINE)
        affine_fill.rows = 0;
}

const SpanRoutine spy_table[SPAN_KINDS] = {spy<0>, spy<1>, spy<2>, spy<3>, spy<4>,  spy<5>,
                                           spy<6>, spy<7>, spy<8>, spy<9>, spy<10>, spy<11>};

class SetUpTest : public RasterTest {
protected:
    void SetUp() override {
        RasterTest::SetUp();
        spy_calls.clear();
    }
    void spy_on() { memcpy(SpanTable, spy_table, sizeof SpanTable); }

    void draw(const TestMaterial& t, ScreenVertex a, ScreenVertex b, ScreenVertex c, TexCoord ta = {0, 0},
              TexCoord tb = {0, 0}, TexCoord tc = {0, 0}) {
        draw_textured_triangle(&t.m, &a, &b, &c, &ta, &tb, &tc);
    }
    std::vector<int> kinds() const {
        std::vector<int> out;
        for (const SpyCall& c : spy_calls)
            out.push_back(c.kind);
        return out;
    }
};

TEST_F(SetUpTest, TrianglesWithoutRowsOrAreaDrawNothing) {
    TestMaterial t(4, 16, 0, [](int, int) { return uint8_t(1); });
    spy_on();
    // All three vertices on row 10.
    draw(t, vertex(10.0f, 10.2f), vertex(30.0f, 10.5f), vertex(20.0f, 10.9f));
    // Float area but none in whole pixels: the columns truncate to one.
    draw(t, vertex(10.1f, 10.0f), vertex(10.9f, 20.0f), vertex(10.5f, 30.0f));
    EXPECT_TRUE(spy_calls.empty());
}

// Which span group and variant the set-up takes.
TEST_F(SetUpTest, ChoosesPerspectiveOrAffine) {
    struct Case {
        const char* what;
        float za, zb, zc;
        int force;
        float zoom;
        int floor_mode;
        int flags;
        int kind;  // of every call
    } cases[] = {
        {"far and shallow", 2000, 2100, 2200, 0, 2.4f, 0, 0, 8},
        {"zoomed in", 2000, 2100, 2200, 0, 4.8f, 0, 0, 8},
        {"too deep for its distance", 2000, 2500, 3000, 0, 2.4f, 0, 0, 0},
        {"nearer than the material's depth", 900, 910, 920, 0, 2.4f, 0, 0, 0},
        {"ForcePCorrect", 2000, 2100, 2200, 1, 2.4f, 0, 0, 0},
        {"deeper than 64 times", 1, 1, 100, 0, 2.4f, 0, 0, 0},
        {"masked and wrapped", 2000, 2100, 2200, 0, 2.4f, 0, 3, 11},
        {"masked perspective", 2000, 2500, 3000, 0, 2.4f, 0, 1, 1},
        {"rows of constant depth", 2000, 2500, 3000, 0, 2.4f, 1, 2, 6},
        {"constant depth, forced", 2000, 2100, 2200, 1, 2.4f, 1, 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMaterial t(4, 16, c.flags, [](int, int) { return uint8_t(1); });
        t.m.persp_depth = 1000.0f;
        t.m.persp_ratio = 4.0f;
        config.ForcePCorrect = c.force;
        camera_.zoom = c.zoom;
        floor_span_mode = c.floor_mode;
        spy_on();
        spy_calls.clear();
        draw(t, vertex(100, 100, c.za), vertex(150, 120, c.zb), vertex(120, 140, c.zc));
        ASSERT_FALSE(spy_calls.empty());
        for (int k : kinds())
            EXPECT_EQ(k, c.kind);
        // The fillers take one call a half, the spans one a row.
        EXPECT_EQ(spy_calls.size(), c.kind >= SPAN_GROUP_AFFINE ? 2u : 40u);
    }
}

// Depths 1, 1 and 100: the near vertices are drawn at 100 / 64.
TEST_F(SetUpTest, VeryDeepTrianglesArePushedBack) {
    TestMaterial t(4, 16, 0, [](int, int) { return uint8_t(1); });
    spy_on();
    ScreenVertex a = vertex(100, 100, 1.0f), b = vertex(150, 120, 1.0f), c = vertex(120, 140, 100.0f);
    TexCoord tx = {0, 0};
    draw_textured_triangle(&t.m, &a, &b, &c, &tx, &tx, &tx);
    ASSERT_FALSE(spy_calls.empty());
    EXPECT_FLOAT_EQ(spy_calls[0].span.w_left, 1.0f / 1.5625f);
    EXPECT_EQ(a.z, 1.0f);  // the caller's vertices stay as they were
    EXPECT_EQ(b.z, 1.0f);
}

// The gradients are those of the triangle shrunk by |area| / (|area| + 2 dyAC);
// every row takes its edges' exact values.
TEST_F(SetUpTest, PerspectiveRowsAndGradients) {
    TestMaterial t(6, 64, 2, [](int, int) { return uint8_t(1); });
    config.ForcePCorrect = 1;
    spy_on();
    // B right of the long edge A-C; u runs with x, depth 2 everywhere.
    draw(t, vertex(100, 100, 2.0f), vertex(140, 140.5f, 2.0f), vertex(100, 140.5f, 2.0f), {0, 0}, {40, 40},
         {0, 40});
    ASSERT_EQ(spy_calls.size(), 40u);  // rows 100 .. 139; B starts no lower half
    float shrink = 1600.0f / 1680.0f;
    const SpanParams& p = spy_calls[0].span;
    EXPECT_NEAR(p.du_dx, 0.5f * shrink, 1e-6);
    EXPECT_NEAR(p.dv_dx, 0.0f, 1e-6);
    EXPECT_NEAR(p.dw_dx, 0.0f, 1e-6);
    EXPECT_NEAR(p.du_dx32, 32 * p.du_dx, 1e-5);
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.texels, t.texels);
    for (int i = 0; i < 40; i++) {
        SCOPED_TRACE(i);
        const SpanParams& r = spy_calls[size_t(i)].span;
        EXPECT_EQ(r.left_x, 100);
        EXPECT_EQ(r.count, i);
        EXPECT_EQ(r.dest, &pixel(100, 100 + i));
        EXPECT_FLOAT_EQ(r.w_left, 0.5f);
        EXPECT_NEAR(r.u_left, 0.0f, 1e-5);
        EXPECT_NEAR(r.u_right, float(i) * 0.5f, 1e-4);  // u / z at the right edge's exact x
        EXPECT_NEAR(r.v_left, float(i) * 0.5f, 1e-4);
    }
}

// A flat-top triangle has no upper half: the lower half compares xA, the
// long edge at row yB', with xB.
TEST_F(SetUpTest, FlatTopTrianglesDecideLeftAndRightOnce) {
    TestMaterial t(4, 16, 0, [](int, int) { return uint8_t(1); });
    config.ForcePCorrect = 1;
    struct Case {
        float xa, xb;
        int left_first;
    } cases[] = {{50, 80, 50}, {80, 50, 50}};
    for (const Case& c : cases) {
        spy_on();
        spy_calls.clear();
        draw(t, vertex(c.xa, 10.0f), vertex(c.xb, 10.5f), vertex(65, 20.0f));
        ASSERT_EQ(spy_calls.size(), 10u);
        EXPECT_EQ(spy_calls[0].span.left_x, c.left_first);
        EXPECT_EQ(spy_calls[0].span.count, 30);
        EXPECT_EQ(spy_calls[9].span.left_x, 63);
        EXPECT_EQ(spy_calls[9].span.count, 3);
    }
}

// The affine set-up's fixed-point start, steps and edges.
TEST_F(SetUpTest, AffineParameters) {
    TestMaterial t(5, 32, 0, [](int, int) { return uint8_t(1); });
    t.m.persp_depth = 10.0f;
    spy_on();
    // |area| = 20 x 20 = 400, dyAC = 20: D = 440.
    draw(t, vertex(10.0f, 10.0f, 50), vertex(30.0f, 20.0f, 50), vertex(10.0f, 30.0f, 50), {2.5f, 1.25f},
         {46.5f, 22.25f}, {2.5f, 21.25f});
    ASSERT_EQ(kinds(), (std::vector<int>{8, 8}));
    const AffineFill& f = spy_calls[0].fill;
    // du = (44 x 20 - 0 x 10) / 440 = 2; dv = (21 x 20 - 20 x 10) / 440 = 0.5.
    EXPECT_EQ(f.step, 2u);
    EXPECT_EQ(f.step_carry, 34u);
    EXPECT_EQ(f.du_frac, 0u);
    EXPECT_EQ(f.dv_frac, 0x80000000u);
    // Down the long edge: (0, 1) a row.
    EXPECT_EQ(f.row_step, 32u);
    EXPECT_EQ(f.row_du_frac, 0u);
    EXPECT_EQ(f.row_dv_frac, 0u);
    EXPECT_EQ(f.u_frac, 0x80000000u);
    EXPECT_EQ(f.v_frac, 0x40000000u);
    EXPECT_EQ(f.texel_row, 1u * 32 + 2);
    EXPECT_EQ(f.wrap_mask, 1023u);
    EXPECT_EQ(f.long_x, 10 << 16);
    EXPECT_EQ(f.short_x, 10 << 16);
    EXPECT_EQ(f.long_dx, 0);
    EXPECT_EQ(f.short_dx, 2 << 16);
    EXPECT_EQ(f.rows, 11);
    EXPECT_EQ(f.row_ptr, &pixel(0, 10));
    const AffineFill& g = spy_calls[1].fill;
    EXPECT_EQ(g.short_x, 30 << 16);
    EXPECT_EQ(g.short_dx, -(2 << 16));
    EXPECT_EQ(g.rows, 11);
}

// The span routines read no further than the texels the loader checked: a
// frame strip keeps rows of its own width, a still texture is padded.
TEST_F(SetUpTest, TexelLimitIsWhatTheLoaderChecked) {
    struct Case {
        const char* what;
        int width, frames;
        uint32_t limit;
    } cases[] = {
        {"narrow frame strip", 48, 2, 3 * 64 + 48},
        {"narrow still, padded", 48, 0, 4 * 64},
        {"strip of the full pitch", 64, 3, 4 * 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMaterial t(6, 4, c.frames << 16, [](int, int) { return uint8_t(1); });
        t.m.width = c.width;
        for (float depth : {1.0e16f, 10.0f}) {  // perspective, then affine
            spy_calls.clear();
            t.m.persp_depth = depth;
            spy_on();
            draw(t, vertex(10.0f, 10.0f, 50), vertex(30.0f, 20.0f, 50), vertex(10.0f, 30.0f, 50));
            ASSERT_FALSE(spy_calls.empty());
            uint32_t limit = spy_calls[0].kind >= SPAN_GROUP_AFFINE ? spy_calls[0].fill.texel_limit
                                                                     : spy_calls[0].span.texel_limit;
            EXPECT_EQ(limit, c.limit) << "kind " << spy_calls[0].kind;
        }
    }
}

// The last frame of a narrow strip that ends where its bytes end, as the
// explosion drawer moves the texels to it, with texture coordinates far
// outside it: the reads stay in the strip (the sanitizer build sees any
// byte past it).
TEST_F(SetUpTest, TheLastFrameOfAStripReadsInsideIt) {
    const int width = 100, height = 10, frames = 3, pitch = 128;
    const size_t frame = size_t(width) * height, bytes = (frames - 1) * frame + (height - 1) * pitch + width;
    uint8_t* strip = static_cast<uint8_t*>(space_calloc(bytes));
    for (size_t i = 0; i < bytes; i++) strip[i] = uint8_t(1 + i % 200);
    Material m{};
    m.log2_width = 7;
    m.width = width;
    m.height = height;
    m.flags = frames << 16;
    m.u_mask = pitch - 1;
    m.v_mask = 15 << 7;
    m.u_high_mask = -pitch;
    m.persp_ratio = 1.0f;
    m.texels = strip + (frames - 1) * frame;
    for (float depth : {1.0e16f, 10.0f}) {  // perspective, then affine
        m.persp_depth = depth;
        ScreenVertex a = vertex(10.0f, 10.0f, 50), b = vertex(300.0f, 40.0f, 50), c = vertex(20.0f, 300.0f, 50);
        TexCoord ta = {-400, -300}, tb = {900, 50}, tc = {60, 700};
        draw_textured_triangle(&m, &a, &b, &c, &ta, &tb, &tc);
    }
    space_free(strip);
}

// Wrapped animated textures whose frames do not fill their masks (a delta
// texture and a frame strip 64 x 48, read through 64 rows): the texels a
// triangle reads past row 47 repeat the frame from its top, as a still
// texture padded by hand draws them, after a delta step and on another
// frame of the strip too.
TEST_F(SetUpTest, AnimatedWrappedTexturesDrawAsIfPaddedToTheirMasks) {
    const int w = 64, h = 48;
    auto frame_of = [&](int k) {
        Bytes f(size_t(w) * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) f[size_t(y * w + x)] = uint8_t(1 + (x + 5 * y + 70 * k) % 250);
        return f;
    };
    std::vector<Bytes> frames = {frame_of(0), frame_of(1)};
    Bytes strip = frames[0];
    strip.insert(strip.end(), frames[1].begin(), frames[1].end());
    Bytes image = mti_image("WRAP.MTI", {mti_delta("D", MTI_WRAP, w, h, frames, 0.0f),
                                         mti_strip("S", MTI_WRAP, w, h, 2, strip)});
    uint8_t* placed = static_cast<uint8_t*>(space_calloc(image.size()));
    memcpy(placed, image.data(), image.size());
    int32_t count = 0;
    Material* list = nullptr;
    parse_materials(placed, uint32_t(image.size()), "WRAP.MTI", &count, &list,
                    [](uint32_t n) { return space_calloc(n); });
    ASSERT_EQ(count, 2);

    // The same triangle, 0..128 in v, with a material and with the frame
    // padded to 64 rows by hand.
    auto drawn = [&](const Material* m) {
        memset(ViewBuffer, BG, VIEW_BYTES);
        ScreenVertex a = vertex(10.0f, 10.0f, 50), b = vertex(200.0f, 30.0f, 50), c = vertex(20.0f, 250.0f, 50);
        TexCoord ta = {0, 0}, tb = {100, 20}, tc = {10, 128};
        draw_textured_triangle(m, &a, &b, &c, &ta, &tb, &tc);
        return std::vector<uint8_t>(ViewBuffer, ViewBuffer + VIEW_BYTES);
    };
    auto padded = [&](const Bytes& f) {
        return std::make_unique<TestMaterial>(6, 64, MTI_WRAP,
                                              [&](int u, int v) { return f[size_t((v % h) * w + u)]; });
    };
    struct Step {
        const char* what;
        Material* m;
        int frame;
    } steps[] = {{"delta, as loaded", &list[0], 0}, {"delta, one step on", &list[0], 1},
                 {"strip, frame 0", &list[1], 0}, {"strip, frame 1", &list[1], 1}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        EXPECT_EQ(st.m->flags & MTI_WRAP, MTI_WRAP);
        if (st.m == &list[0] && st.frame == 1) {
            EXPECT_EQ(step_delta_anim(st.m, 1, 1.0f), 1.0f);
        }
        // The explosion drawer's move of the texels to a strip's frame.
        const ref32<uint8_t> texels = st.m->texels;
        if (st.m == &list[1]) st.m->texels = texels.get() + size_t(w) * h * size_t(st.frame);
        for (float depth : {1.0e16f, 10.0f}) {  // perspective, then affine
            st.m->persp_depth = depth;
            auto want = padded(frames[size_t(st.frame)]);
            want->m.persp_depth = depth;
            std::vector<uint8_t> a = drawn(st.m), b = drawn(&want->m);
            EXPECT_TRUE(a == b) << "depth " << depth;
        }
        st.m->texels = texels;
    }
    for (int i = 0; i < count; i++) free_texture(&list[i]);
}

// A short edge over no rows steps by the plain difference, not by a
// division by zero.
TEST_F(SetUpTest, AffineFlatTopHasAnEmptyUpperHalf) {
    TestMaterial t(5, 32, 0, [](int, int) { return uint8_t(1); });
    t.m.persp_depth = 10.0f;
    spy_on();
    draw(t, vertex(10.0f, 10.0f, 50), vertex(14.0f, 10.5f, 50), vertex(12.0f, 30.0f, 50));
    ASSERT_EQ(spy_calls.size(), 2u);
    EXPECT_EQ(spy_calls[0].fill.short_dx, 4 << 16);
    EXPECT_EQ(spy_calls[0].fill.rows, 1);
    EXPECT_EQ(spy_calls[1].fill.rows, 21);
    EXPECT_EQ(spy_calls[1].fill.short_dx, fixed_16(-2.0f / 20.0f));
}

// Whole triangles: the affine halves cover rows yA' .. yC' - 1, and two
// triangles sharing an edge both cover its pixel on every row.
TEST_F(SetUpTest, DrawnTrianglesCoverTheirRowsAndSharedEdges) {
    for (int force : {0, 1}) {
        SCOPED_TRACE(force ? "perspective" : "affine");
        config.ForcePCorrect = force;
        TestMaterial one(4, 16, 0, [](int, int) { return uint8_t(1); });
        TestMaterial two(4, 16, 0, [](int, int) { return uint8_t(2); });
        one.m.persp_depth = two.m.persp_depth = 1.0f;
        ScreenVertex a = vertex(100.3f, 50.2f, 10), b = vertex(160.8f, 90.6f, 10), c = vertex(90.1f, 120.4f, 10);
        ScreenVertex d = vertex(170.2f, 140.9f, 10);
        TexCoord tx[3] = {{1, 1}, {14, 1}, {1, 14}};
        memset(ViewBuffer, BG, VIEW_BYTES);
        draw_textured_triangle(&one.m, &a, &b, &c, &tx[0], &tx[1], &tx[2]);
        for (int y = 0; y < VIEW_HEIGHT; y++)
            ASSERT_EQ(drawn_columns(y).empty(), y < 50 || y >= 120) << y;
        std::vector<std::vector<int>> first(VIEW_HEIGHT);
        for (int y = 0; y < VIEW_HEIGHT; y++)
            first[size_t(y)] = drawn_columns(y);
        memset(ViewBuffer, BG, VIEW_BYTES);
        draw_textured_triangle(&two.m, &b, &c, &d, &tx[0], &tx[1], &tx[2]);
        for (int y = 91; y < 120; y++) {
            std::vector<int> second = drawn_columns(y);
            ASSERT_FALSE(second.empty()) << y;
            EXPECT_EQ(second.front(), first[size_t(y)].back()) << y;
        }
    }
}


uint64_t view_hash() {
    // The guard rows above and below too: nothing may land outside the view.
    const uint8_t* p = ViewBuffer - VIEW_PITCH;
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < VIEW_BLOCK_BYTES; i++)
        h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

struct SceneTri {
    ScreenVertex v[3];
    TexCoord t[3];
    int material;
};

float random_float(float lo, float hi) {
    return lo + (hi - lo) * float(random_below(65536)) / 65536.0f;
}

// A few hundred triangles of every size, depth and texel scale, over
// materials of every variant; some have coordinates past their texture's
// edges (wrapped, clamped, or out of the fixed-point range altogether).
std::vector<SceneTri> make_scene(int materials) {
    std::vector<SceneTri> scene;
    for (int i = 0; i < 400; i++) {
        SceneTri s;
        s.material = random_below(materials);
        int size_class = random_below(8);
        float extent = size_class < 3 ? 12.0f : size_class < 7 ? 70.0f : 600.0f;
        float cx = random_float(0.0f, 599.9f), cy = random_float(0.0f, 359.9f);
        float depth = random_float(0.5f, 300.0f);
        int depth_class = random_below(4);
        int tex_class = random_below(10);
        float scale = tex_class < 6 ? 1.0f : tex_class < 9 ? 3.0f : 1000.0f;
        float u0 = random_float(0.0f, 64.0f), v0 = random_float(0.0f, 64.0f);
        for (int k = 0; k < 3; k++) {
            ScreenVertex& v = s.v[k];
            v = ScreenVertex{};
            float dx = random_float(-extent, extent);
            float dy = random_float(-extent, extent);
            v.sx = std::clamp(cx + dx, 0.0f, 599.9f);
            v.sy = std::clamp(cy + dy, 0.0f, 360.0f);
            float dz = random_float(0.0f, 1.0f);
            v.z = depth_class == 0 ? depth : depth_class == 1 ? depth * (1.0f + 0.05f * dz)
                                         : depth_class == 2   ? depth * (1.0f + 3.0f * dz)
                                                              : 0.5f + 100.0f * dz * dz * depth;
            float tu = random_float(-8.0f, 72.0f), tv = random_float(-8.0f, 72.0f);
            s.t[k] = {u0 * 0.25f + (tu - 32.0f) * scale + 32.0f, v0 * 0.25f + (tv - 32.0f) * scale + 32.0f};
        }
        for (int a = 0; a < 2; a++)
            for (int b = 0; b < 2 - a; b++)
                if (s.v[b].sy > s.v[b + 1].sy) {
                    std::swap(s.v[b], s.v[b + 1]);
                    std::swap(s.t[b], s.t[b + 1]);
                }
        scene.push_back(s);
    }
    // Slivers: rows of a pixel or two.
    for (int i = 0; i < 40; i++) {
        SceneTri s;
        s.material = random_below(materials);
        float x = random_float(10.0f, 580.0f), y = random_float(0.0f, 290.0f), z = random_float(1.0f, 50.0f);
        s.v[0] = vertex(x, y, z);
        s.v[1] = vertex(x + random_float(0.0f, 3.0f), y + random_float(1.0f, 30.0f), z * 1.1f);
        s.v[2] = vertex(x + random_float(-0.5f, 0.5f), y + 31.0f + random_float(0.0f, 30.0f), z * 1.2f);
        for (int k = 0; k < 3; k++)
            s.t[k] = {random_float(0.0f, 16.0f), random_float(0.0f, 16.0f)};
        scene.push_back(s);
    }
    return scene;
}

// Every span set, span group and texture variant on one fixed scene. The
// hashes are those of the first, plain form of the routines: any rework of
// them must leave every pixel as it was.
TEST_F(SetUpTest, AFixedSceneKeepsEveryPixel) {
    // Wrapped textures have power-of-two heights; the others some short ones.
    struct Kind {
        int log2_width, height, flags;
        float persp_depth, persp_ratio;
    } kinds[] = {
        {6, 64, 0, 1.0e16f, 1.0f}, {6, 40, 1, 1.0e16f, 1.0f}, {7, 128, 2, 1.0e16f, 1.0f},
        {5, 32, 3, 1.0e16f, 1.0f}, {8, 200, 0, 2.0f, 0.05f},  {4, 16, 3, 2.0f, 0.05f},
        {6, 64, 2, 2.0f, 0.05f},   {3, 5, 1, 2.0f, 0.05f},
        // Bright texels over whole view widths: the Pentium set's texel sums
        // reach the u fraction.
        {9, 512, 0, 1.0e16f, 1.0f}, {9, 512, 2, 2.0f, 0.05f},
    };
    std::vector<std::unique_ptr<TestMaterial>> mats;
    for (const Kind& k : kinds) {
        bool bright = k.log2_width == 9;
        mats.push_back(std::make_unique<TestMaterial>(k.log2_width, k.height, k.flags, [=](int u, int v) {
            // Zeros along some diagonals for the key variants.
            return uint8_t(bright ? 200 + (u + 3 * v) % 56 : (u * 37 + v * 101 + u * v) % 251);
        }));
        mats.back()->m.persp_depth = k.persp_depth;
        mats.back()->m.persp_ratio = k.persp_ratio;
    }
    zef_srand(2024);
    std::vector<SceneTri> scene = make_scene(int(mats.size()) - 2);
    for (int i = 0; i < 8; i++) {
        SceneTri s;
        s.material = int(mats.size()) - 2 + i % 2;
        float y = 40.0f * float(i), z = 3.0f + float(i);
        s.v[0] = vertex(0.5f + float(i), y + 0.3f, z);
        s.v[1] = vertex(599.5f - float(i), y + 20.7f, z * (i < 4 ? 1.02f : 1.5f));
        s.v[2] = vertex(2.0f * float(i), y + 41.2f, z * 1.01f);
        s.t[0] = {1.5f, 1.25f + float(i)};
        s.t[1] = {480.0f + float(i), 30.0f};
        s.t[2] = {3.0f, 70.5f};
        scene.push_back(s);
    }
    // u held a 65536th short of a texel boundary across wide rows: the sums
    // carry into it after a few hundred pixels.
    for (int i = 0; i < 4; i++) {
        SceneTri s;
        s.material = int(mats.size()) - 2 + i % 2;
        float y = 20.0f + 80.0f * float(i), z = i % 2 ? 32.0f : 4.0f;
        s.v[0] = vertex(0.5f, y, z);
        s.v[1] = vertex(599.5f, y + 20.0f, z);
        s.v[2] = vertex(1.0f, y + 40.0f, z);
        float u = 2.0f - 1.0f / 65536.0f;
        s.t[0] = {u, 1.0f};
        s.t[1] = {u, 30.0f};
        s.t[2] = {u, 60.0f};
        scene.push_back(s);
    }

    struct Pass {
        int family6, floor_mode, force;
        uint64_t hash;
    } passes[] = {
        {1, 0, 0, 0x3c218cbe7f5ebf44ull},
        {1, 0, 1, 0xd5827f9ac2021089ull},
        {1, 1, 0, 0x52269495ce372d22ull},
        {1, 1, 1, 0x88f1bb88b89079a4ull},
        {0, 0, 0, 0x6344597d9ca88fe8ull},
        {0, 0, 1, 0xc4ac6155c4b2cc79ull},
        {0, 1, 0, 0x4f2c8cd95b6ac706ull},
        {0, 1, 1, 0x8001e40af7842918ull},
    };
    std::vector<uint8_t> saved(ViewBuffer - VIEW_PITCH, ViewBuffer - VIEW_PITCH + VIEW_BLOCK_BYTES);
    SpanPath before = selected_span_path();
    // The same view through every path the machine runs.
    ASSERT_TRUE(span_path_runs(SPAN_PATH_PLAIN));
    for (int path = 0; path < SPAN_PATHS; path++) {
        if (!select_span_path(SpanPath(path)))
            continue;
        for (const Pass& p : passes) {
            select_span_set(p.family6);
            floor_span_mode = p.floor_mode;
            config.ForcePCorrect = p.force;
            memset(ViewBuffer - VIEW_PITCH, BG, VIEW_BLOCK_BYTES);
            for (const SceneTri& s : scene)
                draw_textured_triangle(&mats[size_t(s.material)]->m, &s.v[0], &s.v[1], &s.v[2], &s.t[0], &s.t[1],
                                       &s.t[2]);
            EXPECT_EQ(view_hash(), p.hash) << span_path_names[path] << " family6 " << p.family6 << " floor "
                                           << p.floor_mode << " force " << p.force;
        }
    }
    select_span_path(before);
    memcpy(ViewBuffer - VIEW_PITCH, saved.data(), saved.size());
}

}  // namespace
}  // namespace raster_test

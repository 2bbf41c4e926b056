#include "platform/raster16.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "platform/cpuid.h"
#include "platform/testing.h"

namespace {

struct Canvas {
    std::vector<uint16_t> px;
    R16Target t;
    Canvas(int w, int h, R16PixelFormat f = R16_PIXEL_565, uint16_t fill = 0) : px(size_t(w) * h, fill) {
        t = R16Target{reinterpret_cast<uint8_t*>(px.data()), w * 2, w, h, f};
    }
    uint16_t at(int x, int y) const { return px[size_t(y) * t.width + x]; }
    int count(uint16_t v) const {
        int n = 0;
        for (uint16_t p : px) n += p == v;
        return n;
    }
};

R16Vertex vtx(float x, float y, uint32_t colour = 0xFFFFFFFF, float u = 0, float v = 0, float rhw = 1) {
    return R16Vertex{x, y, rhw, colour, u, v};
}

void quad(const R16Target& t, const R16State& st, float x0, float y0, float x1, float y1, uint32_t c,
          float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    r16_triangle(t, st, vtx(x0, y0, c, u0, v0), vtx(x1, y0, c, u1, v0), vtx(x0, y1, c, u0, v1));
    r16_triangle(t, st, vtx(x1, y0, c, u1, v0), vtx(x1, y1, c, u1, v1), vtx(x0, y1, c, u0, v1));
}

TEST(Raster16, RectangleCoversItsPixelsOnce) {
    Canvas c(640, 400);
    R16State st = r16_default_state();
    st.blend = true;  // a pixel drawn twice at half alpha would come out brighter
    quad(c.t, st, 0, 0, 600, 360, 0x80FFFFFF);
    uint16_t once = c.at(0, 0);
    EXPECT_NE(once, 0);
    EXPECT_EQ(c.count(once), 600 * 360);
    EXPECT_EQ(c.at(599, 359), once);
    EXPECT_EQ(c.at(600, 0), 0);
    EXPECT_EQ(c.at(0, 360), 0);
}

TEST(Raster16, SharedEdgesDrawEveryPixelExactlyOnce) {
    // A fan of odd-angled triangles round an off-grid centre, closing a square.
    const float cx = 33.37f, cy = 21.71f;
    const float ring[][2] = {{3.2f, 2.5f},   {20.5f, 2.5f}, {47.9f, 2.5f}, {60.5f, 2.5f}, {60.5f, 17.25f},
                             {60.5f, 40.5f}, {31.0f, 40.5f}, {12.5f, 40.5f}, {3.2f, 40.5f}, {3.2f, 22.0f}};
    const int n = sizeof ring / sizeof ring[0];
    std::vector<int> hits(64 * 48, 0);
    for (int i = 0; i < n; i++) {
        Canvas c(64, 48);
        const float* p = ring[i];
        const float* q = ring[(i + 1) % n];
        r16_triangle(c.t, r16_default_state(), vtx(cx, cy), vtx(p[0], p[1]), vtx(q[0], q[1]));
        for (size_t k = 0; k < hits.size(); k++) hits[k] += c.px[k] != 0;
    }
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            bool inside = x >= 4 && x <= 60 && y >= 3 && y <= 40;
            ASSERT_EQ(hits[size_t(y) * 64 + x], inside ? 1 : 0) << x << "," << y;
        }
}

TEST(Raster16, ScissorBoundsEveryWrite) {
    Canvas c(64, 64);
    R16State st = r16_default_state();
    st.clip_x0 = 10;
    st.clip_y0 = 20;
    st.clip_x1 = 30;
    st.clip_y1 = 25;
    quad(c.t, st, -100, -100, 200, 200, 0xFFFFFFFF);
    EXPECT_EQ(c.count(0xFFFF), 20 * 5);
    EXPECT_EQ(c.at(10, 20), 0xFFFF);
    EXPECT_EQ(c.at(29, 24), 0xFFFF);
    // Off the target entirely, and coordinates no device would accept.
    Canvas d(8, 8);
    quad(d.t, r16_default_state(), -50, -50, -10, -10, 0xFFFFFFFF);
    r16_triangle(d.t, r16_default_state(), vtx(0, 0), vtx(1e30f, 0), vtx(0, 8));
    r16_triangle(d.t, r16_default_state(), vtx(0, 0), vtx(__builtin_nanf(""), 0), vtx(0, 8));
    EXPECT_EQ(d.count(0), 64);
}

TEST(Raster16, FlatUsesTheFirstVertexAndGouraudHitsItsCorners) {
    Canvas c(64, 64);
    R16State st = r16_default_state();
    r16_triangle(c.t, st, vtx(0, 0, 0xFF102030), vtx(60, 0, 0xFFFF0000), vtx(0, 60, 0xFF00FF00));
    EXPECT_EQ(c.at(5, 5), r16_pack(R16_PIXEL_565, 0x10, 0x20, 0x30));
    st.gouraud = true;
    Canvas g(64, 64);
    // Corners on pixel centres; the right and bottom ones fall on excluded
    // edges, so read next to them.
    r16_triangle(g.t, st, vtx(0, 0, 0xFFFF0000), vtx(60, 0, 0xFF00FF00), vtx(0, 60, 0xFF0000FF));
    EXPECT_EQ(g.at(0, 0), r16_pack(R16_PIXEL_565, 255, 0, 0));
    uint32_t right = r16_expand(R16_PIXEL_565, g.at(58, 0));
    EXPECT_LE(right >> 16, 0x10u);
    EXPECT_GE((right >> 8) & 0xFF, 0xE8u);
    uint32_t bottom = r16_expand(R16_PIXEL_565, g.at(0, 58));
    EXPECT_GE(bottom & 0xFF, 0xE8u);
    uint32_t mid = r16_expand(R16_PIXEL_565, g.at(20, 20));   // a third of each
    for (int shift : {16, 8, 0}) EXPECT_NEAR(double((mid >> shift) & 0xFF), 85.0, 8.0);
}

// One texture texel of each format, drawn alone and read back through alpha.
struct FormatCase {
    R16TexFormat format;
    uint16_t stored;
    uint32_t argb;
};

TEST(Raster16, EachTextureFormatConvertsItsTexelAndAlpha) {
    uint8_t pal[768] = {};
    pal[3 * 7] = 0x12;
    pal[3 * 7 + 1] = 0x34;
    pal[3 * 7 + 2] = 0x56;
    const FormatCase cases[] = {
        {R16_TEX_PAL8, 7, 0xFF123456},       {R16_TEX_565, 0xF81F, 0xFFFF00FF}, {R16_TEX_555, 0x03E0, 0xFF00FF00},
        {R16_TEX_555, 0x83E0, 0xFF00FF00},   {R16_TEX_1555, 0x801F, 0xFF0000FF}, {R16_TEX_1555, 0x001F, 0x000000FF},
        {R16_TEX_4444, 0x8F40, 0x88FF4400},  {R16_TEX_565, 0x0841, 0xFF080808},
    };
    for (const FormatCase& fc : cases) {
        R16Texture tex{};
        uint8_t bytes[2];
        memcpy(bytes, &fc.stored, 2);
        ASSERT_TRUE(r16_texture_load(&tex, fc.format, bytes, 2, 1, 1, pal, false, 0));
        EXPECT_EQ(tex.texels[0], fc.argb) << int(fc.format) << " " << fc.stored;
        Canvas c(4, 4);
        R16State st = r16_default_state();
        st.texture = &tex;
        quad(c.t, st, 0, 0, 4, 4, 0xFFFFFFFF);
        uint32_t a = fc.argb >> 24;
        uint32_t expect = a ? r16_pack(R16_PIXEL_565, fc.argb >> 16 & 0xFF, fc.argb >> 8 & 0xFF, fc.argb & 0xFF) : 0;
        if (a == 0xFF || a == 0) {
            st.blend = true;
            Canvas b(4, 4);
            quad(b.t, st, 0, 0, 4, 4, 0xFFFFFFFF);
            EXPECT_EQ(b.at(1, 1), expect);   // alpha 0 leaves the target, 255 replaces it
        }
        EXPECT_EQ(c.at(1, 1), r16_pack(R16_PIXEL_565, fc.argb >> 16 & 0xFF, fc.argb >> 8 & 0xFF, fc.argb & 0xFF));
        r16_texture_free(&tex);
    }
}

// A 4x1 PAL8 texture of grey levels 0, 80, 160, 240 (palette index = level).
struct Grey {
    uint8_t pal[768];
    uint8_t texels[4] = {0, 80, 160, 240};
    R16Texture tex{};
    Grey() {
        for (int i = 0; i < 256; i++) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = uint8_t(i);
        r16_texture_load(&tex, R16_TEX_PAL8, texels, 4, 4, 1, pal, false, 0);
    }
    ~Grey() { r16_texture_free(&tex); }
};

// Draws one pixel at (1, 1) whose centre samples u (v at the middle).
uint32_t sample(const R16Texture* tex, bool bilinear, float u, bool perspective = false, float rhw = 1) {
    Canvas c(4, 4);
    R16State st = r16_default_state();
    st.texture = tex;
    st.bilinear = bilinear;
    st.perspective = perspective;
    st.colour = R16_COLOUR_TEXTURE;
    // u constant over the quad: every pixel samples the same place.
    r16_triangle(c.t, st, vtx(0, 0, 0xFFFFFFFF, u, 0.5f, rhw), vtx(4, 0, 0xFFFFFFFF, u, 0.5f, rhw),
                 vtx(0, 4, 0xFFFFFFFF, u, 0.5f, rhw));
    return r16_expand(R16_PIXEL_565, c.at(1, 1)) & 0xFF;
}

TEST(Raster16, FiltersAtTexelCentresAndAcrossTheWrap) {
    Grey g;
    struct Case {
        bool bilinear;
        float u;
        uint32_t blue;   // 5-bit blue widened again
    };
    const Case cases[] = {
        {false, 0.125f, 0},     {false, 0.375f, 82},  {false, 0.625f, 165}, {false, 0.874f, 247},
        {false, 1.125f, 0},     {false, -0.125f, 247}, {true, 0.375f, 82},  {true, 0.625f, 165},
        {true, 0.5f, 123},      // halfway between 80 and 160: 120, 5 bits widened
        {true, 0.0f, 123},      // between the last texel and the first: (240 + 0) / 2
        {true, 1.0f, 123},
    };
    for (const Case& k : cases) EXPECT_EQ(sample(&g.tex, k.bilinear, k.u), k.blue) << k.bilinear << " " << k.u;
}

TEST(Raster16, PerspectiveAtEqualRhwMatchesAffine) {
    Grey g;
    Canvas a(64, 8), p(64, 8);
    R16State st = r16_default_state();
    st.texture = &g.tex;
    st.colour = R16_COLOUR_TEXTURE;
    R16Vertex v[3] = {vtx(0, 0, ~0u, 0, 0, 0.25f), vtx(64, 0, ~0u, 2, 0, 0.25f), vtx(0, 8, ~0u, 0, 1, 0.25f)};
    r16_triangle(a.t, st, v[0], v[1], v[2]);
    st.perspective = true;
    r16_triangle(p.t, st, v[0], v[1], v[2]);
    EXPECT_EQ(a.px, p.px);
    // With rhw falling to the right the texels crowd to the right.
    Canvas q(64, 8);
    v[1].rhw = 0.05f;
    r16_triangle(q.t, st, v[0], v[1], v[2]);
    int changes_left = 0, changes_right = 0;
    for (int x = 1; x < 32; x++) changes_left += q.at(x, 0) != q.at(x - 1, 0);
    for (int x = 33; x < 62; x++) changes_right += q.at(x, 0) != q.at(x - 1, 0);
    EXPECT_LT(changes_left, changes_right);
}

struct BlendCase {
    R16PixelFormat format;
    uint32_t alpha;
};

TEST(Raster16, BlendMixesWithTheExpandedTarget) {
    const BlendCase cases[] = {{R16_PIXEL_565, 0},   {R16_PIXEL_565, 128}, {R16_PIXEL_565, 255},
                               {R16_PIXEL_555, 0},   {R16_PIXEL_555, 128}, {R16_PIXEL_555, 255}};
    for (const BlendCase& k : cases) {
        uint16_t dst = r16_pack(k.format, 0x20, 0xF0, 0x80);
        Canvas c(4, 4, k.format, dst);
        R16State st = r16_default_state();
        st.blend = true;
        quad(c.t, st, 0, 0, 4, 4, k.alpha << 24 | 0xC04010);
        uint32_t d = r16_expand(k.format, dst);
        auto mix = [&](uint32_t s, uint32_t t) { return (s * k.alpha + t * (255 - k.alpha) + 127) / 255; };
        uint16_t want = r16_pack(k.format, mix(0xC0, d >> 16), mix(0x40, d >> 8 & 0xFF), mix(0x10, d & 0xFF));
        EXPECT_EQ(c.at(2, 2), want) << int(k.format) << " " << k.alpha;
    }
    EXPECT_EQ(r16_pack(R16_PIXEL_555, 0xFF, 0xFF, 0xFF), 0x7FFF);
    EXPECT_EQ(r16_expand(R16_PIXEL_565, 0xFFFF), 0xFFFFFFu);
}

TEST(Raster16, StippleFollowsTheOrderedPattern) {
    for (uint32_t alpha : {0u, 128u, 255u}) {
        Canvas c(8, 8);
        R16State st = r16_default_state();
        st.stipple = true;
        quad(c.t, st, 0, 0, 8, 8, alpha << 24 | 0xFFFFFF);
        EXPECT_EQ(c.count(0xFFFF), int(alpha == 0 ? 0 : alpha == 128 ? 32 : 64)) << alpha;
    }
}

TEST(Raster16, KeyedTexelsAreNotDrawn) {
    // 2x1 565 texture: red, then the key value (pure blue).
    uint16_t stored[2] = {0xF800, 0x001F};
    R16Texture tex{};
    ASSERT_TRUE(r16_texture_load(&tex, R16_TEX_565, stored, 4, 2, 1, nullptr, true, 0x001F));
    R16State st = r16_default_state();
    st.texture = &tex;
    st.key = true;
    struct Case {
        bool bilinear;
        float u;
        uint16_t want;
    };
    const Case cases[] = {
        {false, 0.25f, 0xF800}, {false, 0.75f, 0x1234},
        {true, 0.75f, 0x1234},  // nearest is keyed: nothing
        {true, 0.45f, 0xF800},  // nearest red; the keyed neighbour takes its colour
    };
    for (const Case& k : cases) {
        Canvas c(4, 4, R16_PIXEL_565, 0x1234);
        st.bilinear = k.bilinear;
        quad(c.t, st, 0, 0, 4, 4, ~0u, k.u, 0.5f, k.u, 0.5f);
        EXPECT_EQ(c.at(1, 1), k.want) << k.bilinear << " " << k.u;
    }
    // Without the key state the keyed texel draws like any other.
    st.key = false;
    st.bilinear = false;
    Canvas c(4, 4);
    quad(c.t, st, 0, 0, 4, 4, ~0u, 0.75f, 0.5f, 0.75f, 0.5f);
    EXPECT_EQ(c.at(1, 1), 0x001F);
    r16_texture_free(&tex);
}

TEST(Raster16, KeyedBilinearTapsBelowTakeTheNearestColour) {
    // 2x2 565 texture: red, green over the key value (pure blue), white.
    uint16_t stored[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    R16Texture tex{};
    ASSERT_TRUE(r16_texture_load(&tex, R16_TEX_565, stored, 4, 2, 2, nullptr, true, 0x001F));
    R16State st = r16_default_state();
    st.texture = &tex;
    st.key = true;
    st.bilinear = true;
    // u = 0.25 sits on the left column's centres, so only that column
    // blends; u = 0.5 halfway, where the right column is nearest.
    const struct {
        float u, v;
        uint16_t want;
    } cases[] = {
        {0.25f, 0.45f, 0xF800},  // nearest red above; the keyed tap below takes red
        {0.25f, 0.55f, 0x1234},  // nearest is the keyed texel: nothing
        // Nearest green: red, green / green, white at 102/256 down, halfway across.
        {0.5f, 0.45f, 0x7D86},
    };
    for (const auto& k : cases) {
        Canvas c(6, 3, R16_PIXEL_565, 0x1234);
        quad(c.t, st, 0, 0, 6, 3, ~0u, k.u, k.v, k.u, k.v);
        for (int x = 0; x < 6; x++) EXPECT_EQ(c.at(x, 1), k.want) << k.u << " " << k.v << " " << x;
    }
    r16_texture_free(&tex);
}

// Places whose four taps are all keyed, none keyed or some keyed, along a
// row long enough for the paired pixels, across the wrap, and again after
// the texture is keyed by another colour.
TEST(Raster16, KeyedBilinearByHowManyTapsAreKeyed) {
    // 4x4 565 texture, every row: the key (blue) twice, red, white.
    uint16_t stored[16];
    for (int i = 0; i < 16; i++) stored[i] = (i & 3) < 2 ? 0x001F : (i & 3) == 2 ? 0xF800 : 0xFFFF;
    R16Texture keyed{}, plain{};
    ASSERT_TRUE(r16_texture_load(&keyed, R16_TEX_565, stored, 8, 4, 4, nullptr, true, 0x001F));
    ASSERT_TRUE(r16_texture_load(&plain, R16_TEX_565, stored, 8, 4, 4, nullptr, false, 0));
    R16State st = r16_default_state();
    st.key = true;
    st.bilinear = true;
    auto draw = [&](const R16Texture* t, float u) {
        Canvas c(8, 3, R16_PIXEL_565, 0x1234);
        st.texture = t;
        quad(c.t, st, 0, 0, 8, 3, ~0u, u, 0.5f, u, 0.5f);
        return c;
    };
    const uint16_t none = 0x1234;
    const struct {
        float u;
        uint16_t want;   // 0: as the texture without a key draws it
    } cases[] = {
        {0.25f, none},     // both columns keyed
        {0.75f, 0},        // red and white: none keyed
        {0.45f, none},     // nearest keyed
        {0.6f, 0xF800},    // nearest red; the keyed tap takes red
        {0.95f, 0xFFFF},   // white and, wrapped round, the key: nearest white
    };
    for (const auto& k : cases) {
        uint16_t want = k.want ? k.want : draw(&plain, k.u).at(1, 1);
        Canvas c = draw(&keyed, k.u);
        for (int x = 0; x < 8; x++) ASSERT_EQ(c.at(x, 1), want) << k.u << " " << x;
    }
    // Keyed by white instead: the blue columns draw, white's places not.
    r16_texture_key_colour(&keyed, 0xFFFFFF);
    EXPECT_EQ(draw(&keyed, 0.25f).at(3, 1), 0x001F);
    EXPECT_EQ(draw(&keyed, 0.75f).at(3, 1), none);
    EXPECT_EQ(draw(&keyed, 0.95f).at(3, 1), none);
    EXPECT_EQ(draw(&keyed, 0.6f).at(3, 1), draw(&plain, 0.6f).at(3, 1));
    r16_texture_free(&keyed);
    r16_texture_free(&plain);
}

TEST(Raster16, LinesLeaveOutTheirLastPixel) {
    struct Case {
        float x0, y0, x1, y1;
        int first_x, first_y, last_x, last_y, count;
    };
    const Case cases[] = {
        {108, 10, 492, 10, 108, 10, 491, 10, 384},
        {5, 2, 5, 30, 5, 2, 5, 29, 28},
        {2, 2, 12, 12, 2, 2, 11, 11, 10},
        {40, 20, 30, 20, 40, 20, 31, 20, 10},
        {7.4f, 7.6f, 7.4f, 7.6f, -1, -1, -1, -1, 0},
    };
    for (const Case& k : cases) {
        Canvas c(640, 40);
        r16_line(c.t, r16_default_state(), vtx(k.x0, k.y0), vtx(k.x1, k.y1));
        EXPECT_EQ(c.count(0xFFFF), k.count) << k.x0;
        if (k.count) {
            EXPECT_EQ(c.at(k.first_x, k.first_y), 0xFFFF);
            EXPECT_EQ(c.at(k.last_x, k.last_y), 0xFFFF);
        }
    }
    // Gouraud along the line.
    Canvas g(64, 4);
    R16State st = r16_default_state();
    st.gouraud = true;
    r16_line(g.t, st, vtx(0, 1, 0xFF000000), vtx(64, 1, 0xFFFFFFFF));
    EXPECT_EQ(g.at(0, 1), 0);
    EXPECT_GT(r16_expand(R16_PIXEL_565, g.at(63, 1)) & 0xFF, 0xF0u);
}

// A line cut by the scissor or the target's edge draws exactly the pixels
// inside of the whole line (drawn moved by whole pixels onto a target that
// holds all of it): every slope and direction, ends on and off the target,
// long lines with most pixels outside.
TEST(Raster16, ClippedLinesDrawTheWholeLinesPixelsInside) {
    struct Case {
        float x0, y0, x1, y1;
    };
    const Case cases[] = {
        {-40, 3, 200, 61},    {200, 61, -40, 3},  {50, -30, 12, 90},  {12, 90, 50, -30},  {-500, -7, 900, 70},
        {3, 1000, 60, -900},  {0, 0, 99, 63},     {99, 0, 0, 63},     {-20, 31, 130, 31}, {41, -20, 41, 90},
        {10, 10, 10.4f, 10},  {70, 5, 71, 62},    {-3, 60, 97, 55},   {30, 70, 31, -6},   {-1000, 40, 2000, 25},
    };
    constexpr int OX = 1100, OY = 1000;
    for (const Case& k : cases) {
        Canvas whole(3200, 2100);
        r16_line(whole.t, r16_default_state(), vtx(k.x0 + OX, k.y0 + OY), vtx(k.x1 + OX, k.y1 + OY));
        for (int clip = 0; clip < 2; clip++) {
            Canvas cut(100, 64);
            R16State st = r16_default_state();
            // The target alone, then a scissor inside it.
            int x0 = 0, y0 = 0, x1 = 100, y1 = 64;
            if (clip) {
                x0 = st.clip_x0 = 17;
                y0 = st.clip_y0 = 9;
                x1 = st.clip_x1 = 73;
                y1 = st.clip_y1 = 50;
            }
            r16_line(cut.t, st, vtx(k.x0, k.y0), vtx(k.x1, k.y1));
            for (int y = 0; y < 64; y++)
                for (int x = 0; x < 100; x++) {
                    bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                    ASSERT_EQ(cut.at(x, y), inside ? whole.at(x + OX, y + OY) : 0)
                        << k.x0 << "," << k.y0 << " to " << k.x1 << "," << k.y1 << " clip " << clip << " at " << x << ","
                        << y;
                }
        }
    }
}

TEST(Raster16, ModulateAlphaMultipliesBothAlphas) {
    uint16_t stored = 0x8F00;   // 4444: alpha 8 x 17 = 136, red 255
    R16Texture tex{};
    ASSERT_TRUE(r16_texture_load(&tex, R16_TEX_4444, &stored, 2, 1, 1, nullptr, false, 0));
    R16State st = r16_default_state();
    st.texture = &tex;
    st.alpha = R16_ALPHA_MODULATE;
    st.blend = true;
    Canvas c(4, 4);
    quad(c.t, st, 0, 0, 4, 4, 0x80FFFFFF);   // 136 x 128 -> 68
    uint32_t a = (136 * 128 + 255) >> 8;
    EXPECT_EQ(c.at(1, 1), r16_pack(R16_PIXEL_565, (255 * a + 127) / 255, 0, 0));
    r16_texture_free(&tex);
}

}  // namespace

// The AVX2 span build is taken only where the processor has it; an
// emulated processor (what ZEF_CPU_ID makes) never has it.
TEST(Raster16, Avx2SpansOnlyWhereTheProcessorRunsThem) {
    bool before = r16_avx2_selected();
    TestingCpu cpu = testing_cpu_for_word(0x0605);
    testing_set_cpu(&cpu);
    EXPECT_FALSE(cpu_runs_avx2());
    ASSERT_TRUE(r16_select_avx2(false));
    EXPECT_FALSE(r16_select_avx2(true));
    EXPECT_FALSE(r16_avx2_selected());
    testing_set_cpu(nullptr);
    EXPECT_EQ(r16_select_avx2(true), cpu_runs_avx2());
    EXPECT_EQ(r16_avx2_selected(), cpu_runs_avx2());
    r16_select_avx2(before);
}

// Both span builds draw every pixel alike: textured spans of every length
// (the wide loop's groups of four and what is left), both filters, flat and
// Gouraud, modulated, blended and stippled, keyed or not, on both formats.
TEST(Raster16, BothSpanBuildsDrawTheSamePixels) {
    if (!cpu_runs_avx2()) GTEST_SKIP() << "no AVX2 here";
    bool before = r16_avx2_selected();
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<uint16_t> stored(32 * 16);
    for (uint16_t& t : stored) t = next(5) == 0 ? 0 : uint16_t(next(0x10000));
    R16Texture tex{};
    ASSERT_TRUE(r16_texture_load(&tex, R16_TEX_4444, stored.data(), 64, 32, 16, nullptr, true, 0));
    for (int f = 0; f < 2; f++)
        for (int mode = 0; mode < 64; mode++) {
            R16State st = r16_default_state();
            st.texture = &tex;
            st.bilinear = mode & 1;
            st.gouraud = mode & 2;
            st.perspective = mode & 4;
            st.blend = mode & 8;
            st.stipple = mode & 16;
            st.key = mode & 32;
            st.colour = R16Colour(mode % 3);
            st.alpha = R16Alpha(mode / 3 % 3);
            std::vector<R16Vertex> v(3 * 12);
            for (R16Vertex& p : v)
                p = R16Vertex{float(next(7000)) / 100.0f - 3.0f, float(next(5000)) / 100.0f - 3.0f,
                              0.2f + float(next(100)) / 50.0f, 0x10101010u * next(16) | next(0x1000000),
                              float(next(4000)) / 1000.0f - 1.0f, float(next(4000)) / 1000.0f - 1.0f};
            Canvas plain(64, 48, R16PixelFormat(f), 0x5A5A), wide(64, 48, R16PixelFormat(f), 0x5A5A);
            for (bool avx2 : {false, true}) {
                ASSERT_TRUE(r16_select_avx2(avx2));
                const R16Target& t = avx2 ? wide.t : plain.t;
                for (size_t i = 0; i < v.size(); i += 3) r16_triangle(t, st, v[i], v[i + 1], v[i + 2]);
            }
            for (size_t k = 0; k < plain.px.size(); k++)
                ASSERT_EQ(wide.px[k], plain.px[k]) << "format " << f << " mode " << mode << " pixel " << k;
        }
    r16_select_avx2(before);
    r16_texture_free(&tex);
}

/*
 * Checks the Glide calls by drawing small shapes into a 640x480 frame of 565 pixels and comparing
 * what is read back with values worked out by hand or with raster16. The fixture opens the window,
 * draws to the back buffer and loads a palette; a test then picks a combine mode, draws, and takes
 * a copy of the frame to look at. The board tests do their own setup, since they test the states
 * before and after initialisation. Glide state is global, so it is reset around each test.
 */
#include "platform/glide.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "platform/raster16.h"
#include "platform/testing.h"

namespace {

// These must match the resolution open_window asks for: Screen sizes its copy by them and finds
// pixels at y * W + x.
constexpr int W = 640, H = 480;

// Asks for two colour buffers and no auxiliary buffer, and passes on whether the window opened, so
// tests can expect refusal as well as success.
bool open_window() {
    return grSstWinOpen(nullptr, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2,
                        0);
}

uint16_t rgb565(uint32_t c) { return r16_pack(R16_PIXEL_565, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// Scales the "other" input, here the constant, by one, so pixels take grConstantColorValue and
// vertex colours have no effect. Alpha is taken from the constant too, which is what the blending
// test varies.
void constant_colour() {
    grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_CONSTANT, false);
    grAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_CONSTANT, false);
}

// Passes the local input straight through, here the colour interpolated from the vertices, so
// neither a factor nor an "other" input is needed.
void iterated_colour() {
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_NONE, false);
    grAlphaCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_NONE, false);
}

// Multiplies the texel by the constant colour and takes alpha from the constant. The constant is
// set to white here so that texels come out unchanged; a test that darkens it must set it back
// before expecting palette colours.
void textured_colour() {
    grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_TEXTURE, false);
    grAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_CONSTANT, false);
    grConstantColorValue(0xFFFFFFFF);
}

GrVertex vtx(float x, float y, uint32_t argb = 0, float s = 0, float t = 0, float oow = 1) {
    GrVertex v{};
    v.x = x;
    v.y = y;
    v.r = float((argb >> 16) & 0xFF);
    v.g = float((argb >> 8) & 0xFF);
    v.b = float(argb & 0xFF);
    v.a = float(argb >> 24);
    v.oow = oow;
    // Glide interpolates s/w and t/w across the screen, so the plain coordinates are multiplied by
    // 1/w here. With s = 256 and oow = 0.25 the vertex holds 64, and dividing by the interpolated
    // 1/w gives 256 back.
    v.tmu[0] = GrTmuVertex{s * oow, t * oow, oow};
    return v;
}

// A rectangle as two triangles; s and t run s0..s1 and t0..t1 across it.
void rect(float x0, float y0, float x1, float y1, float s1 = 0, float t1 = 0, uint32_t argb = 0) {
    // Both triangles share the diagonal from a to c. A pixel on it must be drawn once only: under
    // half-alpha blending a second draw would change its colour and the expected count of 100
    // would fail.
    GrVertex a = vtx(x0, y0, argb, 0, 0), b = vtx(x1, y0, argb, s1, 0), c = vtx(x1, y1, argb, s1, t1),
             d = vtx(x0, y1, argb, 0, t1);
    grDrawTriangle(&a, &b, &c);
    grDrawTriangle(&a, &c, &d);
}

// A copy of one buffer taken at construction. Later drawing does not show in it, so tests make a
// new Screen after each step they want to check.
struct Screen {
    std::vector<uint16_t> px = std::vector<uint16_t>(W * H);
    explicit Screen(int32_t buffer = GR_BUFFER_BACKBUFFER) { EXPECT_TRUE(testing_glide_read_buffer(buffer, px.data())); }
    uint16_t at(int x, int y) const { return px[size_t(y) * W + x]; }
    // Counts over the whole frame, so pixels of this colour outside the expected shape are noticed
    // as well as gaps within it.
    int count(uint16_t v) const {
        int n = 0;
        for (uint16_t p : px) n += p == v;
        return n;
    }
};

// A texture of w x h texels at the start of texture memory, texel (x, y)
// index fn(x, y), with the palette's entry i = 0x00RRGGBB of pal(i).
GrTexInfo texture_info(int32_t lod, int32_t aspect, std::vector<uint8_t>* texels) {
    // The smallest and largest level are the same, so the texture has a single mipmap level. The
    // result points into the caller's vector, which must stay alive and unresized while it is
    // used; size queries pass null.
    return GrTexInfo{lod, lod, aspect, GR_TEXFMT_P_8, texels ? texels->data() : nullptr};
}

class Glide : public ::testing::Test {
  protected:
    // The board is queried and selected before the window is opened, and drawing state is set only
    // after that. A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        testing_glide_reset();
        grGlideInit();
        GrHwConfiguration hw;
        ASSERT_TRUE(grSstQueryHardware(&hw));
        grSstSelect(0);
        ASSERT_TRUE(open_window());
        grRenderBuffer(GR_BUFFER_BACKBUFFER);
        grColorMask(true, false);
        grDepthMask(false);
        grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
        // Red rises with the index, green falls and blue rises at half the rate, so nearby entries
        // can be told apart. Entry 200 is 0xC83764, which packs to 0xC9AC.
        for (int i = 0; i < 256; i++) palette[i] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2);
        grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, palette);
    }
    void TearDown() override { testing_glide_reset(); }

    // Downloads w x h texels at start and makes them the source.
    void texture(uint32_t start, int32_t lod, int32_t aspect, std::vector<uint8_t>& texels) {
        GrTexInfo info = texture_info(lod, aspect, &texels);
        // Makes sure the vector holds as many bytes as the download will read. A failure returns
        // from this helper only; the calling test carries on with the earlier texture source.
        ASSERT_EQ(grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &info), texels.size());
        grTexDownloadMipMap(GR_TMU0, start, GR_MIPMAPLEVELMASK_BOTH, &info);
        grTexSource(GR_TMU0, start, GR_MIPMAPLEVELMASK_BOTH, &info);
    }
    // Reads the fixture's own array, so after a change to palette the expected colour is right
    // only once the table has been downloaded again.
    uint16_t entry(int i) const { return rgb565(palette[i]); }

    uint32_t palette[256];
};

TEST(GlideBoard, OneBoardOfTheSetTypeOrNone) {
    // A set value of -2 leaves the board as the reset made it, and -1 means no board at all.
    struct Case {
        int set;
        bool found;
        int type;
    } cases[] = {{-2, true, GR_SSTTYPE_VOODOO}, {GR_SSTTYPE_AT3D, true, 2}, {-1, false, 0}};
    for (const Case& c : cases) {
        testing_glide_reset();
        if (c.set != -2) testing_glide_set_board(c.set);
        grGlideInit();
        GrHwConfiguration hw;
        EXPECT_EQ(grSstQueryHardware(&hw), c.found);
        EXPECT_EQ(hw.num_sst, c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(hw.sst[0].type, c.type);
        }
        // Opening must agree with the query: without a board there is no window.
        EXPECT_EQ(open_window(), c.found);
    }
    testing_glide_reset();
}

TEST(GlideBoard, TheWindowOpensOnlyAsTheGameAsks) {
    // Each row departs from the accepted 7, 0, 0, 0, 2, 0 in one field only, so a refusal can be
    // put down to that field.
    struct Case {
        int32_t res, refresh, format, origin, buffers, aux;
    } refused[] = {{6, 0, 0, 0, 2, 0}, {7, 1, 0, 0, 2, 0}, {7, 0, 1, 0, 2, 0},
                   {7, 0, 0, 1, 2, 0}, {7, 0, 0, 0, 3, 0}, {7, 0, 0, 0, 2, 1}};
    testing_glide_reset();
    EXPECT_FALSE(open_window());   // before grGlideInit
    grGlideInit();
    for (const Case& c : refused)
        EXPECT_FALSE(grSstWinOpen(nullptr, c.res, c.refresh, c.format, c.origin, c.buffers, c.aux));
    // Succeeds only if none of the refused attempts left a window open, since a second opening is
    // refused.
    EXPECT_TRUE(open_window());
    EXPECT_FALSE(open_window());   // already open
    grSstWinClose();
    EXPECT_FALSE(testing_glide_open());
    grGlideShutdown();
    EXPECT_FALSE(open_window());
    testing_glide_reset();
}

TEST_F(Glide, ClearsFillTheClipWindowPackedByTruncation) {
    // The colours separate truncation from rounding. 0x070307 has only bits that 565 drops, so it
    // packs to 0, where rounding would give 1 in each channel. 0xF8FC08 gives 31, 63 and 1, or
    // 0xFFE1.
    struct Case {
        uint32_t colour;
        uint16_t pixel;
    } cases[] = {{0x00FFFFFF, 0xFFFF}, {0x00070307, 0x0000}, {0x00F8FC08, 0xFFE1}, {0x00123456, 0x11AA}};
    for (const Case& c : cases) {
        // Clearing obeys the clip window, so the window is opened to the full frame first to
        // blacken the border that is checked below.
        grClipWindow(0, 0, W, H);
        grBufferClear(0, 0, 0);
        grClipWindow(20, 60, 620, 420);
        grBufferClear(c.colour, 0xFF, 0xFFFF);
        Screen s;
        EXPECT_EQ(s.at(20, 60), c.pixel);
        // The right and bottom limits are exclusive: a window ending at 620, 420 has its last
        // pixel at 619, 419.
        EXPECT_EQ(s.at(619, 419), c.pixel);
        EXPECT_EQ(s.at(19, 60), c.pixel ? 0 : c.pixel);
        EXPECT_EQ(s.at(620, 419), c.pixel ? 0 : c.pixel);
        // A colour that packs to black looks the same as the border, so its area cannot be
        // counted.
        if (c.pixel) {
            EXPECT_EQ(s.count(c.pixel), 600 * 360);
        }
    }
}

TEST_F(Glide, SwapExchangesTheBuffersAndTheFrontIsShownThroughTheGamma) {
    // Grey goes to the back buffer and is swapped to the front, then red is cleared into the new
    // back buffer. If both names led to the same memory, the front would read red.
    grBufferClear(0x00808080, 0, 0);
    grBufferSwap(0);
    grBufferClear(0x00FF0000, 0, 0);
    EXPECT_EQ(Screen(GR_BUFFER_FRONTBUFFER).at(5, 5), rgb565(0x808080));
    EXPECT_EQ(Screen(GR_BUFFER_BACKBUFFER).at(5, 5), rgb565(0xFF0000));

    std::vector<uint16_t> shown(W * H);
    ASSERT_TRUE(testing_glide_read_shown(shown.data()));
    EXPECT_EQ(shown[0], rgb565(0x808080));
    grGammaCorrectionValue(2.0f);
    EXPECT_FLOAT_EQ(testing_glide_gamma(), 2.0f);
    ASSERT_TRUE(testing_glide_read_shown(shown.data()));
    // 0x80 is stored as 0x84 in red and blue, 0x82 in green; each goes
    // through 255 x (c / 255) ^ (1 / 2).
    auto g = [](double c) { return uint32_t(255.0 * std::sqrt(c / 255.0) + 0.5); };
    // 0x84 is 132 and becomes 183; 0x82 is 130 and becomes 182. Packed, these are 22, 45 and 22,
    // or 0xB5B6.
    EXPECT_EQ(shown[0], r16_pack(R16_PIXEL_565, g(0x84), g(0x82), g(0x84)));
    // The buffer itself is as drawn.
    EXPECT_EQ(Screen(GR_BUFFER_FRONTBUFFER).at(0, 0), rgb565(0x808080));
    EXPECT_EQ(testing_glide_calls("grBufferSwap"), 1);
}

TEST_F(Glide, LockedBuffersAreTheMemoryItselfAtAStrideOf2048) {
    GrLfbInfo info{};
    info.size = sizeof info;
    ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, true,
                          &info));
    EXPECT_EQ(info.stride_in_bytes, 2048u);
    auto* p = static_cast<uint16_t*>(info.lfb_ptr);
    p[0] = 0x1234;
    // A stride of 2048 bytes is 1024 pixels, though only 640 are visible, so rows are stepped by
    // 1024 and not by W.
    p[1024 * 479 + 639] = 0xBEEF;   // the last pixel of the last row
    ASSERT_TRUE(grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER));
    Screen s;
    EXPECT_EQ(s.at(0, 0), 0x1234);
    EXPECT_EQ(s.at(639, 479), 0xBEEF);

    ASSERT_TRUE(grLfbLock(GR_LFB_READ_ONLY, GR_BUFFER_FRONTBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, true,
                          &info));
    EXPECT_NE(info.lfb_ptr, p);
    // The swap happens while the front buffer is locked. The unlock must still succeed under the
    // name used for the lock, although the buffers have changed places.
    grBufferSwap(0);
    EXPECT_TRUE(grLfbUnlock(GR_LFB_READ_ONLY, GR_BUFFER_FRONTBUFFER));

    // Calls that cannot be made.
    EXPECT_FALSE(grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER));   // not locked
    // From here each call has one unacceptable argument: in turn the buffer, the lock type, the
    // write mode, the origin and the null info.
    EXPECT_FALSE(grLfbLock(GR_LFB_WRITE_ONLY, 2, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, true, &info));
    EXPECT_FALSE(grLfbLock(7, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, true, &info));
    EXPECT_FALSE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, 1, GR_ORIGIN_UPPER_LEFT, true, &info));
    EXPECT_FALSE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, 1, true, &info));
    EXPECT_FALSE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, true,
                           nullptr));
    // The arguments of the next lock are good, so the closed window is the reason for its failure.
    grSstWinClose();
    EXPECT_FALSE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, true,
                           &info));
}

TEST_F(Glide, ConstantIteratedAndBlendedColours) {
    constant_colour();
    grConstantColorValue(0xFF20C040);
    rect(10, 10, 20, 20, 0, 0, 0xFF0000FF);   // vertex colours are not read
    Screen s1;
    EXPECT_EQ(s1.count(rgb565(0x20C040)), 100);

    iterated_colour();
    rect(30, 10, 40, 20, 0, 0, 0xFF0000FF);
    Screen s2;
    EXPECT_EQ(s2.count(rgb565(0x0000FF)), 100);

    // Half the constant colour over what is there.
    constant_colour();
    grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
    grConstantColorValue(0x80FFFFFF);
    rect(10, 10, 20, 20);
    Screen s3;
    uint32_t d = r16_expand(R16_PIXEL_565, rgb565(0x20C040));
    // Blends with alpha 128 against 127, where adding 127 rounds to the nearest. The stored pixel
    // expands to 33, 195, 66 and mixes to 144, 225, 161, which packs to 0x9714.
    auto mix = [](uint32_t dst) { return (255 * 128 + dst * 127 + 127) / 255; };
    uint16_t want = r16_pack(R16_PIXEL_565, mix((d >> 16) & 0xFF), mix((d >> 8) & 0xFF), mix(d & 0xFF));
    EXPECT_EQ(s3.count(want), 100);
    EXPECT_EQ(testing_glide_unsupported(), 0);
}

TEST_F(Glide, SettingsNotDrawnAreCountedAndDrawnConstant) {
    grConstantColorValue(0xFF00FF00);
    // Taken literally, a ZERO combine would draw black. The sixteen green pixels show that the
    // constant colour is drawn in its place, and the red of the vertices is not used either.
    grColorCombine(GR_COMBINE_FUNCTION_ZERO, GR_COMBINE_FACTOR_NONE, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_NONE, false);
    grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    rect(0, 0, 4, 4, 0, 0, 0xFFFF0000);
    EXPECT_EQ(Screen().count(rgb565(0x00FF00)), 16);
    EXPECT_EQ(testing_glide_unsupported(), 2);
}

TEST_F(Glide, PolygonsAreFansAndLinesStepTheirLongerAxis) {
    constant_colour();
    grConstantColorValue(0xFFFFFFFF);
    GrVertex square[] = {vtx(10, 10), vtx(20, 10), vtx(20, 20), vtx(10, 20)};
    grDrawPolygonVertexList(4, square);
    EXPECT_EQ(Screen().count(0xFFFF), 100);
    // Both ends round to row 100, and x runs from 100 to 109 because the last pixel is left out.
    // Ten pixels join the square's 100.
    GrVertex a = vtx(100, 100.2f), b = vtx(110, 100.4f);
    grDrawLine(&a, &b);
    Screen s;
    EXPECT_EQ(s.count(0xFFFF), 110);
    EXPECT_EQ(s.at(100, 100), 0xFFFF);
    EXPECT_EQ(s.at(109, 100), 0xFFFF);
    EXPECT_EQ(s.at(110, 100), 0);
    // Clipped to the window.
    grClipWindow(0, 0, 15, 15);
    // A new colour sets these pixels apart from the white square already there. The clip leaves
    // columns and rows 10 to 14, so 25 pixels.
    grConstantColorValue(0xFF0000FF);
    grDrawPolygonVertexList(4, square);
    EXPECT_EQ(Screen().count(rgb565(0x0000FF)), 25);
}

TEST_F(Glide, TextureMemoryRangeSizesAndDownloads) {
    EXPECT_EQ(grTexMinAddress(GR_TMU0), 0u);
    EXPECT_EQ(grTexMaxAddress(GR_TMU0), 2u << 20);
    // The longer side is 256 halved lod times, and the aspect divides the shorter one: lod 2 at
    // 1x8 is 8 by 64. A side never falls below one texel, and a lod or aspect out of range gives 0
    // bytes.
    struct Size {
        int32_t lod, aspect;
        uint32_t bytes;
    } sizes[] = {{GR_LOD_256, GR_ASPECT_1x1, 65536}, {GR_LOD_256, GR_ASPECT_4x1, 256 * 64},
                 {2, GR_ASPECT_1x8, 8 * 64},           {GR_LOD_1, GR_ASPECT_8x1, 1},
                 {4, GR_ASPECT_2x1, 16 * 8},           {9, GR_ASPECT_1x1, 0},
                 {0, 7, 0}};
    for (const Size& c : sizes) {
        GrTexInfo info = texture_info(c.lod, c.aspect, nullptr);
        EXPECT_EQ(grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &info), c.bytes) << c.lod << " " << c.aspect;
    }
    GrTexInfo other{0, 0, GR_ASPECT_1x1, 1, nullptr};
    EXPECT_EQ(grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &other), 0u);

    std::vector<uint8_t> texels(16 * 8, 7);
    GrTexInfo info = texture_info(4, GR_ASPECT_2x1, &texels);
    grTexDownloadMipMap(GR_TMU0, (2u << 20) - 128, GR_MIPMAPLEVELMASK_BOTH, &info);   // the last bytes
    grTexDownloadMipMap(GR_TMU0, (2u << 20) - 127, GR_MIPMAPLEVELMASK_BOTH, &info);   // one past the end
    // Start plus 128 bytes wraps round to 0x70 in 32 bits, so a range check that simply added the
    // two would let this through.
    grTexDownloadMipMap(GR_TMU0, 0xFFFFFFF0u, GR_MIPMAPLEVELMASK_BOTH, &info);
    EXPECT_EQ(testing_glide_refused_downloads(), 2);
    uint32_t size;
    const uint8_t* mem = testing_glide_texture_memory(&size);
    ASSERT_EQ(size, 2u << 20);
    EXPECT_EQ(mem[size - 128], 7);
    // The byte just before the accepted texture is untouched.
    EXPECT_EQ(mem[size - 129], 0);

    testing_glide_set_texture_memory(4096);
    EXPECT_EQ(grTexMaxAddress(GR_TMU0), 4096u);
}

TEST_F(Glide, TexturesSpan256OnTheLongerSideThroughThePalette) {
    // 16 x 8: column x, row y holds index 8 y + x / 2 + 1.
    std::vector<uint8_t> texels(16 * 8);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) texels[y * 16 + x] = uint8_t(8 * y + x / 2 + 1);
    texture(1000, 4, GR_ASPECT_2x1, texels);
    textured_colour();
    // One pixel a texel: texel centres on pixel centres.
    rect(99.5f, 49.5f, 115.5f, 57.5f, 256, 128);
    // Pixel 100 lies half a pixel inside the left edge, so s there is 8, the centre of the first
    // 16-unit texel. The bilinear filter then returns texels unmixed and exact comparison is
    // possible.
    Screen s;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) ASSERT_EQ(s.at(100 + x, 50 + y), entry(8 * y + x / 2 + 1)) << x << " " << y;
    EXPECT_EQ(s.at(99, 50), 0);
    EXPECT_EQ(s.at(116, 50), 0);

    // The constant colour modulates.
    grConstantColorValue(0xFF000000);
    rect(99.5f, 49.5f, 115.5f, 57.5f, 256, 128);
    EXPECT_EQ(Screen().count(0), W * H);

    // A new palette and new bytes at the same place are drawn as they are now.
    grConstantColorValue(0xFFFFFFFF);
    // Only the palette is sent again, not the texels, so the new red must come from looking the
    // index up in the latest table.
    palette[1] = 0x00FF0000;
    grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, palette);
    rect(99.5f, 49.5f, 115.5f, 57.5f, 256, 128);
    EXPECT_EQ(Screen().at(100, 50), 0xF800);
    std::fill(texels.begin(), texels.end(), 200);
    texture(1000, 4, GR_ASPECT_2x1, texels);
    rect(99.5f, 49.5f, 115.5f, 57.5f, 256, 128);
    EXPECT_EQ(Screen().count(entry(200)), 128);
}

TEST_F(Glide, PerspectiveFollowsTheUnitsOneOverW) {
    // 16 x 2, column x index x + 1, red 16 (x + 1) rising along s.
    std::vector<uint8_t> texels(32);
    // Both rows are alike, so t has no influence on the result.
    for (int x = 0; x < 16; x++) texels[x] = texels[16 + x] = uint8_t(x + 1);
    for (int i = 0; i < 256; i++) palette[i] = uint32_t(i * 16 > 255 ? 255 : i * 16) << 16;
    grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, palette);
    texture(0, 4, GR_ASPECT_8x1, texels);
    textured_colour();
    // Near on the left (1/w 1), far on the right (1/w 0.25).
    GrVertex a = vtx(0, 0, 0, 0, 0, 1), b = vtx(160, 0, 0, 256, 0, 0.25f), c = vtx(160, 8, 0, 256, 32, 0.25f),
             d = vtx(0, 8, 0, 0, 32, 1);
    grDrawTriangle(&a, &b, &c);
    grDrawTriangle(&a, &c, &d);
    // Halfway across the screen u is 0.5 x 0.25 / (0.5 + 0.5 x 0.25) = 0.2:
    // texel place 0.2 x 16 - 0.5 = 2.7, between the reds of texels 2 and 3.
    uint32_t red = (r16_expand(R16_PIXEL_565, Screen().at(80, 4)) >> 16) & 0xFF;
    // Texels 2 and 3 have reds 48 and 64, so place 2.7 gives 59.2. The tolerance covers the 5-bit
    // steps of red; without perspective the place would be 7.5 and the red about 136.
    EXPECT_NEAR(double(red), 16.0 * 3.7, 9.0);
}

TEST_F(Glide, KeyingDropsTexelsWhosePaletteColourIsTheKey) {
    // Index 0 and index 5 are black; index 9 is not.
    palette[0] = 0;
    palette[5] = 0;
    palette[9] = 0x00FFFFFF;
    grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, palette);
    // White everywhere except rows 2 and 5, which are black through two different indices. Both
    // must vanish, which shows that the key is compared with the colour and not with the index.
    std::vector<uint8_t> texels(8 * 8, 9);
    for (int x = 0; x < 8; x++) {
        texels[2 * 8 + x] = 0;
        texels[5 * 8 + x] = 5;
    }
    texture(64, 5, GR_ASPECT_1x1, texels);
    textured_colour();
    grChromakeyValue(0);
    // keyed_row serves only as a flag: non-zero means the background shows through the keyed rows,
    // zero that they are drawn black.
    struct Case {
        int32_t mode;
        uint16_t keyed_row;
    } cases[] = {{GR_CHROMAKEY_ENABLE, 0x1234}, {GR_CHROMAKEY_DISABLE, 0x0000}};
    for (const Case& c : cases) {
        grClipWindow(0, 0, W, H);
        grBufferClear(0x00102030, 0, 0);
        grChromakeyMode(c.mode);
        // The half-pixel offset puts texel centres on pixels 0 to 7, so the bilinear filter does
        // not mix keyed rows into their neighbours.
        rect(-0.5f, -0.5f, 7.5f, 7.5f, 256, 256);
        Screen s;
        uint16_t under = rgb565(0x102030);
        EXPECT_EQ(s.at(3, 0), 0xFFFF);
        EXPECT_EQ(s.at(3, 2), c.keyed_row ? under : 0);
        EXPECT_EQ(s.at(3, 5), c.keyed_row ? under : 0);
        EXPECT_EQ(s.at(3, 7), 0xFFFF);
    }
}

TEST_F(Glide, CallsAreCountedAndLogged) {
    // Logging starts after SetUp, so the log holds just the three calls below, while the counters
    // also include the window opened in SetUp.
    testing_glide_log_calls(true);
    grConstantColorValue(0xFF102030);
    grClipWindow(20, 60, 620, 420);
    grBufferSwap(0);
    EXPECT_EQ(testing_glide_call_log(), "grConstantColorValue 0xFF102030\ngrClipWindow 20 60 620 420\ngrBufferSwap 0\n");
    EXPECT_EQ(testing_glide_calls("grSstWinOpen"), 1);
    EXPECT_EQ(testing_glide_calls("grConstantColorValue"), 1);
    EXPECT_EQ(testing_glide_calls("grNoSuchCall"), -1);
}

}  // namespace

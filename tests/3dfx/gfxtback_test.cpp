#include "3dfx/gfxtback.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "3dfx/display.h"
#include "3dfx/texture.h"
#include "main/render/sky.h"

namespace {

// A picture whose texel at (x, y) is (x + 3 y) & 255, through a palette
// that makes index i the pixel 0x100 + i... as far as 5:6:5 keeps it: blue
// i >> 3, green i >> 2.
struct Panorama {
    std::vector<uint8_t> texels;
    uint16_t pixel(int x, int y) const {
        uint8_t i = uint8_t((x + 3 * y) & 255);
        return uint16_t((i & 0xFC) << 3 | i >> 3);
    }
    Panorama(int w, int h) : texels(size_t(w + 4) * h, 0xEE) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) texels[size_t(y) * (w + 4) + x] = uint8_t(x + 3 * y);
        uint8_t entries[1024];
        for (int i = 0; i < 256; i++) {
            entries[4 * i] = uint8_t(i);       // blue
            entries[4 * i + 1] = uint8_t(i);   // green
            entries[4 * i + 2] = 0;            // red
            entries[4 * i + 3] = 0;
        }
        set_texture_palette(entries, 4);
        clear_sky_picture();
        sky_picture.width = w;
        sky_picture.height = h;
        sky_picture.pixels = texels.data();
        make_bg_surfaces();
    }
    ~Panorama() {
        free_bg_surfaces();
        clear_sky_picture();
    }
};

constexpr int PITCH = 1024;

struct Target {
    std::vector<uint16_t> px = std::vector<uint16_t>(PITCH * 400, 0xDEAD);
    uint16_t at(int x, int y) const { return px[size_t(y) * PITCH + x]; }
};

TEST(GlideBackground, ConvertsThePictureWithoutItsExtraBytes) {
    Panorama p(10, 3);
    ASSERT_NE(Background, nullptr);
    EXPECT_EQ(background_width, 10);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 10; x++) EXPECT_EQ(Background[y * 10 + x], p.pixel(x, y));
    free_bg_surfaces();
    EXPECT_EQ(Background, nullptr);
    copy_background(nullptr, PITCH, 600, 360, 0, 0);   // nothing to copy from or to
}

TEST(GlideBackground, RowsWrapInPiecesUntilTheTargetIsCovered) {
    struct Case {
        int width, scroll;
    } cases[] = {
        {700, 600},    // 100 then 500
        {200, 150},    // narrower than the target: 50, 200, 200, 150
        {200, -50},    // a negative scroll is taken modulo the width
        {1800, 0},
    };
    for (const Case& c : cases) {
        Panorama p(c.width, 20);
        Target t;
        copy_background(t.px.data() + 5, PITCH, 600, 20, 0, c.scroll);
        int start = ((c.scroll % c.width) + c.width) % c.width;
        for (int y : {0, 7, 19})
            for (int x : {0, 1, 99, 100, 101, 349, 599})
                ASSERT_EQ(t.at(5 + x, y), p.pixel((start + x) % c.width, y)) << c.width << " " << x << " " << y;
        EXPECT_EQ(t.at(4, 0), 0xDEAD);
        EXPECT_EQ(t.at(605, 0), 0xDEAD);
    }
}

TEST(GlideBackground, OnlyTheRowsThePictureCoversAreCopied) {
    Panorama p(640, 100);
    struct Case {
        int top, first, last;   // target rows written: first..last - 1
    } cases[] = {{-400, 0, 0}, {-10, 10, 110}, {0, 0, 100}, {40, 0, 60}, {100, 0, 0}, {-2000000000, 0, 0}};
    for (const Case& c : cases) {
        Target t;
        copy_background(t.px.data(), PITCH, 600, 360, c.top, 0);
        for (int y = 0; y < 360; y++) {
            bool written = y >= c.first && y < c.last;
            ASSERT_EQ(t.at(3, y), written ? p.pixel(3, c.top + y) : 0xDEAD) << c.top << " row " << y;
        }
    }
}

TEST(GlideStreamSky, OffsetsFollowTheTurnAndWrap) {
    float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    stream_sky = StreamSky{};
    memcpy(stream_sky.previous, m, sizeof m);
    stream_sky.h_offset = 10;
    stream_sky.v_offset = 20;
    stream_sky_step(m, 0);
    EXPECT_EQ(stream_sky.h_offset, 10);
    EXPECT_EQ(stream_sky.v_offset, 20);
    // A horizontal offset of exactly -600 wraps to 0; the eye's shift counts.
    stream_sky.h_offset = 0;
    stream_sky_step(m, 600);
    EXPECT_EQ(stream_sky.h_offset, 0);
    stream_sky_step(m, 5);
    EXPECT_EQ(stream_sky.h_offset, 595);
    // A turn: 300 x (M0 Q4 - M4 Q0) columns, 180 x (M6 Q10 - M10 Q6) rows.
    float turned[12] = {0.8f, 0, 0, 0, -0.6f, 0, 0.5f, 0, 0, 0, 1, 0};
    stream_sky.h_offset = 100;
    stream_sky.v_offset = 100;
    stream_sky_step(turned, 0);
    EXPECT_EQ(stream_sky.h_offset, 100 + 180);   // 300 x (0 - (-0.6) x 1)
    EXPECT_EQ(stream_sky.v_offset, 100 + 90);    // 180 x (0.5 x 1 - 0)
    EXPECT_EQ(memcmp(stream_sky.previous, turned, sizeof turned), 0);
    // Nothing a matrix holds leaves the offsets outside the picture.
    float wild[12] = {1e30f, 0, 0, 0, -1e30f, 0, __builtin_nanf(""), 0, 0, 0, 1e30f, 0};
    stream_sky_step(wild, 0);
    stream_sky_step(wild, -2000000000);
    EXPECT_GE(stream_sky.h_offset, 0);
    EXPECT_LT(stream_sky.h_offset, STREAM_SKY_W);
    EXPECT_GE(stream_sky.v_offset, 0);
    EXPECT_LT(stream_sky.v_offset, STREAM_SKY_H);
}

TEST(GlideStreamSky, RowsAndColumnsStartAtTheOffsets) {
    std::vector<uint8_t> picture(STREAM_SKY_W * STREAM_SKY_H);
    for (int y = 0; y < STREAM_SKY_H; y++)
        for (int x = 0; x < STREAM_SKY_W; x++) picture[y * STREAM_SKY_W + x] = uint8_t(x ^ y);
    uint16_t colours[256];
    for (int i = 0; i < 256; i++) colours[i] = uint16_t(0x1000 + i);
    stream_sky = StreamSky{};
    stream_sky.h_offset = 590;
    stream_sky.v_offset = 355;
    Target t;
    copy_stream_sky(t.px.data(), PITCH, picture.data(), colours);
    for (int r : {0, 4, 5, 359})
        for (int c : {0, 9, 10, 599})
            ASSERT_EQ(t.at(c, r), 0x1000 + uint8_t(((590 + c) % 600) ^ ((355 + r) % 360))) << c << " " << r;
    EXPECT_EQ(t.at(600, 0), 0xDEAD);
}

}  // namespace

// ---- draw_background on the board ----

#include "platform/raster16.h"
#include "tests/3dfx/glide_fixture.h"

namespace {

struct GlideBackdrop : GlideDisplay {
    void TearDown() override {
        background_mode = 0;
        clear_sky_picture();
        GlideDisplay::TearDown();
    }
    // Scroll x is x_offset - w / 2 at heading 0 (no camera).
    static void place(int32_t x_offset, int32_t y_offset) {
        sky_picture.x_offset = x_offset;
        sky_picture.y_offset = y_offset;
        sky_picture.top_colour = 0x21212121;
        sky_picture.bottom_colour = 0x22222222;
    }
    // The Panorama's texture palette: entry i is (0, i, i).
    static uint32_t palette_colour(int i) { return uint32_t(i) << 8 | uint32_t(i); }
};

TEST_F(GlideBackdrop, TheVisibleRowsAreCopiedInPiecesThatWrapAndTheSkyFillsTheRest) {
    struct Case {
        int width, height;
        int32_t x_offset, y_offset;
        ViewOrigin at;
        ViewSize size;
        int32_t scroll_x;                  // where the copy starts
        std::vector<GlideClear> clears;    // in screen coordinates
        int locks;
    };
    const Case cases[] = {
        // 600 wide with the scroll 100 before the edge: pieces of 100 and 500;
        // the picture's 100 rows from target row 130 on (y offset 50).
        {700, 100, 700 - 100 + 300, 50, {0, 0}, {600, 360}, 600,
         {{20, 60, 620, 190, palette_colour(0x21)}, {20, 290, 620, 420, palette_colour(0x22)}}, 1},
        // A panorama narrower than the target: wrapped pieces.
        {200, 400, 50, 200, {0, 0}, {600, 360}, 150, {}, 1},
        // The scope square, all of it above the picture: only the sky above.
        {640, 100, 0, -1000, {108, 80}, {384, 280}, 448, {{128, 140, 512, 420, palette_colour(0x21)}}, 0},
        // All of it below.
        {640, 100, 0, 1000, {0, 0}, {600, 360}, 340, {{20, 60, 620, 420, palette_colour(0x22)}}, 0},
    };
    for (const Case& c : cases) {
        Panorama p(c.width, c.height);
        place(c.x_offset, c.y_offset);
        clear_view();
        take_log();
        draw_background(&c.at, &c.size);
        std::string log = take_log();
        EXPECT_EQ(sky_picture.scroll_x, c.scroll_x) << c.width;
        EXPECT_EQ(logged_clears(log), c.clears) << c.width;
        EXPECT_EQ(count_lines(log, "grLfbLock"), c.locks) << c.width;
        if (!c.clears.empty()) {
            EXPECT_EQ(last_clip(log), "grClipWindow 20 60 620 420");
        }
        std::vector<uint16_t> back = buffer(GR_BUFFER_BACKBUFFER);
        int top = sky_picture.scroll_y, wrong = 0;
        for (int y = 0; y < c.size.h; y++) {
            int row = top + y;
            if (row < 0 || row >= c.height) continue;
            for (int x : {0, 99, 100, 101, 199, 200, 383, 499, 599}) {
                if (x >= c.size.w) continue;
                uint16_t got = back[size_t(60 + c.at.y + y) * 640 + 20 + c.at.x + x];
                wrong += got != p.pixel((c.scroll_x + x) % c.width, row);
            }
        }
        EXPECT_EQ(wrong, 0) << c.width;
    }
}

TEST_F(GlideBackdrop, ModeOneClearsInEntry16AndOtherModesDrawNothing) {
    Panorama p(640, 100);
    const ViewSize size{600, 360};
    background_mode = 1;
    draw_background(nullptr, &size);
    EXPECT_EQ(logged_clears(take_log()), (std::vector<GlideClear>{{20, 60, 620, 420, palette_colour(16)}}));
    background_mode = 2;
    draw_background(nullptr, &size);
    std::string log = take_log();
    EXPECT_EQ(count_lines(log, "grBufferClear"), 0);
    EXPECT_EQ(count_lines(log, "grLfbLock"), 0);
}

TEST_F(GlideBackdrop, TheFlashCoversTheRowsCopied) {
    Panorama p(640, 100);
    place(300, 50);
    const ViewSize size{600, 360};
    draw_background(nullptr, &size);
    EXPECT_EQ(testing_glide_calls("grDrawTriangle"), 0) << "no tint, no flash";
    tint_palette(100, 100);
    take_log();
    draw_background(nullptr, &size);
    std::string log = take_log();
    EXPECT_EQ(translucent_colours[8], 0xC8FF8080u);
    EXPECT_EQ(count_lines(log, "grDrawTriangle"), 2);
    EXPECT_NE(log.find("grConstantColorValue 0xC8FF8080\n"), std::string::npos);
    std::vector<uint16_t> back = buffer(GR_BUFFER_BACKBUFFER);
    // Row 130 of the view is the picture's first: flashed; the sky above is not.
    uint32_t under = r16_expand(R16_PIXEL_565, p.pixel(0, 0));
    uint32_t red = ((under >> 16) * 55 + 255 * 200 + 127) / 255;
    EXPECT_EQ(back[size_t(60 + 130) * 640 + 20] >> 11, red >> 3);
    uint32_t sky = texture_palette[0x21];
    EXPECT_EQ(back[size_t(60 + 129) * 640 + 20], pack_rgb565(uint8_t(sky >> 16), uint8_t(sky >> 8), uint8_t(sky)))
        << "the sky above is not flashed";
    tint_palette(0, 0);
}

}  // namespace

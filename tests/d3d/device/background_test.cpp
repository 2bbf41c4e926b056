// The backdrop: its surfaces, the scroll and the pieces blitted across the
// wrap, the sky fills, the background modes and texture; the explosion
// frames; the movie call-backs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3d/device/background.h"
#include "d3d/hw/backdrop.h"
#include "d3d/device/screen.h"
#include "main/app/memblock.h"
#include "main/app/palette.h"
#include "main/frontend/optdispl.h"
#include "main/level/camera.h"
#include "main/level/loadlevel.h"
#include "main/render/sky.h"
#include "tests/d3d/device/d3dworld.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/levels.h"

namespace {

// Tests open the display, describe a picture with sky(), turn it into surfaces with
// make_bg_surfaces() and then read back pixels or the logged blits of draw_background. The order
// matters, because the surfaces are made from sky_picture as it stands at that moment. The global
// camera is replaced by a zeroed one for the length of a test, so only the heading a test sets
// moves the scroll.
struct Backdrop : D3dWorld {
    Camera* kept_camera = nullptr;
    uint8_t palette[768];

    void SetUp() override {
        D3dWorld::SetUp();
        kept_camera = camera;
        camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
        // Entry n gets the components 15n, 15n + 5 and 15n + 10 modulo 256, so neighbouring
        // entries differ and a picture read one step off shows up.
        for (int i = 0; i < 768; i++) palette[i] = uint8_t(i * 5);
        background_mode = 0;
    }
    // The global camera pointer is put back before the base class tears down, so it is not left on
    // the test's own Camera.
    void TearDown() override {
        free_bg_surfaces();
        clear_sky_picture();
        camera = kept_camera;
        D3dWorld::TearDown();
    }
    bool open_backdrop() {
        if (!open()) return false;
        set_texture_palette(palette, 3);
        set_palette(0, 256, palette);
        set_texture_mode(1);
        return true;
    }
    // A picture of width x height, texel (x, y) = (x / 7 + y) & 255, rows of
    // width + 4; above it colour 3, below it colour 4.
    static void sky(int32_t width, int32_t height, int32_t y_offset) {
        // Each call starts from a cleared picture, so with width 0 no pixels are set and only the
        // two colours and the offset remain for the fills.
        clear_sky_picture();
        SkyPicture& s = sky_picture;
        s.width = width;
        s.height = height;
        // The size counts the 4 extra texels of each row; width alone does not give the step from
        // row to row.
        s.picture_size = (width + 4) * height;
        s.top_colour = 0x03030303;
        s.bottom_colour = 0x04040404;
        s.y_offset = y_offset;
        if (width > 0) {
            uint8_t* p = static_cast<uint8_t*>(space_calloc(size_t(width + 4) * size_t(height)));
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width + 4; x++) p[y * (width + 4) + x] = uint8_t(x / 7 + y);
            s.pixels = p;
        }
    }
    // The log is copied out, so the result stays valid when a later step logs again. Tests call
    // testing_dd_log_ops(true) before each drawing to start the log anew.
    static std::vector<TestingDdOp> ops() {
        return std::vector<TestingDdOp>(testing_dd_ops(), testing_dd_ops() + testing_dd_op_count());
    }
};

TEST_F(Backdrop, ThreeSurfacesHoldTheColumnsThroughTheTexturePalette) {
    ASSERT_TRUE(open_backdrop());
    sky(1800, 50, 25);
    make_bg_surfaces();
    ASSERT_EQ(d3d_background.surface_count, 3);
    DdSurfaceDesc d{};
    // A surface holds at most 640 columns, so 1800 columns split into 640, 640 and 520.
    int widths[3] = {640, 640, 520};
    for (int j = 0; j < 3; j++) {
        ASSERT_EQ(dd_surface_get_desc(d3d_background.surfaces[j], &d), DD_OK);
        EXPECT_EQ(d.width, widths[j]);
        EXPECT_EQ(d.height, 50);
    }
    uint16_t table[256];
    palette_to_565(table, 256, palette);
    std::vector<uint16_t> s2 = read_surface16(d3d_background.surfaces[2], 520, 50);
    // Surface 2 starts at picture column 1280. Its pixel (10, 3) is texel 1290 / 7 + 3 = 187,
    // looked up in the converted palette.
    EXPECT_EQ(s2[3 * 520 + 10], table[uint8_t((1280 + 10) / 7 + 3)]);
    // A brightness step converts them again.
    config.Brightness = 2;
    remake_bg_surfaces();
    // The conversion depends on the brightness, so the expected table has to be built again as
    // well.
    palette_to_565(table, 256, palette);
    s2 = read_surface16(d3d_background.surfaces[2], 520, 50);
    EXPECT_EQ(s2[3 * 520 + 10], table[uint8_t((1280 + 10) / 7 + 3)]);
    free_bg_surfaces();
    EXPECT_EQ(d3d_background.surfaces[0], nullptr);
    remake_bg_surfaces();   // none to remake
    EXPECT_EQ(d3d_background.surfaces[0], nullptr);
}

TEST_F(Backdrop, TheScrollAndThePiecesAcrossTheWrap) {
    ASSERT_TRUE(open_backdrop());
    sky(1800, 100, 50);
    make_bg_surfaces();
    struct Piece {
        int surface, from, columns;
    };
    // The heading counts 5 columns a degree and marks the middle of the target: heading 12 gives
    // 60 - 300 = -240, which wraps to 1560 in 1800 columns. That is column 280 of surface 2, with
    // 240 columns left before the picture starts over in surface 0 for the other 360.
    struct Case {
        float heading;
        int32_t scroll;
        std::vector<Piece> pieces;
    } cases[] = {
        {-90.0f, 1050, {{1, 410, 230}, {2, 0, 370}}},
        {0.0f, 1500, {{2, 220, 300}, {0, 0, 300}}},
        {12.0f, 1560, {{2, 280, 240}, {0, 0, 360}}},
        {60.0f, 0, {{0, 0, 600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        camera->yaw = c.heading;
        testing_dd_log_ops(true);
        ViewSize size{600, 100};
        draw_background(nullptr, &size);
        EXPECT_EQ(sky_picture.scroll_x, c.scroll);
        // Half the target height less the offset, 50 - 50, puts the picture's first row at the top
        // of the target.
        EXPECT_EQ(sky_picture.scroll_y, 0);
        std::vector<TestingDdOp> done = ops();
        ASSERT_EQ(done.size(), c.pieces.size());
        int x = 20;
        for (size_t i = 0; i < done.size(); i++) {
            const TestingDdOp& op = done[i];
            EXPECT_EQ(op.kind, TESTING_DD_OP_COPY);
            EXPECT_EQ(op.src, d3d_background.surfaces[c.pieces[i].surface]) << i;
            EXPECT_EQ(op.src_rect.left, c.pieces[i].from) << i;
            EXPECT_EQ(op.src_rect.right - op.src_rect.left, c.pieces[i].columns) << i;
            EXPECT_EQ(op.dst_rect.left, x) << i;
            EXPECT_EQ(op.dst_rect.top, 60);
            EXPECT_EQ(op.dst_rect.bottom, 160);
            x += c.pieces[i].columns;
        }
        // The pieces run from 20 to 620, the full 600 columns of the view, with no gap or overlap.
        EXPECT_EQ(x, 620);
    }
}

TEST_F(Backdrop, FillsAboveAndBelowThePicture) {
    ASSERT_TRUE(open_backdrop());
    struct Case {
        const char* what;
        int32_t width, height, y_offset;
        int32_t mode;
        std::vector<TestingDdOp> want;   // kind, rows and colour
    };
    // These are read after the display is open, because set_palette has to fill screen_colours
    // first.
    const uint16_t above = screen_colours[3], below = screen_colours[4];
    auto fill = [](int top, int bottom, uint32_t colour) {
        TestingDdOp o{};
        o.kind = TESTING_DD_OP_FILL;
        o.dst_rect = DdRect{20, 60 + top, 620, 60 + bottom};
        o.colour = colour;
        return o;
    };
    auto copy = [](int top, int bottom) {
        TestingDdOp o{};
        o.kind = TESTING_DD_OP_COPY;
        o.dst_rect = DdRect{20, 60 + top, 620, 60 + bottom};
        return o;
    };
    // The picture's top row lies at 180 - y_offset in a target of 360 rows: offset 100 gives rows
    // 80 to 180, while -1000 and 1000 push it out at the bottom and the top. Both fills come
    // before the copy, and the order is checked.
    const Case cases[] = {
        {"the target above the picture", 640, 100, -1000, 0, {fill(0, 360, above)}},
        {"the target below the picture", 640, 100, 1000, 0, {fill(0, 360, below)}},
        {"rows above, the picture, rows below", 640, 100, 100, 0,
         {fill(0, 80, above), fill(180, 360, below), copy(80, 180)}},
        {"no picture: the fills alone", 0, 0, 0, 0, {fill(0, 180, above), fill(180, 360, below)}},
        {"mode 1: one fill of colour 0", 640, 100, 100, 1, {fill(0, 360, 0)}},
        {"mode 2: nothing", 640, 100, 100, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old surfaces go before sky() replaces the picture they were made from.
        free_bg_surfaces();
        sky(c.width, c.height, c.y_offset);
        make_bg_surfaces();
        background_mode = c.mode;
        // 64 * 5 = 320 although this picture is 640 wide: the columns per degree do not follow the
        // picture's width.
        camera->yaw = 64.0f;   // column 320 - 300: no wrap
        testing_dd_log_ops(true);
        ViewSize size{600, 360};
        draw_background(nullptr, &size);
        std::vector<TestingDdOp> done = ops();
        ASSERT_EQ(done.size(), c.want.size());
        for (size_t i = 0; i < done.size(); i++) {
            EXPECT_EQ(done[i].kind, c.want[i].kind) << i;
            EXPECT_EQ(done[i].dst_rect.top, c.want[i].dst_rect.top) << i;
            EXPECT_EQ(done[i].dst_rect.bottom, c.want[i].dst_rect.bottom) << i;
            EXPECT_EQ(done[i].dst_rect.left, 20) << i;
            EXPECT_EQ(done[i].dst_rect.right, 620) << i;
            if (done[i].kind == TESTING_DD_OP_FILL) {
                EXPECT_EQ(done[i].colour, c.want[i].colour) << i;
            } else {
                EXPECT_EQ(done[i].src_rect.top, 0);
                EXPECT_EQ(done[i].src_rect.left, 20);
            }
        }
    }
}

TEST_F(Backdrop, ATargetElsewhereInTheViewAndANarrowPicture) {
    ASSERT_TRUE(open_backdrop());
    sky(200, 40, 20);   // narrower than half the target: the scroll still wraps into it
    make_bg_surfaces();
    camera->yaw = 0.0f;
    testing_dd_log_ops(true);
    ViewOrigin at{100, 10};
    ViewSize size{500, 40};
    draw_background(&at, &size);
    // -250 needs the width added twice to come into range; adding 200 once would leave -50.
    EXPECT_EQ(sky_picture.scroll_x, 150);   // (0 - 250) mod 200
    std::vector<TestingDdOp> done = ops();
    ASSERT_EQ(done.size(), 4u);   // 50, then 200, 200 and 50 columns
    EXPECT_EQ(done[0].dst_rect.left, 120);
    EXPECT_EQ(done[0].dst_rect.top, 70);
    EXPECT_EQ(done[0].src_rect.left, 150);
    EXPECT_EQ(done[3].dst_rect.right, 620);
    std::vector<uint16_t> screen = read_surface16(d3d_display.objects.draw_surface, 640, 480);
    // The columns sit on both sides of the first seam, just past the second one and at both ends.
    // At x = 50 the picture starts over at column 0, so row 5 shows colour 5.
    for (int x : {0, 49, 50, 251, 499}) {
        int column = (150 + x) % 200;
        EXPECT_EQ(screen[size_t(70 + 5) * 640 + 120 + x], screen_colours[uint8_t(column / 7 + 5)]) << x;
    }
}

TEST_F(Backdrop, TheBackgroundTextureIsThePictureAtItsRowPitch) {
    ASSERT_TRUE(open_backdrop());
    sky(300, 20, 0);
    make_bg_texture();
    TextureRecord* t = material_texture(&bg_texture_picture);
    ASSERT_NE(t, nullptr);
    // The 4 extra texels count as part of the texture, so its width and pitch agree. The texels
    // are the sky picture's own memory, not a copy, and must stay in place while the texture is in
    // use.
    EXPECT_EQ(t->source_width, 304);
    EXPECT_EQ(t->source_pitch, 304);
    EXPECT_EQ(t->texels, sky_picture.pixels);
    free_bg_texture();
    EXPECT_EQ(bg_texture_picture.texture, 0u);
    EXPECT_EQ(texture_registered_count(), 0);
}

TEST_F(Backdrop, ExplosionFramesStepDownTheStrip) {
    ASSERT_TRUE(open_backdrop());
    memblock.units = 64;
    init_memblock();
    Material list[2] = {};
    uint8_t* texels = static_cast<uint8_t*>(space_calloc(16 * 8 * 3));
    memcpy(list[0].name, "OTHER", 5);
    memcpy(list[1].name, "EXPLODE", 7);
    for (Material& m : list) {
        m.width = 16;
        m.height = 8;
        m.log2_width = 4;
        // The upper half of the flags holds the frame count, 3 here, and the frames lie one below
        // the other in texels.
        m.flags = 3 << 16;
        m.texels = texels;
    }
    material_state.level_list = list;
    material_state.level_count = 1;   // no EXPLODE yet
    make_explosion_textures();
    std::string log = log_text();
    size_t first = log.find("D3D :- Explosion texture not found");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("D3D :- Explosion texture not found", first + 1), std::string::npos) << "logged once";
    EXPECT_EQ(explosion_frame_count, 0);
    EXPECT_EQ(explosion_frames, nullptr);

    material_state.level_count = 2;
    make_explosion_textures();
    ASSERT_EQ(explosion_frame_count, 3);
    // Frame 0 is the level's own material and only frames 1 and 2 are made, which is why freeing
    // them lowers the registered count by 2.
    EXPECT_EQ(explosion_frames[0], &list[1]);
    for (int j = 1; j < 3; j++) {
        TextureRecord* t = material_texture(explosion_frames[j]);
        ASSERT_NE(t, nullptr) << j;
        // A frame is 16 * 8 = 128 bytes, so frame 2 starts 256 bytes into the strip.
        EXPECT_EQ(t->texels, texels + j * 16 * 8);
        EXPECT_EQ(t->source_pitch, 16);
        // Comparing 8 characters takes in the closing zero, so a longer name would not pass.
        EXPECT_EQ(strncmp(explosion_frames[j]->name, "EXPLODE", 8), 0);
    }
    // A drawn frame is held to the strip.
    struct Bound {
        int frame, shown;
    } bounds[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 2}, {40, 2}};
    for (const Bound& b : bounds) EXPECT_EQ(explosion_frame_texture(b.frame), explosion_frames[b.shown]) << b.frame;
    int registered = texture_registered_count();
    free_explosion_textures();
    EXPECT_EQ(explosion_frame_count, 0);
    EXPECT_EQ(explosion_frame_texture(0), nullptr);
    EXPECT_EQ(texture_registered_count(), registered - 2);

    // A delta animation holds one frame: none is made past it.
    list[1].flags = 3 << 16 | MATERIAL_DELTA_ANIM;
    registered = texture_registered_count();
    make_explosion_textures();
    EXPECT_EQ(explosion_frame_count, 1);
    EXPECT_EQ(explosion_frame_texture(2), &list[1]);
    EXPECT_EQ(texture_registered_count(), registered);
    log = log_text();
    first = log.find("D3D :- Explosion texture is a delta animation");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("D3D :- Explosion texture is a delta animation", first + 1), std::string::npos);
    free_explosion_textures();

    // A still EXPLODE has no frames to make.
    list[1].flags = 0;
    make_explosion_textures();
    EXPECT_EQ(explosion_frame_count, 0);
    // The list is a local array, so the global must let go of it before the test returns.
    material_state.level_list = nullptr;
    material_state.level_count = 0;
    free_memblock();
}

TEST_F(Backdrop, MoviePaletteAndFrames) {
    // The padding is set before the display opens, so that a row's pitch differs from its width on
    // the surfaces made from then on.
    testing_dd_set_pitch_padding(6);
    ASSERT_TRUE(open_backdrop());
    uint8_t movie_palette[768] = {};
    movie_palette[30] = 63, movie_palette[31] = 1, movie_palette[32] = 0;
    movie_palette[33] = 32, movie_palette[34] = 16, movie_palette[35] = 62;
    set_movie_palette(movie_palette, 10, 2);
    uint8_t rgb[768];
    get_palette(rgb);
    // Movie components have 6 bits and widen by repeating their top bits: 32 becomes 32 * 4 + 32 /
    // 16 = 130, and 63 reaches the full 255.
    EXPECT_EQ(rgb[30], 255);
    EXPECT_EQ(rgb[31], 4);
    EXPECT_EQ(rgb[32], 0);
    EXPECT_EQ(rgb[33], 130);
    EXPECT_EQ(rgb[34], 65);
    EXPECT_EQ(rgb[35], 251);
    EXPECT_EQ(screen_colours[10], pack_rgb565(255, 4, 0));

    // An 8-bit movie surface of another pitch than the screen's.
    DdSurfaceDesc d{};
    d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.width = 320;
    d.height = 200;
    d.format = DdPixelFormat{8, true, 0, 0, 0, 0};
    DdSurface* movie = nullptr;
    ASSERT_EQ(dd_create_surface(d3d_display.objects.dd, &d, &movie), DD_OK);
    DdSurfaceDesc l{};
    ASSERT_EQ(dd_surface_lock(movie, &l, DDLOCK_WAIT), DD_OK);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) static_cast<uint8_t*>(l.pixels)[y * l.pitch + x] = uint8_t(x + y);
    dd_surface_unlock(movie, l.pixels);
    for (int i = 0; i < 256; i++) screen_colours[i] = uint16_t(0x100 + i);
    // The source corner is (10, 5), the size 100 x 50 and the target (30, 40), counted from the
    // screen's corner and not the view's. The first pixel has index 10 + 5 = 15 and so shows
    // 0x10F.
    EXPECT_EQ(blit_movie_frame(movie, 320, 200, 10, 5, 100, 50, 30, 40), DD_OK);
    std::vector<uint16_t> front(640 * 480);
    ASSERT_TRUE(testing_read_screen(reinterpret_cast<uint8_t*>(front.data())));
    for (int y : {0, 49})
        for (int x : {0, 99}) EXPECT_EQ(front[size_t(40 + y) * 640 + 30 + x], 0x100 + uint8_t(10 + x + 5 + y));
    // The pixel just above the frame and the one just right of it must still be black.
    EXPECT_EQ(front[size_t(39) * 640 + 30], 0);
    EXPECT_EQ(front[size_t(40) * 640 + 130], 0);
    // A failed lock of the movie surface unlocks the screen again.
    testing_dd_fail(TESTING_DD_LOCK, DDERR_SURFACELOST, 1, 1);
    EXPECT_EQ(blit_movie_frame(movie, 320, 200, 0, 0, 10, 10, 0, 0), DDERR_SURFACELOST);
    // This call could not lock the screen if the failed one had left it locked.
    EXPECT_EQ(blit_movie_frame(movie, 320, 200, 0, 0, 10, 10, 0, 0), DD_OK);
    dd_surface_release(movie);
}

TEST_F(Backdrop, TheBrightnessKeyRemakesTexturesAndBackground) {
    ASSERT_TRUE(open_backdrop());
    sky(100, 10, 5);
    make_bg_surfaces();
    begin_scene();
    uint8_t* texels = static_cast<uint8_t*>(space_calloc(16));
    TextureRecord* t = register_texture(texels, texture_palette, 4, 4, 0, 4);
    ASSERT_EQ(use_texture(t), 1);
    uint16_t before = read_surface16(d3d_background.surfaces[0], 100, 10)[0];
    config.Brightness = 0;
    optdispl_cycle_brightness();
    EXPECT_EQ(config.Brightness, 1);
    // The texture stays registered but loses its converted copy, which was made at the old
    // brightness.
    EXPECT_EQ(texture_resident_count(), 0);
    EXPECT_EQ(t->stamp, 0u);
    ASSERT_NE(d3d_background.surfaces[0], nullptr);
    uint16_t after = read_surface16(d3d_background.surfaces[0], 100, 10)[0];
    EXPECT_NE(after, before);
    uint16_t table[256];
    palette_to_565(table, 256, palette);
    // Texel (0, 0) has index 0, so the new pixel is entry 0 converted at the new brightness.
    EXPECT_EQ(after, table[0]);
}

TEST(D3dLevelData, ASkyWiderThanTheThreeSurfacesIsBadData) {
    // Three surfaces of 640 columns hold 1920, so 1921 is the first width refused. The pixel data
    // is sized to fit in both cases, which leaves the width as the only reason to refuse.
    for (int32_t width : {1920, 1921}) {
        DtiLevel l = sample_level_data(2);
        l.sky_width = width;
        l.sky_height = 4;
        l.sky_pixels = Bytes(size_t(width + 4) * 4, 7);
        Bytes b = dti_image("LEVEL2.DTI", l);
        EXPECT_EQ(check_level_data(b.data(), uint32_t(b.size())), width <= 1920) << width;
    }
}

}  // namespace

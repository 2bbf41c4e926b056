// The Glide polygon state of each colour code and the primitives, on the
// board stand-in: what is sent and what lands in the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "d3d/hw/backdrop.h"
#include "d3d/hw/prims.h"
#include "main/level/camera.h"
#include "main/render/clip.h"
#include "main/render/sky.h"
#include "platform/space.h"
#include "tests/3dfx/glide_fixture.h"

namespace {

// Palette entry i = (i, 2 i, 255 - i); entry 9 black.
std::vector<uint8_t> test_palette() {
    // Green wraps at 256: entry 200 has green 400 - 256 = 144.
    std::vector<uint8_t> rgb(768);
    for (int i = 0; i < 256; i++) {
        rgb[3 * i] = uint8_t(i);
        rgb[3 * i + 1] = uint8_t(2 * i);
        rgb[3 * i + 2] = uint8_t(255 - i);
    }
    // Bytes 27 to 29 are entry 9. The masked texture uses it as an index that is not 0 but whose
    // colour is black.
    rgb[27] = rgb[28] = rgb[29] = 0;
    return rgb;
}

// Packs an entry as 0x00RRGGBB with the top byte 0: entry 5 is (5, 10, 250), which gives
// 0x00050AFA.
uint32_t palette_colour(int i) {
    const std::vector<uint8_t> p = test_palette();
    return uint32_t(p[3 * i]) << 16 | uint32_t(p[3 * i + 1]) << 8 | p[3 * i + 2];
}

ScreenVertex at(float x, float y, float z = 2.0f) {
    ScreenVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.sx = x;
    v.sy = y;
    return v;
}

struct GlidePrims : GlideDisplay {
    // Material 0 a plain 8 x 8 texture, 1 a masked one, 2 a material with no
    // texels, latched as the face-material table.
    Material* materials = nullptr;
    ref32<Material>* table = nullptr;
    uint8_t* texels = nullptr;

    // The order matters: the base class opens the display first, and the texture mode is set
    // before make_texture, which registers nothing in mode 0. Screen and texture palettes get the
    // same entries, so a textured pixel can be compared with screen_colours.
    void SetUp() override {
        GlideDisplay::SetUp();
        std::vector<uint8_t> rgb = test_palette();
        set_palette(0, 256, rgb.data());
        set_texture_palette(rgb.data(), 3);
        set_texture_mode(1);
        materials = static_cast<Material*>(space_calloc(3 * sizeof(Material)));
        table = static_cast<ref32<Material>*>(space_calloc(3 * sizeof(ref32<Material>)));
        texels = static_cast<uint8_t*>(space_calloc(2 * 64));
        for (int i = 0; i < 64; i++) {
            // The index depends on the column only: columns 0 to 7 hold 10 to 17.
            texels[i] = uint8_t(10 + i % 8);
            // The masked one: index 0 on the left half, black entry 9 on row 0.
            texels[64 + i] = i % 8 < 4 ? 0 : i < 8 ? 9 : 20;
        }
        // Material 2 is left out and stays zeroed, so it has neither texels nor a texture.
        for (int m = 0; m < 2; m++) {
            materials[m].width = materials[m].height = 8;
            materials[m].log2_width = 3;
            materials[m].flags = m == 1 ? TEXTURE_MASKED : 0;
            materials[m].texels = texels + 64 * m;
            make_texture(&materials[m]);
        }
        for (int m = 0; m < 3; m++) table[m] = &materials[m];
        latched_face_materials = table;
        // Puts the low byte of the index in the top and bottom bytes, so a colour shows which
        // entry was taken: entry 1 is 0x01000001, and entry 383 is 0x7F00007F because 383 & 0xFF =
        // 127.
        for (int i = 0; i < TRANSLUCENT_COLOURS; i++) translucent_colours[i] = uint32_t(i & 0xFF) * 0x01000001u;
        // Sends the default state and drops its log, so a test starts from a known cache and sees
        // only its own calls.
        glide_default_state();
        take_log();
    }
    // The textures are released before the base class closes the display they were loaded on.
    void TearDown() override {
        latched_face_materials = nullptr;
        free_bg_texture();
        clear_sky_picture();
        release_all_textures();
        GlideDisplay::TearDown();
    }
    // Takes screen coordinates, so the tests add 20 and 60 to a view position. Each call reads the
    // whole buffer.
    uint16_t back(int x, int y) { return buffer(GR_BUFFER_BACKBUFFER)[size_t(y) * 640 + x]; }
};

TEST_F(GlidePrims, EachCodeGivesItsTextureColourAndMode) {
    struct Case {
        int code;
        bool with_slot, gouraud;
        int32_t mode;
        uint32_t colour;
        bool textured;
    };
    // Codes from -1029 to -1412 take translucent entry -1029 - code: -1030 gives 1 and -1412 gives
    // 383. One further, -1413 is opaque again with palette entry 1413 & 0xFF = 133. Codes -1025
    // and -1026 are translucent too, with entries 1 and 2. Material codes that end up without a
    // texture take palette entry 1, whatever the code.
    const Case cases[] = {
        {0, true, false, GLIDE_MODE_TEXTURED, 0xFFFFFFFF, true},
        {1, true, false, GLIDE_MODE_TEXTURED, 0xFFFFFFFF, true},  // masked: keying, mode without the bit
        {2, true, false, GLIDE_MODE_FLAT, palette_colour(1), false},
        {-5, true, false, GLIDE_MODE_FLAT, palette_colour(5), false},
        {-1028, true, false, GLIDE_MODE_FLAT, palette_colour(4), false},
        {-1000, true, false, GLIDE_MODE_FLAT, palette_colour(1000 & 0xFF), false},  // no background slot
        {-1025, true, false, GLIDE_MODE_TRANSLUCENT, 0x01000001, false},
        {-1030, true, false, GLIDE_MODE_TRANSLUCENT, 0x01000001, false},
        {-1029 - 383, true, false, GLIDE_MODE_TRANSLUCENT, 0x7F00007F, false},
        {-1029 - 384, true, false, GLIDE_MODE_FLAT, palette_colour((1029 + 384) & 0xFF), false},
        // Without a texture request: iterated.
        {0, false, false, GLIDE_MODE_ITERATED, palette_colour(1), false},
        {-5, false, false, GLIDE_MODE_ITERATED, palette_colour(5), false},
        {-1026, false, false, GLIDE_MODE_TRANSLUCENT_ITERATED, 0x02000002, false},
        {-5, true, true, GLIDE_MODE_ITERATED, palette_colour(5), false},
    };
    for (const Case& c : cases) {
        // Starts as a pointer that is not null, so the check below can tell a slot set to null
        // from one left untouched.
        TextureSlot* slot = reinterpret_cast<TextureSlot*>(1);
        uint32_t colour = 0;
        // A null slot pointer asks for no texture, and the colour is then iterated over the
        // vertices. The gouraud flag does the same for a flat code even when a slot is passed.
        int32_t mode = select_poly_state(c.code, c.with_slot ? &slot : nullptr, &colour, c.gouraud);
        EXPECT_EQ(mode, c.mode) << c.code;
        EXPECT_EQ(colour, c.colour) << c.code;
        if (c.with_slot) {
            EXPECT_EQ(slot != nullptr, c.textured) << c.code;
        }
        // The cast keeps 0xFFFFFFFF at 4294967295 instead of letting it compare equal to -1.
        EXPECT_EQ(glide_state.constant_colour, int64_t(c.colour)) << c.code;
        // The masked bit appears in the cached mode only; the returned mode leaves it out.
        EXPECT_EQ((glide_state.mode & GLIDE_MODE_MASKED) != 0, c.code == 1 && c.with_slot) << c.code;
    }
    // Only materials 0 and 1 have texels to load, and asking for them again loads nothing new.
    EXPECT_EQ(texture_resident_count(), 2);
}

TEST_F(GlidePrims, TheSkyTakesTheBackgroundTextureAtTheScroll) {
    // Each row holds four bytes more than the 1800 of the picture's width.
    uint8_t* sky = static_cast<uint8_t*>(space_calloc(size_t(1804) * 64));
    sky_picture.width = 1800;
    sky_picture.height = 64;
    sky_picture.pixels = sky;
    make_bg_texture();
    ASSERT_NE(sky_texture(), nullptr);
    // The horizon's row offset is 64 x 0.25; the top row adds the base row
    // less half the view, 144 - 180: w reads the row offset only.
    Camera* kept = camera;
    // The zeroed camera has heading 0, so the horizontal scroll is x_offset less half the view:
    // 1300 - 300 = 1000.
    camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
    camera->frame_pitch_sin = 0.25f;
    sky_picture.y_offset = 144;
    sky_picture.x_offset = 1300;
    update_sky_scroll(600, 360);
    // The camera is put back before the first ASSERT, since a failing ASSERT leaves the test at
    // once and would leave the global on this one.
    camera = kept;
    ASSERT_EQ(sky_picture.pitch_rows, 16);
    ASSERT_EQ(sky_picture.scroll_y, -20);
    ASSERT_EQ(sky_picture.scroll_x, 1000);
    TextureSlot* slot = nullptr;
    uint32_t colour;
    EXPECT_EQ(select_poly_state(-1001, &slot, &colour, false), GLIDE_MODE_SKY);
    EXPECT_EQ(slot, sky_texture());
    ScreenVertex v = at(10.5f, 7.75f);
    float u, w;
    sky_tex_coords(slot, -1001, &v, &u, &w);
    // The column is the scroll plus the vertex's x: 1000 + 10.5.
    EXPECT_FLOAT_EQ(u, 1010.5f);
    // The vertex's y is cut to 7, so the row is -8008 + 8360 + 7 - 16 = 343.
    EXPECT_FLOAT_EQ(w, float(8 * -1001 + 8360 + 7 - 16));
    // 1804 x 64 texels fit 256 x 32: s spans 256 over the picture's row.
    EXPECT_FLOAT_EQ(slot->s_scale, 256.0f / 1804.0f);
}

TEST_F(GlidePrims, AFailedLoadDrawsTheFlatColourOfTheCodeInThatFrame) {
    // Memory for one 8 x 8 texture only, already taken by this frame's.
    exit_dd();
    testing_glide_reset();
    // 64 bytes hold one 8 x 8 texture. The limit is set after the reset and before init_dd opens
    // the board again.
    testing_glide_set_texture_memory(64);
    ASSERT_EQ(init_dd(), 1);
    set_texture_mode(1);
    // The fields still name slots of the closed display, and make_texture leaves a material alone
    // that already has a texture.
    materials[0].texture = materials[1].texture = 0;
    make_texture(&materials[0]);
    make_texture(&materials[1]);
    TextureSlot* slot;
    uint32_t colour;
    EXPECT_EQ(select_poly_state(0, &slot, &colour, false), GLIDE_MODE_TEXTURED);
    // Texture 0 holds all the memory and was drawn in this frame, so it can't be evicted and the
    // load fails.
    EXPECT_EQ(select_poly_state(1, &slot, &colour, false), GLIDE_MODE_FLAT);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(colour, glide_palette_colour(1));
    // In the next frame the older one gives way.
    begin_scene();
    EXPECT_EQ(select_poly_state(1, &slot, &colour, false), GLIDE_MODE_TEXTURED);
}

TEST_F(GlidePrims, VerticesSnapToSixteenthsAtTheViewOriginWithTheirOneOverW) {
    view_origin = ScreenPoint{21, 59};
    ScreenVertex v = at(10.03f, 5.99f, 4.0f);
    GrVertex g = glide_vertex(&v);
    EXPECT_FLOAT_EQ(g.x, 31.0f);        // trunc(31.03 x 16) / 16
    EXPECT_FLOAT_EQ(g.y, 64.9375f);     // trunc(64.99 x 16) / 16
    // Depth 4 becomes 80, and oow is its reciprocal, 1 / 80.
    EXPECT_FLOAT_EQ(g.z, 80.0f);
    EXPECT_FLOAT_EQ(g.oow, 0.0125f);
}

TEST_F(GlidePrims, PolygonsOfNineVerticesDrawNothingAndTheWobbleNothingAtAll) {
    ScreenVertex v[9];
    TexCoord t[9] = {};
    uint32_t colours[9] = {};
    // Nine points about 40 degrees apart on a circle of radius 20, so the first eight also form a
    // convex polygon.
    for (int i = 0; i < 9; i++) v[i] = at(100 + 20 * std::cos(float(i) * 0.698f), 100 + 20 * std::sin(float(i) * 0.698f));
    draw_polygon(v, t, -5, 9);
    draw_gouraud_polygon(v, colours, -5, 9);
    EXPECT_EQ(testing_glide_calls("grDrawPolygonVertexList"), 0);
    draw_polygon(v, t, -5, 8);
    draw_gouraud_polygon(v, colours, -5, 8);
    // Eight is the largest count that draws: one call from each of the two functions.
    EXPECT_EQ(testing_glide_calls("grDrawPolygonVertexList"), 2);
    draw_triangle(&v[0], &v[1], &v[2], &t[0], &t[1], &t[2], CODE_WOBBLE);
    draw_gouraud_triangle(&v[0], &v[1], &v[2], CODE_WOBBLE, &colours[0], &colours[1], &colours[2]);
    draw_polygon(v, t, CODE_WOBBLE, 4);
    EXPECT_EQ(testing_glide_calls("grDrawTriangle"), 0);
    // Still the two polygons from above; the wobble code added none.
    EXPECT_EQ(testing_glide_calls("grDrawPolygonVertexList"), 2);
}

TEST_F(GlidePrims, MaskedTexelsOfIndexZeroAndOfBlackEntriesVanish) {
    clear_view();
    // A square over view (0, 0)..(64, 64) with the 8 x 8 texture stretched.
    ScreenVertex v[4] = {at(0, 0), at(64, 0), at(64, 64), at(0, 64)};
    // Eight texels over 64 pixels make each texel 8 x 8 pixels, so view pixel (44, 28) shows texel
    // (5, 3).
    TexCoord t[4] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
    draw_polygon(v, t, 0, 4);
    std::string log = take_log();
    // Keying is already off in the default state, so the plain texture sends no call for it.
    EXPECT_EQ(count_lines(log, "grChromakeyMode"), 0);
    // Texel (5, 3) of the plain texture: index 15.
    EXPECT_EQ(back(20 + 44, 60 + 28), screen_colours[15]);

    clear_view();
    draw_polygon(v, t, 1, 4);
    log = take_log();
    EXPECT_EQ(count_lines(log, "grChromakeyMode 1"), 1);
    EXPECT_EQ(back(20 + 12, 60 + 36), 0) << "index 0 keyed out";
    EXPECT_EQ(back(20 + 52, 60 + 3), 0) << "black entry 9 keyed out";
    // Pixel (52, 36) is texel (6, 4), on the right half and below row 0, where the index is 20.
    EXPECT_EQ(back(20 + 52, 60 + 36), screen_colours[20]);
}

TEST_F(GlidePrims, TranslucentTrianglesChangeOnlyTheConstantColour) {
    ScreenVertex a = at(0, 0), b = at(50, 0), c = at(0, 50);
    TexCoord t{};
    draw_triangle(&a, &b, &c, &t, &t, &t, -1030);
    // Drops the calls that set up the translucent mode, so that only what the second triangle adds
    // is compared.
    take_log();
    draw_triangle(&a, &b, &c, &t, &t, &t, -1031);
    EXPECT_EQ(take_log(), "grConstantColorValue 0x02000002\ngrDrawTriangle\n");
}

TEST_F(GlidePrims, LinesBetweenTwoCodesAreIteratedAndOpaque) {
    ScreenVertex a = at(10, 10), b = at(110, 10);
    clear_view();
    take_log();
    draw_line(&a, &b, -1, -2);
    std::string log = take_log();
    EXPECT_NE(log.find("grColorCombine 1 0 0 3 0\n"), std::string::npos) << log;
    EXPECT_EQ(count_lines(log, "grAlphaBlendFunction"), 0);  // still opaque
    uint16_t left = back(20 + 11, 60 + 10), right = back(20 + 108, 60 + 10);
    // Entry 1, (1, 2, 254), at the starting end.
    EXPECT_EQ(left, pack_rgb565(1, 2, 254));
    // This pixel lies about 98 of 100 steps towards entry 2, (2, 4, 253): 1.98, 3.96 and 253.02
    // are cut to 1, 3 and 253.
    EXPECT_EQ(right, pack_rgb565(1, 3, 253));
    EXPECT_EQ(back(20 + 110, 60 + 10), 0) << "the last pixel is left out";
    // One code: both ends its colour.
    draw_line(&a, &b, -7, -7);
    EXPECT_EQ(back(20 + 60, 60 + 10), pack_rgb565(7, 14, 248));
}

TEST_F(GlidePrims, GouraudTrianglesTakeEachVertexsColourAndAlpha) {
    clear_view();
    ScreenVertex a = at(0, 0), b = at(100, 0), c = at(0, 100);
    const uint32_t red = 0xFFFF0000, also_red = 0xFFFF0000;
    // The vertex colours win over the code: entry 5 would be nearly blue, yet the pixel is red.
    draw_gouraud_triangle(&a, &b, &c, -5, &red, &also_red, &also_red);
    EXPECT_EQ(back(20 + 10, 60 + 10), pack_rgb565(255, 0, 0));
    // Translucent: half of the colour over black.
    clear_view();
    const uint32_t half = 0x80FF0000;
    draw_gouraud_triangle(&a, &b, &c, -1100, &half, &half, &half);
    // Code -1100 lies in the translucent range, so the alpha counts: 255 x 128 / 255 = 128 over
    // black.
    EXPECT_EQ(back(20 + 10, 60 + 10), pack_rgb565(128, 0, 0));
}

TEST_F(GlidePrims, TintRectanglesBlendTheirEntryOverTheViewRectangle) {
    // Replaces the fixture's entry 2 with a half transparent red; over the cleared view it gives
    // 128.
    translucent_colours[2] = 0x80FF0000;
    clear_view();
    // The arguments are the entry, then left, top, right and bottom. The last pixel tinted is (29,
    // 39).
    tint_rect(2, 10, 20, 30, 40);
    std::string log = take_log();
    EXPECT_NE(log.find("grConstantColorValue 0x80FF0000\n"), std::string::npos) << log;
    EXPECT_EQ(count_lines(log, "grDrawPolygonVertexList 4"), 1);
    EXPECT_EQ(back(20 + 10, 60 + 20), pack_rgb565(128, 0, 0));
    EXPECT_EQ(back(20 + 29, 60 + 39), pack_rgb565(128, 0, 0));
    // A column and a row short of the inclusive corners.
    EXPECT_EQ(back(20 + 30, 60 + 30), 0);
    EXPECT_EQ(back(20 + 20, 60 + 40), 0);
}

}  // namespace

// Polygon state by colour code: the texture, vertex colour, state word and
// render states of each code after each earlier state; the sky's texture
// coordinates; a texture whose load failed is tried again.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "d3d/device/background.h"
#include "d3d/hw/backdrop.h"
#include "d3d/device/screen.h"
#include "main/app/palette.h"
#include "main/render/sky.h"
#include "share/loadmats.h"
#include "tests/d3d/device/prims.h"

namespace {

using States = std::vector<std::pair<uint32_t, uint32_t>>;
// Stand-ins for handles known only at run time.
constexpr uint32_t H0 = 0xF0000000, H1 = 0xF0000001, HB = 0xF0000002;

// The fixture gives each kind of face code something to find: a plain and a masked texture, a
// material without texture, an empty table slot and a sky picture. Each test calls open_states()
// first and stops if it fails. written() and fresh_batch() then isolate the render states of a
// single selection.
struct PolyStates : PrimWorld {
    uint8_t palette[768];
    Material* plain = nullptr;
    Material* masked = nullptr;
    Material* bare = nullptr;
    // Indexed by face code: 0 plain, 1 masked, 2 left null, 3 bare.
    ref32<Material>* table = nullptr;

    void SetUp() override {
        PrimWorld::SetUp();
        // Entry i has red 15 x i modulo 256, which differs for all 256 entries because 15 is odd,
        // so a colour taken from the wrong entry can't pass. Entry 1 is 15, 20, 25.
        for (int i = 0; i < 768; i++) palette[i] = uint8_t(i * 5);
        clear_sky_picture();
    }
    void TearDown() override {
        free_bg_texture();
        clear_sky_picture();
        // The global must not go on pointing at this test's table when the next test starts.
        latched_face_materials = nullptr;
        PrimWorld::TearDown();
    }
    static Material* picture(int32_t flags) {
        Material* m = static_cast<Material*>(space_calloc(sizeof(Material)));
        uint8_t* t = static_cast<uint8_t*>(space_calloc(16 * 16));
        // Every palette index occurs once in the 16 x 16 texels.
        for (int i = 0; i < 256; i++) t[i] = uint8_t(i);
        m->width = m->height = 16;
        m->log2_width = 4;
        m->flags = flags;
        m->texels = t;
        return m;
    }
    // Opens a batch, then sets the palettes and the texture mode before any texture is made.
    // Returns false if the batch does not open or if one of the three textures has no record.
    bool open_states() {
        if (!open_batch()) return false;
        set_texture_palette(palette, 3);
        set_palette(0, 256, palette);
        set_texture_mode(1);
        plain = picture(0);
        masked = picture(MATERIAL_MASKED);
        // Zeroed and never given to make_texture(), so this material exists but has no texture
        // record.
        bare = static_cast<Material*>(space_calloc(sizeof(Material)));
        make_texture(plain);
        make_texture(masked);
        table = static_cast<ref32<Material>*>(space_calloc(4 * sizeof(ref32<Material>)));
        table[0] = plain;
        table[1] = masked;
        table[3] = bare;
        latched_face_materials = table;
        SkyPicture& s = sky_picture;
        s.width = 60;
        s.height = 20;
        // A stored row takes 64 bytes although the picture is 60 wide, so the size is not width x
        // height.
        s.picture_size = 64 * 20;
        s.pixels = static_cast<uint8_t*>(space_calloc(64 * 20));
        make_bg_texture();
        return material_texture(plain) && material_texture(masked) && sky_texture();
    }
    // The top byte stays 0, unlike the translucent colours, which carry an alpha there.
    uint32_t pal(int i) const { return uint32_t(palette[3 * i]) << 16 | uint32_t(palette[3 * i + 1]) << 8 | palette[3 * i + 2]; }
    // The render states written into the batch since it was opened.
    static States written() {
        States s;
        for (const Instruction& i : batch()) {
            if (i.op != D3D_OP_STATE_RENDER) continue;
            // One instruction can carry several pairs of state and value, so its words are read
            // two at a time.
            for (size_t k = 0; k + 1 < i.words.size(); k += 2) s.push_back({i.words[k], i.words[k + 1]});
        }
        return s;
    }
    // The flush executes what was written and the open starts an empty batch, so written()
    // afterwards returns only what the next selection adds.
    static void fresh_batch() {
        flush_exec_buffer(&exec_buffer);
        open_exec_buffer(&exec_buffer);
    }
};

TEST_F(PolyStates, EachCodeAfterEachEarlierState) {
    ASSERT_TRUE(open_states());
    TextureRecord* t0 = material_texture(plain);
    TextureRecord* t1 = material_texture(masked);
    TextureRecord* tb = sky_texture();
    // All three textures are loaded first, so that their handles are set before the expected
    // states are built from them.
    ASSERT_EQ(use_texture(t0), 1);
    ASSERT_EQ(use_texture(t1), 1);
    ASSERT_EQ(use_texture(tb), 1);
    // Turns the placeholders in the table into the real handles; any other value, such as a shade
    // mode, passes through unchanged.
    auto handle = [&](uint32_t h) { return h == H0 ? t0->handle : h == H1 ? t1->handle : h == HB ? tb->handle : h; };
    translucent_colours[0] = 0x40102030;
    translucent_colours[1] = 0x80C86432;   // red 200, green 100, blue 50, alpha 128
    const int32_t base = D3DOptions;
    const int32_t STIPPLE = D3DOPT_STIPPLE, BLEND = D3DOPT_BLEND;
    struct Case {
        const char* what;
        // What the state cache is made to hold before the call. Only differences from it are
        // written: going from 2 to 1 sets the texture and turns state 27 off, while the same
        // texture again writes nothing.
        uint32_t prior, prior_handle;
        int code;
        bool texture_asked, gouraud;
        int32_t set, clear;
        // A value of 8 is added to the state word of translucent and masked faces: 2 becomes 0xA
        // and 0x13 becomes 0x1B, and state 9 is then set to 2.
        uint32_t blend_shade;
        TextureRecord* texture;
        // In the state word 1 stands for a texture, 2 for blending, stippling or masking, 8 for
        // Gouraud shading and 0x10 for alpha masks. A textured face is white, 0xFFFFFFFF.
        // Stippling halves red, green and blue but keeps the alpha: 0x80C86432 becomes 0x80643219.
        uint32_t colour, state;
        // Compared as a sequence, so the order in which the states are written counts too.
        States states;
    } cases[] = {
        {"texture after nothing", 0, 0, 0, true, false, 0, 0, 0, t0, 0xFFFFFFFF, 1, {{1, H0}}},
        {"the same texture again", 1, H0, 0, true, false, 0, 0, 0, t0, 0xFFFFFFFF, 1, {}},
        {"masked by colour key", 1, H0, 1, true, false, 0, D3DOPT_ALPHA_MASKS, 0, t1, 0xFFFFFFFF, 3, {{1, H1}, {27, 1}}},
        {"masked by alpha", 0, 0, 1, true, false, D3DOPT_ALPHA_MASKS, 0, 0, t1, 0xFFFFFFFF, 0x13,
         {{1, H1}, {21, 4}, {27, 1}}},
        {"masked by alpha, Gouraud-only blending", 0, 0, 1, true, false, D3DOPT_ALPHA_MASKS, 0, 8, t1, 0xFFFFFFFF, 0x1B,
         {{1, H1}, {21, 4}, {9, 2}, {27, 1}}},
        {"empty material after a texture", 1, H0, 2, true, false, 0, 0, 0, nullptr, pal(1), 0, {{1, 0}}},
        {"material without texture", 0, 0, 3, true, false, 0, 0, 0, nullptr, pal(1), 0, {}},
        {"stippled -1025", 0, 0, -1025, true, false, STIPPLE, BLEND, 0, nullptr, 0x80643219, 2, {{33, 1}, {39, 1}}},
        {"stippled -1030 is entry 1 too", 0, 0, -1030, true, false, STIPPLE, BLEND, 0, nullptr, 0x80643219, 2,
         {{33, 1}, {39, 1}}},
        {"blended after a texture", 1, H0, -1025, true, false, 0, 0, 0, nullptr, 0x80C86432, 2, {{1, 0}, {27, 1}}},
        {"-1024 is entry 0", 0, 0, -1024, false, false, 0, D3DOPT_SMOOTH_STREAM, 0, nullptr, 0x40102030, 2, {{27, 1}}},
        {"translucent on a Gouraud-only device", 0, 0, -1025, true, false, 0, 0, 8, nullptr, 0x80C86432, 0xA,
         {{9, 2}, {27, 1}}},
        {"texture after blending", 2, 0, 0, true, false, 0, 0, 0, t0, 0xFFFFFFFF, 1, {{1, H0}, {27, 0}}},
        {"texture after stippling", 2, 0, 0, true, false, STIPPLE, BLEND, 0, t0, 0xFFFFFFFF, 1,
         {{1, H0}, {33, 0}, {39, 0}}},
        {"line of two codes: Gouraud always", 0, 0, -1, false, true, 0, D3DOPT_SMOOTH_STREAM, 0, nullptr, pal(1), 8,
         {{9, 2}}},
        {"untextured request with smooth shading", 0, 0, -1, false, false, 0, 0, 0, nullptr, pal(1), 8, {{9, 2}}},
        {"untextured request without it", 0, 0, -1, false, false, 0, D3DOPT_SMOOTH_STREAM, 0, nullptr, pal(1), 0, {}},
        {"flat after Gouraud", 8, 0, -7, true, false, 0, 0, 0, nullptr, pal(7), 0, {{9, 1}}},
        {"material code without a texture request", 0, 0, 0, false, false, 0, D3DOPT_SMOOTH_STREAM, 0, nullptr,
         pal(1), 0, {}},
        {"sky with the background", 0, 0, -1000, true, false, 0, 0, 0, tb, 0xFFFFFFFF, 1, {{1, HB}}},
        {"low byte of a far flat code", 0, 0, -300, true, false, 0, 0, 0, nullptr, pal(300 & 0xFF), 0, {}},
        {"translucent past the table", 0, 0, -1029 - 384, true, false, 0, 0, 0, nullptr, pal((1029 + 384) & 0xFF), 0,
         {}},
    };
    for (const Case& c : cases) {
        fresh_batch();
        D3DOptions = (base | c.set) & ~c.clear;
        blend_shade = c.blend_shade;
        // The earlier state is put straight into the cache, so a row doesn't depend on the rows
        // before it.
        poly_state_cache = PolyStateCache{c.prior, handle(c.prior_handle)};
        // Starts as a pointer that is neither null nor a record, so a row expecting null passes
        // only if the call really stored null.
        TextureRecord* got = reinterpret_cast<TextureRecord*>(1);
        uint32_t colour = 0;
        // A null pointer in place of the texture says that the caller wants none; a material code
        // then falls back to a flat palette colour.
        uint32_t state = select_poly_state(c.code, c.texture_asked ? &got : nullptr, &colour, c.gouraud);
        if (c.texture_asked) {
            EXPECT_EQ(got, c.texture) << c.what;
        }
        EXPECT_EQ(colour, c.colour) << c.what;
        EXPECT_EQ(state, c.state) << c.what;
        EXPECT_EQ(poly_state_cache.state, c.state) << c.what;
        States want;
        for (auto s : c.states) want.push_back({s.first, handle(s.second)});
        EXPECT_EQ(written(), want) << c.what;
    }
    // The last row's code is -1413. From -1029 on the entry is the distance from 1029, so this is
    // 384, the first beyond 0 to 383. It is logged and drawn in palette entry 1413 & 0xFF = 133.
    EXPECT_NE(log_text().find("Translucent colour code -1413 beyond the 384 colours"), std::string::npos);
    D3DOptions = base;
    // Both are globals that the rows changed, so they are put back.
    blend_shade = 0;
}

TEST_F(PolyStates, SkyCoordinatesFollowTheBackgroundScroll) {
    ASSERT_TRUE(open_states());
    TextureRecord* tb = sky_texture();
    // The horizon's row offset is 20 x 0.5; the top row adds the base row
    // less half the view, 200 - 180: v reads the row offset only.
    TestCamera eye;
    camera->frame_pitch_sin = 0.5f;
    sky_picture.y_offset = 200;
    sky_picture.x_offset = 10;
    update_sky_scroll(600, 360);
    ASSERT_EQ(sky_picture.pitch_rows, 10);
    // 10 + 200 - 180 = 30.
    ASSERT_EQ(sky_picture.scroll_y, 30);
    const float scroll_x = float(sky_picture.scroll_x);
    // The fractions are deliberate: the sky's u keeps the .5 of x, while its v uses y cut down to
    // 20.
    ScreenVertex a = vertex(10.5f, 20.75f), b = vertex(40, 20), c = vertex(10, 50);
    // Sky codes ignore the coordinates passed in and work out their own from the screen position,
    // so this 5, 5 must not show up in the results.
    TexCoord t{5, 5};
    struct Case {
        int code;
        int row;   // 8 x code + 8360
    } cases[] = {{-990, 440}, {-1010, 280}};
    for (const Case& k : cases) {
        fresh_batch();
        draw_triangle(&a, &b, &c, &t, &t, &t, k.code);
        const D3dTlVertex& v = batch_vertex(0);
        EXPECT_FLOAT_EQ(v.tu, (scroll_x + 10.5f) * tb->u_scale) << k.code;
        // The pitch rows are taken off and the screen row added: 440 - 10 + 20 = 450 for code
        // -990, and 280 - 10 + 20 = 290 for -1010.
        EXPECT_FLOAT_EQ(v.tv, float(k.row - 10 + 20) * tb->v_scale) << k.code;
        EXPECT_FLOAT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    }
    // Without a background texture a sky code is the flat palette colour.
    free_bg_texture();
    fresh_batch();
    draw_triangle(&a, &b, &c, &t, &t, &t, -990);
    // 990 & 0xFF is entry 222.
    EXPECT_EQ(batch_vertex(0).colour, pal(990 & 0xFF));
    EXPECT_FLOAT_EQ(batch_vertex(0).tu, 0.0f);
}

TEST_F(PolyStates, ATextureWhoseLoadFailedIsTriedAgainWithBothListsIntact) {
    // While this is on, the load attempted by select_poly_state() fails.
    testing_dd_fixed_free_memory(true);
    ASSERT_TRUE(open_states());
    TextureRecord* t0 = material_texture(plain);
    int registered = texture_registered_count();
    TextureRecord* got = nullptr;
    uint32_t colour = 0;
    // The failure doesn't show in the result: the caller still gets the textured state, the record
    // and white. Only the record's zero handle and stamp tell.
    EXPECT_EQ(select_poly_state(0, &got, &colour, false), POLY_TEXTURED);
    EXPECT_EQ(got, t0);
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    EXPECT_EQ(t0->handle, 0u);
    EXPECT_EQ(t0->stamp, 0u);
    EXPECT_EQ(texture_resident_count(), 0);
    // The record has to stay in the registered list, or the later attempt would have nothing to
    // load.
    EXPECT_EQ(texture_registered_count(), registered);
    testing_dd_fixed_free_memory(false);
    // The cache still holds the first call's state; clearing it makes the second call select the
    // texture from the start.
    poly_state_cache = PolyStateCache{};
    select_poly_state(0, &got, &colour, false);
    EXPECT_NE(t0->handle, 0u);
    EXPECT_EQ(t0->stamp, frame_stamp);
    EXPECT_EQ(texture_resident_count(), 1);
    // A successful load moves the record from the registered list to the resident one, so one
    // count falls as the other rises.
    EXPECT_EQ(texture_registered_count(), registered - 1);
}

}  // namespace

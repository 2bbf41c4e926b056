// The texture manager: registration limits, fitted sizes, conversions and
// resampling, eviction under a video-memory budget, error detection by free
// memory, and reloads after an unload.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d/device/screen.h"
#include "share/loadmats.h"
#include "tests/d3d/device/d3dworld.h"

namespace {

// Follows textures through their three states: free record, registered without video memory, and
// resident with a surface. make_texture ties a material to a registered record, use_texture or
// load_texture makes it resident, eviction and unloading take it back to registered, and releasing
// frees the record. The tests tell the states apart by the three counts and by the stamp, handle
// and surface of a record. Device formats and memory limits are set before open_textures, which
// opens the device and then sets palette, mode and scene.
struct Textures : D3dWorld {
    uint8_t palette[768];

    void SetUp() override {
        D3dWorld::SetUp();
        // Red rises with the index while green falls, so a colour read back shows which index it
        // came from: index 2 is (2, 253, 1).
        for (int i = 0; i < 256; i++) {
            palette[3 * i] = uint8_t(i);
            palette[3 * i + 1] = uint8_t(255 - i);
            palette[3 * i + 2] = uint8_t(i / 2);
        }
        // Entry 0 is (0, 255, 0), so black here belongs to an index other than the one masking
        // treats specially.
        palette[15] = palette[16] = palette[17] = 0;   // entry 5 black as well
    }
    bool open_textures() {
        if (!open()) return false;
        set_texture_palette(palette, 3);
        set_texture_mode(1);
        // Loads happen inside a scene, whose frame decides which textures count as just drawn.
        begin_scene();
        return true;
    }
    // A picture in the game address space: texel (x, y) = (x + 3y) & 255
    // at rows pitch apart.
    static Material* picture(int w, int h, int pitch, int32_t flags = 0) {
        Material* m = static_cast<Material*>(space_calloc(sizeof(Material)));
        // Zeroed memory leaves the padding from w to pitch at 0, so rows read at the wrong pitch
        // give different texels.
        uint8_t* t = static_cast<uint8_t*>(space_calloc(size_t(pitch) * size_t(h)));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) t[y * pitch + x] = uint8_t(x + 3 * y);
        m->width = w;
        m->height = h;
        m->flags = flags;
        // Ends at the smallest power of two not below w: a width of 40 gives 6.
        m->log2_width = 0;
        while ((1 << m->log2_width) < w) m->log2_width++;
        // Any value but 0 would do, so that a test can see make_texture clear the masks when it
        // gets no record.
        m->u_mask = m->v_mask = 123;
        m->texels = t;
        return m;
    }
    static std::vector<uint8_t> texels8(const TextureRecord* t) {
        // One byte a texel, so this fits palettised surfaces only; texels16 is for the others.
        std::vector<uint8_t> p(size_t(t->surface.width) * t->surface.height);
        EXPECT_TRUE(testing_read_surface(t->video_surface, p.data()));
        return p;
    }
    static std::vector<uint16_t> texels16(const TextureRecord* t) {
        return read_surface16(t->video_surface, t->surface.width, t->surface.height);
    }
};

TEST_F(Textures, The513thRegistrationGivesNone) {
    ASSERT_TRUE(open_textures());
    static uint8_t texel = 1;
    std::vector<TextureRecord*> got;
    for (int i = 0; i < TEXTURE_RECORDS; i++) {
        // The same texel address is registered each time and still takes a new record, so the pool
        // can be filled without making pictures.
        TextureRecord* t = register_texture(&texel, texture_palette, 1, 1, 0, 1);
        ASSERT_NE(t, nullptr) << i;
        got.push_back(t);
    }
    EXPECT_EQ(register_texture(&texel, texture_palette, 1, 1, 0, 1), nullptr);
    EXPECT_EQ(texture_free_count(), 0);
    release_texture_record(got[100]);
    // The released record is the only free one, so it must be the one handed out. This also fills
    // the pool again for the picture below.
    EXPECT_EQ(register_texture(&texel, texture_palette, 1, 1, 0, 1), got[100]);
    // A picture then stays without a texture and draws untextured.
    Material* m = picture(4, 4, 4);
    make_texture(m);
    EXPECT_EQ(m->texture, 0u);
    EXPECT_EQ(m->u_mask, 0);
    EXPECT_EQ(m->v_mask, 0);
}

TEST_F(Textures, MakeTextureRegistersOncePerPictureWhenEnabled) {
    ASSERT_TRUE(open_textures());
    Material* m = picture(40, 8, 64);
    // With mode 0 make_texture leaves the material as it is, so the same material can be
    // registered once the mode is back at 1.
    set_texture_mode(0);
    make_texture(m);
    EXPECT_EQ(m->texture, 0u);
    set_texture_mode(1);
    make_texture(m);
    TextureRecord* t = material_texture(m);
    ASSERT_NE(t, nullptr);
    // The material holds an offset in the game address space rather than a pointer, and 0 means no
    // texture.
    EXPECT_EQ(m->texture, space_offset_of(t));
    EXPECT_EQ(t->source_pitch, 64);   // a still picture's padded rows
    EXPECT_FLOAT_EQ(t->u_scale, 1.0f / 40);
    EXPECT_FLOAT_EQ(t->v_scale, 1.0f / 8);
    make_texture(m);
    EXPECT_EQ(material_texture(m), t);
    EXPECT_EQ(texture_registered_count(), 1);
    // A frame strip keeps its frames' rows packed.
    Material* strip = picture(40, 8, 40, 3 << 16);
    make_texture(strip);
    EXPECT_EQ(material_texture(strip)->source_pitch, 40);
    free_texture(m);
    EXPECT_EQ(m->texture, 0u);
    // The one left is the strip's record; freeing one material's texture does not touch another's.
    EXPECT_EQ(texture_registered_count(), 1);
    // The pitched rows are what the texture holds.
    make_texture(m);
    ASSERT_EQ(load_texture(material_texture(m)), 1);
    TextureRecord* r = material_texture(m);
    EXPECT_EQ(r->surface.width, 32);   // down to a power of two
    std::vector<uint8_t> p = texels8(r);
    // The step in 16.16 fixed point, 81920 or 1.25 texels. Column 31 reads texel 38, and row 7
    // adds 3 * 7 = 21, which gives 59.
    uint32_t s = uint32_t(65536.0 * 40 / 32);
    for (int x : {0, 1, 31}) EXPECT_EQ(p[size_t(7) * 32 + x], uint8_t(((x * s) >> 16) + 21)) << x;
}

TEST_F(Textures, ModeBit1MakesTheListsTexturesAtOnce) {
    ASSERT_TRUE(open_textures());
    // Turned off first, so that setting mode 3 below finds the lists filled and does the
    // registering itself.
    set_texture_mode(0);
    Material level[2] = {*picture(8, 8, 8), {}};
    level[1].flags = MATERIAL_PLAIN;   // a plain colour has no texels
    Material overlay[1] = {*picture(16, 4, 16)};
    material_state.level_list = level;
    material_state.level_count = 2;
    material_state.overlay_list = overlay;
    material_state.overlay_count = 1;
    // Bit 0 turns textures on and bit 1 registers the pictures of both lists in the same call,
    // with no make_texture from the test.
    set_texture_mode(3);
    EXPECT_NE(material_texture(&level[0]), nullptr);
    EXPECT_EQ(material_texture(&level[1]), nullptr);
    EXPECT_NE(material_texture(&overlay[0]), nullptr);
    EXPECT_EQ(texture_registered_count(), 2);
    // The lists are local arrays, so the globals must let go of them before the test returns.
    material_state.level_list = material_state.overlay_list = nullptr;
    material_state.level_count = material_state.overlay_count = 0;
}

TEST_F(Textures, FittedSizes) {
    ASSERT_TRUE(open_textures());
    // Without rules only the side limit applies. TEXFMT_POW2 rounds down, 200 to 128. The square
    // results fit the mean of the two exponents, rounded up: 32 by 256 gives (5 + 8) / 2 = 6.5, so
    // 2^7 = 128. The limit counts first: 600 by 20 under 128 has exponents 7 and 4, mean 5.5, side
    // 64.
    struct Case {
        uint32_t rules;
        int32_t side, w, h, tw, th;
    } cases[] = {
        {0, 256, 300, 200, 256, 200},
        {TEXFMT_POW2, 256, 300, 200, 256, 128},
        {TEXFMT_SQUARE, 256, 256, 64, 128, 128},
        {TEXFMT_SQUARE, 256, 32, 256, 128, 128},
        {TEXFMT_SQUARE, 256, 256, 32, 128, 128},
        {TEXFMT_SQUARE, 256, 64, 64, 64, 64},
        {TEXFMT_SQUARE | TEXFMT_POW2, 128, 600, 20, 64, 64},
        {TEXFMT_POW2, 128, 100, 60, 64, 32},
        {0, 64, 1, 1, 1, 1},
        {TEXFMT_POW2, 512, 1000, 3, 512, 2},
    };
    for (const Case& c : cases) {
        // The size rules sit in the upper 16 bits; the lower half keeps what opening the device
        // found.
        texture_formats = (texture_formats & 0xFFFF) | c.rules;
        max_texture_side = c.side;
        int32_t tw = 0, th = 0;
        fit_texture_size(c.w, c.h, &tw, &th);
        EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h << " rules " << std::hex << c.rules;
        EXPECT_EQ(th, c.th) << c.w << "x" << c.h << " rules " << std::hex << c.rules;
    }
    // The logarithm rounds down, so 255 still gives 7 and 256 is the first to give 8.
    const int logs[][2] = {{1, 0}, {2, 1}, {3, 1}, {255, 7}, {256, 8}, {0x40000000, 30}};
    for (const auto& l : logs) EXPECT_EQ(int_log2(l[0]), l[1]) << l[0];
}

TEST_F(Textures, ASquareOnlyDeviceResamplesColumnsAndRows) {
    TestingD3dDevice d = testing_d3d_default_device(0);
    d.hardware.triangles.texture |= D3D_TEXCAPS_SQUAREONLY;
    // Must come before the open, which is when the device's capabilities are taken up.
    testing_d3d_set_devices(&d, 1);
    ASSERT_TRUE(open_textures());
    Material* m = picture(256, 64, 256);
    make_texture(m);
    TextureRecord* t = material_texture(m);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->surface.width, 128);
    EXPECT_EQ(t->surface.height, 128);
    ASSERT_EQ(load_texture(t), 1);
    std::vector<uint8_t> p = texels8(t);
    // Columns step by 2 source texels, rows by a half.
    for (int y : {0, 1, 2, 127})
        for (int x : {0, 1, 127}) EXPECT_EQ(p[size_t(y) * 128 + x], uint8_t(2 * x + 3 * (y / 2))) << x << "," << y;
}

TEST_F(Textures, EvictionSparesWhatThisFrameDrew) {
    // Room for three 64 x 64 palettised textures beside the two screens.
    testing_dd_set_video_memory(640 * 480 * 4 + 3 * 64 * 64);
    ASSERT_TRUE(open_textures());
    Material* m[5];
    TextureRecord* t[5];
    for (int i = 0; i < 5; i++) {
        m[i] = picture(64, 64, 64);
        make_texture(m[i]);
        t[i] = material_texture(m[i]);
        ASSERT_NE(t[i], nullptr);
    }
    for (int i = 0; i < 3; i++) ASSERT_EQ(use_texture(t[i]), 1) << i;
    // All three were drawn in this frame: nothing is evicted, the fourth
    // stays registered and tries again on its next use.
    EXPECT_EQ(use_texture(t[3]), 0);
    // A stamp of 0 marks a record that is not resident, so the failed load has left nothing half
    // done.
    EXPECT_EQ(t[3]->stamp, 0u);
    EXPECT_EQ(texture_resident_count(), 3);
    EXPECT_EQ(texture_registered_count(), 2);
    // A new frame makes the three resident textures open to eviction again.
    end_scene();
    begin_scene();
    // The order of last use is now 0, 2, 1, which decides the next two evictions.
    ASSERT_EQ(use_texture(t[1]), 1);          // 1 becomes the most recent
    ASSERT_EQ(use_texture(t[3]), 1);          // evicts 0, the least recent
    EXPECT_EQ(t[0]->stamp, 0u);
    EXPECT_EQ(t[0]->video_surface, nullptr);
    // 1 and 3 have been used in this frame, so 2 is the only one that may go.
    ASSERT_EQ(use_texture(t[4]), 1);          // evicts 2
    TextureRecord* ring[5];
    ASSERT_EQ(texture_resident(ring, 5), 3);
    // The ring is listed from the least to the most recently used.
    EXPECT_EQ(ring[0], t[1]);
    EXPECT_EQ(ring[1], t[3]);
    EXPECT_EQ(ring[2], t[4]);
    EXPECT_EQ(texture_registered_count(), 2);
    // Eviction gives back video memory but not the record: 0 and 2 are registered again and all
    // five stay taken.
    EXPECT_EQ(texture_free_count(), TEXTURE_RECORDS - 5);
}

TEST_F(Textures, AtMostEightEvictionsALoad) {
    testing_dd_set_video_memory(640 * 480 * 4 + 10 * 64 * 64);
    ASSERT_TRUE(open_textures());
    for (int i = 0; i < 10; i++) {
        Material* s = picture(64, 64, 64);
        make_texture(s);
        ASSERT_EQ(use_texture(material_texture(s)), 1);
    }
    // Without a new frame the ten would count as just drawn and none could be evicted.
    end_scene();
    begin_scene();
    Material* big = picture(256, 256, 256);   // needs the room of sixteen
    make_texture(big);
    // Eight evictions free 8 * 4096 bytes of the 65536 needed, so the load gives up. The evicted
    // ones are not brought back, which leaves 10 - 8 = 2.
    EXPECT_EQ(use_texture(material_texture(big)), 0);
    EXPECT_EQ(texture_resident_count(), 2);
    Material* middle = picture(256, 128, 256);   // the room of eight
    make_texture(middle);
    // Fills the eight free places, so that the middle picture again finds no room without
    // evicting.
    for (int i = 0; i < 8; i++) {
        Material* s = picture(64, 64, 64);
        make_texture(s);
        use_texture(material_texture(s));
    }
    end_scene();
    begin_scene();
    // 256 * 128 bytes are eight places of 4096, which is just what the eight allowed evictions can
    // free.
    EXPECT_EQ(use_texture(material_texture(middle)), 1);
}

TEST_F(Textures, ALoadThatTookNoMemoryFailsUnlessDirect3DAloneDecides) {
    // The reported free memory now stays the same whatever is created, so a load that worked looks
    // as if it took nothing.
    testing_dd_fixed_free_memory(true);
    ASSERT_TRUE(open_textures());
    Material* m = picture(16, 16, 16);
    make_texture(m);
    TextureRecord* t = material_texture(m);
    EXPECT_EQ(D3DOptions & D3DOPT_D3D_ERRORS_ONLY, 0);
    EXPECT_EQ(load_texture(t), 0);
    EXPECT_EQ(texture_resident_count(), 0);
    // The failed load drops its surface and puts the record back among the registered, where it
    // can be tried again.
    EXPECT_EQ(texture_registered_count(), 1);
    EXPECT_EQ(t->video_surface, nullptr);
    // With this option the comparison of free memory no longer decides, and the same record loads.
    D3DOptions |= D3DOPT_D3D_ERRORS_ONLY;
    EXPECT_EQ(load_texture(t), 1);
    EXPECT_NE(t->handle, 0u);
    EXPECT_EQ(t->stamp, frame_stamp);
}

TEST_F(Textures, MaskedPicturesInAlphaFormatsAndSixteenBitTables) {
    ASSERT_TRUE(open_textures());
    struct Case {
        // The dropped bits take formats away so that the wanted one gets chosen. The last two
        // fields are the alpha bits expected for index 0 and for the other indices tested.
        const char* what;
        uint32_t dropped;
        int32_t options_or;
        uint32_t flags;
        uint32_t a_mask;     // 0: a 5:6:5 texture
        uint16_t alpha_0, alpha_other;
    } cases[] = {
        {"1555 masked", 0, D3DOPT_ALPHA_MASKS, TEXTURE_MASKED, 0x8000, 0x0000, 0x8000},
        {"4444 masked", 8, D3DOPT_ALPHA_MASKS, TEXTURE_MASKED, 0xF000, 0x0000, 0xF000},
        {"1555 unmasked keeps entry 0's alpha", 1 | 2 | 4, 0, 0, 0x8000, 0x8000, 0x8000},
        {"565: black entries but entry 0 become 1", 1, 0, TEXTURE_MASKED, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The world is rebuilt by hand for each case, because the formats are settled when the
        // device opens and must be dropped before that.
        TearDown();
        SetUp();
        testing_d3d_drop_texture_formats(c.dropped);
        ASSERT_TRUE(open_textures());
        D3DOptions |= c.options_or;
        Material* m = picture(8, 8, 8, int32_t(c.flags));
        make_texture(m);
        TextureRecord* t = material_texture(m);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->surface.format.a_mask, c.a_mask);
        ASSERT_EQ(load_texture(t), 1);
        std::vector<uint16_t> p = texels16(t);
        // Texel (0, 0) is index 0, (5, 0) index 5 (black), (1, 0) index 1.
        if (c.a_mask) {
            EXPECT_EQ(p[0] & c.a_mask, c.alpha_0);
            EXPECT_EQ(p[1] & c.a_mask, c.alpha_other);
            // Entry 5 is black but still opaque: the mask goes by index 0, not by colour.
            EXPECT_EQ(p[5] & c.a_mask, c.alpha_other);
        } else {
            EXPECT_EQ(p[0], pack_rgb565(0, 255, 0));
            // Black would pack to 0 and is moved to 1, the lowest blue bit. Entry 0 is green in
            // this palette and keeps its colour.
            EXPECT_EQ(p[5], 1);
            EXPECT_EQ(p[1], pack_rgb565(1, 254, 0));
        }
    }
}

TEST_F(Textures, AfterUnloadingEveryTextureReloadsWithTheNewBrightness) {
    testing_d3d_drop_texture_formats(1);   // 5:6:5 textures, so the texels show the colours
    ASSERT_TRUE(open_textures());
    Material* m = picture(4, 4, 4);
    make_texture(m);
    TextureRecord* t = material_texture(m);
    ASSERT_EQ(use_texture(t), 1);
    // Texel (2, 0) is index 2, here with its colour unchanged.
    EXPECT_EQ(texels16(t)[2], pack_rgb565(2, 253, 1));
    config.Brightness = 3;
    // The new brightness reaches the texels only through a fresh load, so the surfaces are dropped
    // while the records stay registered.
    unload_textures();
    EXPECT_EQ(texture_resident_count(), 0);
    EXPECT_EQ(t->stamp, 0u);
    EXPECT_EQ(t->handle, 0u);
    EXPECT_EQ(texture_registered_count(), 1);
    ASSERT_EQ(use_texture(t), 1);
    // Brightness 3 adds 48 to each channel and stops at 255: 2 becomes 50, 253 becomes 255 and 1
    // becomes 49.
    EXPECT_EQ(texels16(t)[2], pack_rgb565(50, 255, 49));
    // Unlike unloading, this gives up the records as well, so t must not be used after it.
    release_all_textures();
    EXPECT_EQ(texture_free_count(), TEXTURE_RECORDS);
}

TEST_F(Textures, ThePaletteReadsTriplesOrBlueGreenRedEntries) {
    ASSERT_TRUE(open_textures());
    uint8_t quads[1024];
    for (int i = 0; i < 256; i++) {
        // Blue, green, red and a fourth byte that is not taken over, so the stored triple comes
        // out as 3, 2, 1.
        quads[4 * i] = 1, quads[4 * i + 1] = 2, quads[4 * i + 2] = 3, quads[4 * i + 3] = 4;
    }
    set_texture_palette(quads, 4);
    EXPECT_EQ(texture_palette[0], 3);
    EXPECT_EQ(texture_palette[1], 2);
    EXPECT_EQ(texture_palette[2], 1);
    set_texture_palette(palette, 3);
    // The stored palette keeps the plain colours; brightness is added at load, so a later change
    // does not build on an earlier one.
    EXPECT_EQ(memcmp(texture_palette, palette, 768), 0);
    // A palettised texture's palette carries the brightness of its load.
    config.Brightness = 1;
    Material* m = picture(4, 4, 4);
    make_texture(m);
    TextureRecord* t = material_texture(m);
    ASSERT_EQ(load_texture(t), 1);
    ASSERT_NE(t->palette_object, nullptr);
    DdPaletteEntry e[2];
    // Reads one entry, number 1, which is (1, 254, 0) in the palette. Brightness 1 adds 16, giving
    // 17, 255 after the limit, and 16.
    ASSERT_EQ(dd_palette_get_entries(t->palette_object, 0, 1, 1, e), DD_OK);
    EXPECT_EQ(e[0].red, 17);
    EXPECT_EQ(e[0].green, 255);
    EXPECT_EQ(e[0].blue, 16);
}

}  // namespace

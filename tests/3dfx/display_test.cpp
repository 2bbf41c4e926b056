// The Glide display entry points on the board stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d/hw/levelframe.h"
#include "main/app/viewbuf.h"
#include "main/frontend/savegame.h"
#include "main/level/loadlevel.h"
#include "main/level/traverse.h"
#include "platform/ddraw.h"
#include "tests/3dfx/glide_fixture.h"

namespace {

// A plain TEST rather than the fixture, because each case chooses its board before init_dd opens
// it.
TEST(GlideOpen, TheBoardOpensAsTheGameAsksAndAnAt3dOrNoBoardIsRefused) {
    struct Case {
        int board;
        int result;
    };
    for (Case c : {Case{GR_SSTTYPE_VOODOO, 1}, Case{1, 1}, Case{GR_SSTTYPE_AT3D, 0}, Case{-1, 0}}) {
        testing_glide_reset();
        testing_glide_set_board(c.board);
        testing_glide_log_calls(true);
        EXPECT_EQ(init_dd(), c.result) << "board " << c.board;
        const std::string log = testing_glide_call_log();
        EXPECT_EQ(testing_glide_open(), c.result == 1) << "board " << c.board;
        if (c.result == 1) {
            // rfind from position 0 matches only at the very start, so the log must begin with
            // exactly these calls while later ones stay free.
            EXPECT_EQ(log.rfind("grGlideInit\ngrSstQueryHardware\ngrSstSelect 0\ngrSstWinOpen 7 0 0 0 2 0\n"
                                "grRenderBuffer 1\ngrColorMask 1 0\ngrDepthMask 0\ngrTexMinAddress 0\n",
                                0),
                      0u)
                << log;
            // The view is 600 by 360 with its resting corner at (20, 60), hence 620 and 420.
            EXPECT_EQ(last_clip(log), "grClipWindow 20 60 620 420");
            // The shake's strips are those of two presents ago.
            EXPECT_EQ(display_flipping, 1);
            // Both buffers cleared, one present between.
            EXPECT_EQ(count_lines(log, "grBufferSwap"), 5);
        } else {
            // Compared whole: a refused board is queried, then neither selected nor opened.
            EXPECT_EQ(log, "grGlideInit\ngrSstQueryHardware\n") << "board " << c.board;
        }
        exit_dd();
    }
    testing_glide_reset();
}

TEST_F(GlideDisplay, PresentingAtAShakeClearsWhatTheOldViewLeftUncovered) {
    struct Case {
        ScreenPoint origin, previous;
        // Left, top, right, bottom and colour, the right and bottom edges being exclusive.
        std::vector<GlideClear> clears;
    };
    // In the first case the old view spans 20..620 by 60..420 and the new one 25..625 by 58..418.
    // That leaves columns 20..25 on the left and rows 418..420 below, and each strip is cleared
    // one pixel wider on its outer sides: 19 for 20, 421 for 420, 626 for 625.
    const Case cases[] = {
        {{25, 58}, {20, 60}, {{19, 58, 25, 418, 0}, {20, 418, 626, 421, 0}}},
        {{20, 60}, {20, 60}, {}},
        // To the right by 3 on the same rows: the columns beside it only.
        {{23, 60}, {20, 60}, {{19, 60, 23, 420, 0}}},
        {{20, 64}, {30, 60}, {{620, 64, 631, 424, 0}, {20, 59, 631, 64, 0}}},
    };
    for (const Case& c : cases) {
        view_origin = c.origin;
        previous_view_origin = c.previous;
        // Drops the calls logged so far, so the checks see only this present.
        take_log();
        present_view_at(30, 40, 22, 61);
        std::string log = take_log();
        EXPECT_EQ(logged_clears(log), c.clears) << c.origin.x << "," << c.origin.y;
        EXPECT_EQ(count_lines(log, "grBufferSwap 0"), 1);
        if (!c.clears.empty()) {
            // The last clear has to come before the swap, or the strips would be missing from the
            // buffer being shown.
            EXPECT_LT(log.rfind("grBufferClear"), log.find("grBufferSwap"));
        }
        // The first pair of arguments becomes the view for the next frame, and the clip follows
        // it: 30 + 600 and 40 + 360. The second pair becomes the previous origin.
        EXPECT_EQ(last_clip(log), "grClipWindow 30 40 630 400");
        EXPECT_EQ(view_origin.x, 30);
        EXPECT_EQ(previous_view_origin.y, 61);
    }
}

TEST_F(GlideDisplay, PicturesFillBothBuffersAndClearsEmptyThem) {
    std::vector<uint8_t> picture(640 * 480);
    // 640 is no multiple of 251, so each row starts at a different index and a picture copied with
    // a wrong row length would not match.
    for (size_t i = 0; i < picture.size(); i++) picture[i] = uint8_t(i % 251);
    std::vector<uint8_t> rgb = ramp();
    set_palette_entries(0, 256, rgb.data());
    // A shaken origin on purpose: present_picture has to put both origins and the clip back to
    // (20, 60).
    view_origin = ScreenPoint{25, 58};
    present_picture(picture.data());
    for (int32_t which : {GR_BUFFER_FRONTBUFFER, GR_BUFFER_BACKBUFFER}) {
        std::vector<uint16_t> px = buffer(which);
        int wrong = 0;
        // Mismatches are counted and checked once, so a failure gives one message instead of up to
        // 307200.
        for (size_t i = 0; i < px.size(); i++) wrong += px[i] != screen_colours[picture[i]];
        EXPECT_EQ(wrong, 0) << "buffer " << which;
    }
    EXPECT_EQ(view_origin.x, 20);
    EXPECT_EQ(previous_view_origin.y, 60);
    EXPECT_EQ(last_clip(take_log()), "grClipWindow 20 60 620 420");

    clear_screen();
    for (int32_t which : {GR_BUFFER_FRONTBUFFER, GR_BUFFER_BACKBUFFER})
        for (uint16_t p : buffer(which)) ASSERT_EQ(p, 0);
}

TEST_F(GlideDisplay, ViewClearsAndRectanglesClearInTheCurrentPalette) {
    std::vector<uint8_t> rgb = ramp();
    set_palette_entries(0, 256, rgb.data());
    view_origin = ScreenPoint{22, 61};
    take_log();
    clear_view();
    clear_view_16();
    glide_fill_rect(7, 0, 0, 9, 4);
    // Entry i of the ramp is red i, green 255 - i, blue i / 2, so entry 16 is 0x10EF08 and entry 7
    // is 0x07F803. The filled rectangle counts from the view's corner and includes its last column
    // and row: 22 + 9 + 1 = 32 and 61 + 4 + 1 = 66.
    std::vector<GlideClear> expected = {
        {22, 61, 622, 421, 0}, {22, 61, 622, 421, 0x10EF08}, {22, 61, 32, 66, 0x07F803}};
    std::string log = take_log();
    EXPECT_EQ(logged_clears(log), expected);
    EXPECT_EQ(last_clip(log), "grClipWindow 22 61 622 421");
    // Parts off the screen's top-left are held at its edge.
    glide_clear_rect(-5, -3, 4, 2, 0);
    // Unlike glide_fill_rect, this one takes screen coordinates with exclusive ends, so the view
    // at (22, 61) does not shift it.
    EXPECT_EQ(logged_clears(take_log()), (std::vector<GlideClear>{{0, 0, 4, 2, 0}}));
}

TEST_F(GlideDisplay, TheLockedScreenIsTheBackBufferAtTheViewWithChromaKeyingOff) {
    view_origin = ScreenPoint{24, 62};
    uint16_t* p = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(lock_screen(&p, &pitch), 0);
    // In bytes: 1024 pixels of 16 bits a row, wider than the 640 shown, so code that steps down a
    // row has to use the pitch.
    EXPECT_EQ(pitch, 2048);
    p[0] = 0x1234;
    // One row down and one pixel right, which is (25, 63) on the screen.
    p[pitch / 2 + 1] = 0x5678;
    // Set while the lock is held, so that unlock_screen finds a masked mode and turns chroma
    // keying on again; with mode 0 the second unlock below leaves it off.
    glide_state.mode = GLIDE_MODE_TEXTURED | GLIDE_MODE_MASKED;
    unlock_screen();
    EXPECT_EQ(take_log(), "grChromakeyMode 0\ngrLfbLock 1 1 0 0 1\ngrLfbUnlock 1 1\ngrChromakeyMode 1\n");
    std::vector<uint16_t> back = buffer(GR_BUFFER_BACKBUFFER);
    EXPECT_EQ(back[62 * 640 + 24], 0x1234);
    EXPECT_EQ(back[63 * 640 + 25], 0x5678);
    glide_state.mode = 0;

    ASSERT_EQ(glide_lock_front(&p, &pitch), 0);
    EXPECT_EQ(glide_state.lock_buffer, GR_BUFFER_FRONTBUFFER);
    unlock_screen();
    EXPECT_EQ(take_log(), "grChromakeyMode 0\ngrLfbLock 1 0 0 0 1\ngrLfbUnlock 1 0\n");

    // A lock that fails reports it and writes neither output.
    grSstWinClose();
    p = nullptr;
    // Neither value can come from a successful lock, so any write to the outputs would show.
    pitch = -7;
    EXPECT_NE(lock_screen(&p, &pitch), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(pitch, -7);
}

TEST_F(GlideDisplay, TintsBlendEveryEntryButTheFirstTowardsTheFlash) {
    std::vector<uint8_t> rgb = ramp();
    set_palette(0, 256, rgb.data());
    struct Case {
        int a, b;
        uint8_t red, green, blue, weight;
        // The blend weight out of 256. The stored weight is a byte, so 256 is kept there as 255.
        int c;
    };
    // Red is full throughout, while green and blue follow the share of a in a + b: 100 of 200
    // gives 128, 100 of 400 gives 64, and all of it gives 255. The weight is the sum, held at 256.
    // With both zero the weight is 0, so the colour has no effect.
    const Case cases[] = {
        {100, 100, 255, 128, 128, 200, 200},
        {300, 0, 255, 255, 255, 255, 256},
        {40, 0, 255, 255, 255, 40, 40},
        {100, 300, 255, 64, 64, 255, 256},
        {0, 0, 255, 255, 255, 0, 0},
    };
    for (const Case& c : cases) {
        tint_palette(c.a, c.b);
        const GlideTint& t = glide_tint;
        EXPECT_EQ(t.red, c.red) << c.a << "," << c.b;
        EXPECT_EQ(t.green, c.green) << c.a << "," << c.b;
        EXPECT_EQ(t.blue, c.blue) << c.a << "," << c.b;
        EXPECT_EQ(t.weight, c.weight) << c.a << "," << c.b;
        EXPECT_EQ(glide_palette[0][0] | glide_palette[0][1] | glide_palette[0][2], 0);
        int wrong = 0;
        for (int i = 1; i < 256; i++) {
            // Palette entries are stored blue, green, red, so the tint is listed in that order.
            const uint8_t tint[3] = {c.blue, c.green, c.red};
            for (int k = 0; k < 3; k++) {
                // Entry 200 has green 55; towards 128 at weight 200 that is (55 * 56 + 128 * 200)
                // >> 8 = 112. At weight 256 the palette's own part drops out and the tint alone
                // remains.
                int want = (palette_shadow[i][k] * (256 - c.c) + tint[k] * c.c) >> 8;
                wrong += glide_palette[i][k] != want;
            }
            wrong += screen_colours[i] != pack_rgb565(glide_palette[i][2], glide_palette[i][1], glide_palette[i][0]);
            // The textures take the tinted palette.
            uint32_t e;
            memcpy(&e, glide_palette[i], 4);
            wrong += texture_palette[i] != e;
        }
        EXPECT_EQ(wrong, 0) << c.a << "," << c.b;
    }
    // The last, with no weight, put the raw palette back.
    for (int i = 1; i < 256; i++) ASSERT_EQ(memcmp(glide_palette[i], palette_shadow[i], 3), 0) << i;
}

// The end-of-level white level is the tint towards white: it only rises,
// stops at 255, and over a red damage tint starts from nothing.
TEST_F(GlideDisplay, TheWhiteLevelTintsTowardsWhiteAndOnlyRises) {
    std::vector<uint8_t> rgb = ramp();
    set_palette(0, 256, rgb.data());
    // Leaves a red tint of weight 200, higher than the first level below, so a weight of 8 after
    // it shows that the red tint was not counted.
    tint_palette(100, 100);
    struct Case {
        int level;
        uint8_t weight;
    };
    // The order matters, as each case starts from the level the one before it left: 20 after 40
    // stays at 40, and 100 after 300 stays at 255.
    for (const Case& c : {Case{8, 8}, Case{40, 40}, Case{20, 40}, Case{300, 255}, Case{100, 255}}) {
        raise_white_level(c.level);
        const GlideTint& t = glide_tint;
        EXPECT_EQ(t.weight, c.weight) << c.level;
        // The AND is 255 only when all three components are.
        EXPECT_EQ(t.red & t.green & t.blue, 255) << c.level;
    }
    // At the top every entry but the first is white on the screen.
    for (int i = 1; i < 256; i++) ASSERT_EQ(screen_colours[i], 0xFFFF) << i;
}

// The level's tints come from its ramps and the effect colours from the
// scope's set-up; a tint rebuilds both from what their writers kept.
TEST_F(GlideDisplay, TheLevelsTintsAndEffectColoursSurviveATint) {
    for (int i = 0; i < LEVEL_RAMPS; i++) {
        const uint8_t grey = uint8_t(0x10 * (i + 1));
        const uint8_t ramp[4] = {grey, grey, grey, 0x80};  // blue, green, red, weight
        memcpy(level_ramps[i], ramp, 4);
    }
    set_level_tints();
    set_effect_colours();
    uint32_t made[8];
    memcpy(made, translucent_colours, sizeof made);
    // The four bytes read as one little-endian word, weight on top: ramp 0 gives 0x80101010.
    for (int i = 0; i < LEVEL_RAMPS; i++) EXPECT_EQ(made[i], 0x80000000u | uint32_t(0x101010 * (i + 1))) << i;
    EXPECT_EQ(made[4], 0x40C80000u);
    tint_palette(100, 100);
    // Red is (16 * 56 + 255 * 200) >> 8 = 202, or 0xCA, and green and blue are (16 * 56 + 128 *
    // 200) >> 8 = 103, or 0x67. The weight byte 0x80 is not blended.
    EXPECT_EQ(translucent_colours[0], 0x80CA6767u);  // 0x10 blended towards (255, 128, 128) by 200
    EXPECT_EQ(translucent_colours[4], 0x40F26464u);  // red 200 blended likewise
    tint_palette(0, 0);
    // An exact match shows that the colours are rebuilt from the kept originals; undoing a blend
    // would have lost the rounded-off bits.
    for (int i = 0; i < 8; i++) EXPECT_EQ(translucent_colours[i], made[i]) << i;
    // Entries beyond the base are left alone.
    translucent_colours[9] = 0x12345678;
    keep_translucent_colours(8, 4);
    // Full weight towards white, so an entry that was blended after all could not keep its value.
    tint_palette(300, 0);
    EXPECT_EQ(translucent_colours[9], 0x12345678u);
}

TEST_F(GlideDisplay, BrightnessIsTheGammaAndUnloadsNoTexture) {
    std::vector<uint8_t> rgb = ramp();
    init_textures();
    uint8_t texels[64] = {};
    set_texture_mode(1);
    // Loaded once before the loop, so the resident count would drop if a change of brightness
    // threw textures out.
    TextureSlot* s = register_texture(texels, texture_palette, 8, 8, 0, 8);
    ASSERT_EQ(load_texture(s), 1);
    struct Case {
        int brightness;
        float gamma;
    };
    // Each step adds 0.2 to a gamma of 1, so 3 gives 1.6. Brightness is held to 0..7: 9 acts as 7
    // and -2 as 0.
    for (Case c : {Case{0, 1.0f}, Case{3, 1.6f}, Case{7, 2.4f}, Case{9, 2.4f}, Case{-2, 1.0f}}) {
        config.Brightness = c.brightness;
        set_palette(0, 256, rgb.data());
        EXPECT_FLOAT_EQ(testing_glide_gamma(), c.gamma) << c.brightness;
        EXPECT_EQ(texture_resident_count(), 1);
        // The colours themselves are the raw ones.
        EXPECT_EQ(screen_colours[200], pack_rgb565(200, 55, 100));
    }
    config.Brightness = 0;
    // The entry setters leave the gamma.
    grGammaCorrectionValue(1.4f);
    // Brightness is 0 here, so a setter that touched the gamma would bring it back to 1.0 and not
    // leave 1.4.
    set_palette_entries(0, 256, rgb.data());
    set_palette_range(0, 256, rgb.data());
    EXPECT_FLOAT_EQ(testing_glide_gamma(), 1.4f);
}

TEST_F(GlideDisplay, TheThumbnailIsTheNearestPaletteIndexOfTheBackBuffer) {
    std::vector<uint8_t> rgb(768, 0);
    // Only red varies. Entry 1 is 72 and so is entry 9, and 75 packs to the same five bits, 9.
    // Entry 5 is the first black one, ahead of entry 32.
    for (int i = 0; i < 256; i++) rgb[3 * i] = uint8_t(i < 5 ? 64 + 8 * i : i == 5 ? 0 : 8 * (i % 32));
    set_palette_entries(0, 256, rgb.data());
    view_origin = ScreenPoint{20, 60};
    clear_view();
    uint16_t* p;
    int32_t pitch;
    ASSERT_EQ(lock_screen(&p, &pitch), 0);
    // View pixel (44 + 8, 8) is red 75: entries 1 and 9 both pack to it,
    // the lower wins.
    p[8 * (pitch / 2) + 52] = pack_rgb565(75, 0, 0);
    unlock_screen();
    Thumbnail t;
    glide_make_thumbnail(&t);
    EXPECT_EQ(memcmp(t.palette, rgb.data(), 768), 0);
    // The thumbnail takes every eighth view pixel, so its pixel (1, 1) is the marked one.
    EXPECT_EQ(t.pixels[THUMB_WIDTH + 1], 1);
    int others = 0;
    for (int i = 0; i < THUMB_WIDTH * THUMB_HEIGHT; i++)
        if (i != THUMB_WIDTH + 1) others += t.pixels[i] != 5;
    EXPECT_EQ(others, 0) << "a black view is the first black entry";
    // The buffer is locked for reading just once for the whole thumbnail, not once a pixel.
    EXPECT_EQ(count_lines(testing_glide_call_log(), "grLfbUnlock 0 1"), 1);
}

TEST_F(GlideDisplay, MovieFramesGoToTheFrontBufferThroughTheColourTable) {
    std::vector<uint8_t> rgb = ramp();
    set_palette_entries(0, 256, rgb.data());
    std::vector<uint8_t> movie_palette(768);
    // Entry 10 starts at byte 30, so its red is 30, which widens to 121. The start index applies
    // to the source as well as to the palette.
    for (int i = 0; i < 768; i++) movie_palette[i] = uint8_t(i % 64);
    set_movie_palette(movie_palette.data(), 10, 2);
    // 6-bit components widened: (c << 2) | (c >> 4).
    EXPECT_EQ(palette_shadow[10][2], uint8_t((30 % 64) << 2 | (30 % 64) >> 4));
    set_movie_palette(movie_palette.data(), 250, 20);  // cut at the palette's end
    // A start at the palette's end has no entry left to write.
    set_movie_palette(movie_palette.data(), 256, 1);

    DdObject* dd = nullptr;
    ASSERT_EQ(dd_create_on(nullptr, &dd), DD_OK);
    ASSERT_EQ(dd_set_cooperative_level(dd, nullptr, DDSCL_NORMAL), DD_OK);
    DdSurfaceDesc d{};
    d.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.width = 64;
    d.height = 16;
    d.format = DdPixelFormat{8, true, 0, 0, 0};
    d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    DdSurface* movie = nullptr;
    ASSERT_EQ(dd_create_surface(dd, &d, &movie), DD_OK);
    DdSurfaceDesc l{};
    ASSERT_EQ(dd_surface_lock(movie, &l, DDLOCK_WAIT), DD_OK);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 64; x++) static_cast<uint8_t*>(l.pixels)[y * l.pitch + x] = uint8_t(x + y);
    dd_surface_unlock(movie, l.pixels);
    take_log();
    // Takes 30 by 10 pixels from (2, 1) in the movie to (100, 200) on the screen; as each movie
    // pixel holds x + y, the check below expects x + 2 + y + 1.
    EXPECT_EQ(blit_movie_frame(movie, 64, 16, 2, 1, 30, 10, 100, 200), DD_OK);
    std::string log = take_log();
    EXPECT_EQ(log.rfind("grChromakeyMode 0\ngrLfbLock 1 0 0 0 1\ngrLfbUnlock 1 0\ngrBufferSwap 0\n", 0), 0u) << log;
    // Swapped away: what was the front is now the back buffer.
    std::vector<uint16_t> px = buffer(GR_BUFFER_BACKBUFFER);
    int wrong = 0;
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 30; x++) wrong += px[(200 + y) * 640 + 100 + x] != screen_colours[uint8_t(x + 2 + y + 1)];
    EXPECT_EQ(wrong, 0);
    // The first pixel to the right of the copied rectangle, still black.
    EXPECT_EQ(px[200 * 640 + 130], 0);
    // A rectangle beyond the screen copies nothing.
    EXPECT_NE(blit_movie_frame(movie, 64, 16, 0, 0, 30, 10, 620, 200), DD_OK);
    // The rectangle just refused would have ended at column 620 + 30 = 650, past the 640 of the
    // screen. The surface is released before the object that made it.
    dd_surface_release(movie);
    dd_release(dd);
}

}  // namespace

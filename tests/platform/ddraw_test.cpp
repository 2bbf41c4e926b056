/*
 * Checks the behaviour expected of the DirectDraw-style layer: result codes, flipping, surface
 * loss, video memory, blits, palettes and vertical blanks. The shared fixture supplies a display
 * object and a popup window; a test then picks a cooperative level, creates surfaces and compares
 * return codes or pixels. What reaches the screen is read back through the testing_ calls, which
 * also set clocks, limits and failures. That state lives outside the fixture, so it is reset on
 * both sides of a test.
 */
#include "platform/ddraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/testing.h"
#include "platform/win32.h"

namespace {

intptr_t quiet_proc(WinWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

constexpr size_t SCREEN_BYTES = 640 * 480;

// Holds the window and display object that the helpers work on. TearDown resets the layer instead
// of releasing dd, so a test may release dd itself and then replace it or set it to null.
struct Display : testing::Test {
    WinWindow* window = nullptr;
    DdObject* dd = nullptr;

    void SetUp() override {
        // The reset must precede dd_create: InjectedFailuresCountDown ends with dd_create still
        // set to fail, and a leftover failure would stop the next setup.
        testing_dd_reset();
        testing_reset_windows();
        WinClass c{};
        c.proc = quiet_proc;
        c.class_name = "DDTEST";
        ASSERT_TRUE(win_register_class(&c));
        window = win_create_window(0, "DDTEST", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr, nullptr);
        ASSERT_EQ(dd_create(&dd), DD_OK);
    }
    void TearDown() override {
        testing_dd_reset();
        testing_reset_windows();
    }

    // The cooperative level comes first because a mode change without exclusive mode is refused
    // with DDERR_NOEXCLUSIVEMODE. A failed ASSERT here leaves only this helper, so the calling
    // test carries on.
    void go_exclusive(int bpp = 8) {
        ASSERT_EQ(dd_set_cooperative_level(dd, window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(dd_set_display_mode(dd, 640, 480, bpp), DD_OK);
    }
    // Returns the result instead of asserting, so tests can also check refusals. No width or
    // height is given for a primary, and the back buffer count is flagged as valid only when it is
    // nonzero.
    DdResult make_primary(uint32_t caps, int back_buffers, DdSurface** out) {
        DdSurfaceDesc d{};
        d.flags = DDSD_CAPS | (back_buffers ? DDSD_BACKBUFFERCOUNT : 0);
        d.caps = DDSCAPS_PRIMARYSURFACE | caps;
        d.back_buffer_count = back_buffers;
        return dd_create_surface(dd, &d, out);
    }
    // The back buffer is not created separately: it comes into being with the front and is fetched
    // as its attachment.
    void make_chain(DdSurface** front, DdSurface** back) {
        go_exclusive();
        ASSERT_EQ(make_primary(DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY, 1, front), DD_OK);
        ASSERT_EQ(dd_surface_get_attached(*front, DDSCAPS_BACKBUFFER, back), DD_OK);
    }
    // Fills 640 bytes per row, so it suits only 8-bit surfaces at least 640 pixels wide.
    static void paint(DdSurface* s, uint8_t colour) {
        DdSurfaceDesc d{};
        ASSERT_EQ(dd_surface_lock(s, &d, DDLOCK_WAIT), DD_OK);
        // Rows are stepped by the reported pitch, which can exceed the width: with padding it is
        // 704 for 640 pixels.
        for (int y = 0; y < d.height; y++) memset(static_cast<uint8_t*>(d.pixels) + y * d.pitch, colour, 640);
        ASSERT_EQ(dd_surface_unlock(s, d.pixels), DD_OK);
    }
    // The copy read back has no row padding, so pixel (107, 53) is at 53 * 640 + 107 = 34027,
    // whatever the surface pitch.
    static uint8_t screen_pixel(int x, int y) {
        std::vector<uint8_t> s(SCREEN_BYTES);
        testing_read_screen(s.data());
        return s[size_t(y) * 640 + x];
    }
    static uint8_t back_pixel(int x, int y) {
        std::vector<uint8_t> s(SCREEN_BYTES);
        testing_read_back_buffer(s.data());
        return s[size_t(y) * 640 + x];
    }
};

TEST_F(Display, FlipSwapsFrontAndBackAndFlipToGdiUndoesAnOddFlip) {
    DdSurface *front, *back;
    make_chain(&front, &back);
    paint(back, 7);
    ASSERT_EQ(dd_surface_flip(front, nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(screen_pixel(100, 100), 7);
    EXPECT_EQ(back_pixel(100, 100), 0);  // the frame shown before
    EXPECT_FALSE(testing_dd_state().showing_gdi_surface);
    paint(back, 9);
    ASSERT_EQ(dd_surface_flip(front, nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(screen_pixel(0, 0), 9);
    EXPECT_EQ(back_pixel(0, 0), 7);  // two presents ago
    // Nothing is painted before this third flip, so it puts 7 back on screen and 9 behind it. The
    // GDI surface is the buffer shown at the start, which was painted 9 while it was at the back,
    // so returning to it must show 9.
    ASSERT_EQ(dd_surface_flip(front, nullptr, DDFLIP_WAIT), DD_OK);
    ASSERT_EQ(dd_flip_to_gdi_surface(dd), DD_OK);
    EXPECT_TRUE(testing_dd_state().showing_gdi_surface);
    EXPECT_EQ(screen_pixel(0, 0), 9);
    // The return to the GDI surface is not counted as a flip.
    EXPECT_EQ(testing_dd_counts().flips, 3);
}

TEST_F(Display, LockedAndLostSurfacesRefuseWork) {
    DdSurface *front, *back;
    make_chain(&front, &back);
    DdSurfaceDesc d{};
    ASSERT_EQ(dd_surface_lock(back, &d, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(d.pitch, 640);
    // The refused lock gets the same descriptor, and the unlock below still passes its pixels
    // pointer.
    EXPECT_EQ(dd_surface_lock(back, &d, DDLOCK_WAIT), DDERR_SURFACEBUSY);
    // The flip is asked of the front, yet a lock on the back buffer is enough to refuse it.
    EXPECT_EQ(dd_surface_flip(front, nullptr, DDFLIP_WAIT), DDERR_SURFACEBUSY);
    EXPECT_EQ(dd_surface_unlock(back, d.pixels), DD_OK);
    EXPECT_EQ(dd_surface_unlock(back, d.pixels), DDERR_NOTLOCKED);

    testing_dd_lose_surfaces();
    EXPECT_EQ(dd_surface_is_lost(front), DDERR_SURFACELOST);
    EXPECT_EQ(dd_surface_is_lost(back), DDERR_SURFACELOST);
    EXPECT_EQ(dd_surface_lock(back, &d, DDLOCK_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(dd_surface_flip(front, nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    // Restoring the front restores its whole chain.
    EXPECT_EQ(dd_surface_restore(front), DD_OK);
    EXPECT_EQ(dd_surface_is_lost(back), DD_OK);
    EXPECT_EQ(dd_surface_lock(back, &d, DDLOCK_WAIT), DD_OK);
    dd_surface_unlock(back, d.pixels);
}

TEST_F(Display, DisplayModeChangeLosesSurfaces) {
    DdSurface *front, *back;
    make_chain(&front, &back);
    // Size stays the same; the change of depth from 8 to 16 bits alone loses the surfaces.
    ASSERT_EQ(dd_set_display_mode(dd, 640, 480, 16), DD_OK);
    EXPECT_EQ(dd_surface_is_lost(front), DDERR_SURFACELOST);
    // The surfaces were made at 8 bits, so they cannot be restored while the screen is at 16.
    EXPECT_EQ(dd_surface_restore(front), DDERR_WRONGMODE);
    EXPECT_FALSE(dd_screen_is_palettised());
}

TEST_F(Display, CooperativeAndModeRules) {
    DdObject* other;
    ASSERT_EQ(dd_create(&other), DD_OK);
    EXPECT_EQ(dd_set_cooperative_level(dd, nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DDERR_NOHWND);
    EXPECT_EQ(dd_set_cooperative_level(dd, window, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd_set_display_mode(dd, 640, 480, 8), DDERR_NOEXCLUSIVEMODE);
    DdSurface* s;
    // The refused calls above must not have left a cooperative level behind, so even a plain
    // primary is turned down.
    EXPECT_EQ(make_primary(0, 0, &s), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(dd_set_cooperative_level(dd, window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(dd_set_display_mode(dd, 800, 600, 8), DDERR_INVALIDMODE);
    // Exclusive mode belongs to one display object: a second one is refused even with the same
    // window.
    EXPECT_EQ(dd_set_cooperative_level(other, window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_EXCLUSIVEMODEALREADYSET);
    EXPECT_TRUE(testing_dd_state().exclusive);
    dd_release(dd);
    // make_primary works on dd, so the surviving object takes its place for the remaining checks.
    dd = other;
    EXPECT_FALSE(testing_dd_state().exclusive);
    EXPECT_EQ(dd_set_cooperative_level(dd, nullptr, DDSCL_NORMAL), DD_OK);
    // A flipping chain needs exclusive mode, while the plain primary below is allowed at the
    // normal level.
    EXPECT_EQ(make_primary(DDSCAPS_FLIP | DDSCAPS_COMPLEX, 1, &s), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(make_primary(0, 0, &s), DD_OK);
    EXPECT_EQ(make_primary(0, 0, &s), DDERR_PRIMARYSURFACEALREADYEXISTS);
}

TEST_F(Display, VideoMemoryRunsOutAndComesBack) {
    go_exclusive();
    testing_dd_set_video_memory(640 * 480);  // room for one buffer, not two
    DdSurface* s;
    EXPECT_EQ(make_primary(DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY, 1, &s), DDERR_OUTOFVIDEOMEMORY);
    // One 8-bit buffer takes 640 * 480 = 307200 bytes, exactly the limit. This succeeds only if
    // the failed chain, which needed 614400, gave back whatever it had taken.
    ASSERT_EQ(make_primary(DDSCAPS_VIDEOMEMORY, 0, &s), DD_OK);
    EXPECT_EQ(testing_dd_state().video_memory_used, 640u * 480u);
    DdObject2* dd2;
    ASSERT_EQ(dd_query_second(dd, &dd2), DD_OK);
    uint32_t total, free_bytes;
    ASSERT_EQ(dd2_get_available_vid_mem(dd2, DDSCAPS_TEXTURE, &total, &free_bytes), DD_OK);
    EXPECT_EQ(free_bytes, 0u);
    dd2_release(dd2);
    EXPECT_EQ(dd_surface_release(s), 0u);
    EXPECT_EQ(testing_dd_state().video_memory_used, 0u);
}

TEST_F(Display, InjectedFailuresCountDown) {
    // A count of 2 fails two calls and lets the third through; the -1 used below does not run out
    // within the three calls tried.
    testing_dd_fail(TESTING_DD_SET_COOPERATIVE, DDERR_GENERIC, 2);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(dd_set_cooperative_level(dd, window, DDSCL_NORMAL), DDERR_GENERIC);
    EXPECT_EQ(dd_set_cooperative_level(dd, window, DDSCL_NORMAL), DD_OK);
    testing_dd_fail(TESTING_DD_CREATE, DDERR_NODIRECTDRAWHW, -1);
    DdObject* o;
    for (int i = 0; i < 3; i++) EXPECT_EQ(dd_create(&o), DDERR_NODIRECTDRAWHW);
}

TEST_F(Display, BlitsFillAndCopyInsideTheSurface) {
    ASSERT_EQ(dd_set_cooperative_level(dd, window, DDSCL_NORMAL), DD_OK);
    DdSurface* primary;
    ASSERT_EQ(make_primary(0, 0, &primary), DD_OK);
    DdSurfaceDesc d{};
    d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.width = 8;
    d.height = 4;
    DdSurface* off;
    ASSERT_EQ(dd_create_surface(dd, &d, &off), DD_OK);
    DdBltFx fx{5};
    ASSERT_EQ(dd_surface_blt(off, nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    // Right and bottom are exclusive: the rectangle is 8 by 4, matching the source, so (107, 53)
    // is its last pixel and column 108 and row 54 stay untouched.
    DdRect to{100, 50, 108, 54};
    ASSERT_EQ(dd_surface_blt(primary, &to, off, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(screen_pixel(100, 50), 5);
    EXPECT_EQ(screen_pixel(107, 53), 5);
    EXPECT_EQ(screen_pixel(108, 53), 0);
    EXPECT_EQ(screen_pixel(107, 54), 0);
    // Reaches ten pixels past the 640 edge and is refused, not clipped. Its size differs from the
    // source too, but the bounds error is the one reported.
    DdRect outside{630, 0, 650, 4};
    EXPECT_EQ(dd_surface_blt(primary, &outside, off, nullptr, 0, nullptr), DDERR_INVALIDRECT);
    // Lies within the screen but doubles the 8 by 4 source, so it would need stretching.
    DdRect bigger{0, 0, 16, 8};
    EXPECT_EQ(dd_surface_blt(primary, &bigger, off, nullptr, 0, nullptr), DDERR_NOSTRETCHHW);
}

TEST_F(Display, PaddedPitchIsWhatLockReports) {
    testing_dd_set_pitch_padding(64);
    ASSERT_EQ(dd_set_cooperative_level(dd, window, DDSCL_NORMAL), DD_OK);
    DdSurface* primary;
    ASSERT_EQ(make_primary(0, 0, &primary), DD_OK);
    DdSurfaceDesc d{};
    ASSERT_EQ(dd_surface_lock(primary, &d, DDLOCK_WAIT), DD_OK);
    // 640 bytes of pixels plus 64 of padding. The write below lands at byte 1411 of the surface,
    // yet reads back as pixel (3, 2).
    EXPECT_EQ(d.pitch, 704);
    static_cast<uint8_t*>(d.pixels)[2 * 704 + 3] = 44;
    dd_surface_unlock(primary, d.pixels);
    EXPECT_EQ(screen_pixel(3, 2), 44);
}

DdPaletteEntry entry(uint8_t r, uint8_t g, uint8_t b, uint8_t flags = 0) { return {r, g, b, flags}; }

TEST_F(Display, DesktopShowsStaticColoursAndExplicitEntries) {
    ASSERT_EQ(dd_set_cooperative_level(dd, window, DDSCL_NORMAL), DD_OK);
    DdSurface* primary;
    ASSERT_EQ(make_primary(0, 0, &primary), DD_OK);
    EXPECT_TRUE(dd_screen_is_palettised());
    std::vector<DdPaletteEntry> e(256, entry(50, 60, 70, PC_NOCOLLAPSE));
    e[5] = entry(1, 2, 3);                       // static: the system's colour shows
    // With PC_EXPLICIT the red field is a system palette index and not a colour, so entry 100
    // shows white.
    e[100] = entry(255, 0, 0, PC_EXPLICIT);      // explicit reference to system entry 255
    DdPalette* p;
    ASSERT_EQ(dd_create_palette(dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256, e.data(), &p), DD_OK);
    ASSERT_EQ(dd_surface_set_palette(primary, p), DD_OK);
    uint8_t shown[768];
    testing_read_shown_palette(shown);
    EXPECT_EQ(shown[0] | shown[1] | shown[2], 0);            // system black
    // Shown colours take three bytes per entry, so entry 5 occupies bytes 15 to 17.
    EXPECT_EQ(shown[15], 128);                               // system entry 5: dark magenta
    EXPECT_EQ(shown[16], 0);
    EXPECT_EQ(shown[17], 128);
    EXPECT_EQ(shown[3 * 100], 255);                          // system white
    EXPECT_EQ(shown[3 * 100 + 1], 255);
    EXPECT_EQ(shown[3 * 50], 50);
    // Entry 255 keeps the system's white although the table gave it blue 70, while entry 50 above
    // shows its own colour.
    EXPECT_EQ(shown[3 * 255 + 2], 255);
}

TEST_F(Display, ExclusivePaletteKeepsItsEndsWithoutAllow256) {
    go_exclusive();
    DdSurface* primary;
    ASSERT_EQ(make_primary(0, 0, &primary), DD_OK);
    std::vector<DdPaletteEntry> e(256, entry(9, 9, 9));
    struct Case {
        uint32_t caps;
        uint8_t first, last;
    } cases[] = {{DDPCAPS_8BIT, 0, 255}, {DDPCAPS_8BIT | DDPCAPS_ALLOW256, 9, 9}};
    for (const Case& c : cases) {
        DdPalette* p;
        ASSERT_EQ(dd_create_palette(dd, c.caps, e.data(), &p), DD_OK);
        ASSERT_EQ(dd_surface_set_palette(primary, p), DD_OK);
        // The shown colours are read after this release, so the surface must keep the attached
        // palette alive.
        dd_palette_release(p);
        uint8_t shown[768];
        testing_read_shown_palette(shown);
        EXPECT_EQ(shown[0], c.first);
        EXPECT_EQ(shown[765], c.last);
        // In exclusive mode only the two ends are ever held back; entry 5, static on the desktop,
        // shows the program's colour in both cases.
        EXPECT_EQ(shown[3 * 5], 9);
    }
}

// Kept at namespace scope because the hook is a plain function with no access to the fixture. It
// must be cleared before use.
std::vector<int> hook_reds;
void record_red_of_entry_1(const uint8_t* rgb) { hook_reds.push_back(rgb[3]); }

TEST_F(Display, PaletteChangesShowWithoutAFlip) {
    DdSurface *front, *back;
    make_chain(&front, &back);
    std::vector<DdPaletteEntry> e(256, entry(0, 0, 0));
    DdPalette* p;
    ASSERT_EQ(dd_create_palette(dd, DDPCAPS_8BIT | DDPCAPS_ALLOW256, e.data(), &p), DD_OK);
    ASSERT_EQ(dd_surface_set_palette(front, p), DD_OK);
    hook_reds.clear();
    testing_on_palette_shown(record_red_of_entry_1);
    for (uint8_t red : {10, 20, 30}) {
        DdPaletteEntry one = entry(red, 0, 0);
        ASSERT_EQ(dd_palette_set_entries(p, 0, 1, 1, &one), DD_OK);
    }
    EXPECT_EQ(hook_reds, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(testing_dd_counts().flips, 0);
    DdPaletteEntry read[2];
    ASSERT_EQ(dd_palette_get_entries(p, 0, 0, 2, read), DD_OK);
    EXPECT_EQ(read[1].red, 30);
    // Entries 250 to 259 would run past the last index, 255, so the whole call is refused.
    EXPECT_EQ(dd_palette_set_entries(p, 0, 250, 10, e.data()), DDERR_INVALIDPARAMS);
}

TEST_F(Display, VerticalBlankWaitsForTheNextOneOnTheClock) {
    testing_set_clock(1000);  // a blank starts at 1000 ms (60 a second)
    int in_blank = 0;
    // The status call itself moves the clock on to the next blank, even when asked just as one
    // begins.
    ASSERT_EQ(dd_get_vertical_blank_status(dd, &in_blank), DD_OK);
    EXPECT_EQ(in_blank, 1);
    uint32_t t = timeGetTime();
    EXPECT_GT(t, 1000u);
    EXPECT_LE(t, 1017u);
    testing_set_clock(1005);
    ASSERT_EQ(dd_get_vertical_blank_status(dd, &in_blank), DD_OK);
    // Blanks are 1000 / 60 = 16.67 ms apart, and the clock reads whole milliseconds, so 1016.67
    // becomes 1017.
    EXPECT_EQ(timeGetTime(), 1017u);  // the blank after 1016.7 ms
    EXPECT_EQ(testing_dd_counts().vertical_blanks, 2);
}

TEST_F(Display, ReleasingTheObjectReleasesWhatItOwns) {
    DdSurface *front, *back;
    make_chain(&front, &back);
    std::vector<DdPaletteEntry> e(256, entry(0, 0, 0));
    DdPalette* p;
    ASSERT_EQ(dd_create_palette(dd, DDPCAPS_8BIT, e.data(), &p), DD_OK);
    DdClipper* c;
    ASSERT_EQ(dd_create_clipper(dd, 0, &c), DD_OK);
    TestingDdState st = testing_dd_state();
    // Front and back buffer count as separate surfaces.
    EXPECT_EQ(st.surfaces, 2);
    EXPECT_EQ(st.palettes, 1);
    EXPECT_EQ(st.clippers, 1);
    EXPECT_TRUE(st.flipping);
    EXPECT_EQ(dd_release(dd), 0u);
    dd = nullptr;
    // The state is a snapshot, so it must be fetched again after the release.
    st = testing_dd_state();
    EXPECT_EQ(st.objects + st.surfaces + st.palettes + st.clippers, 0);
    EXPECT_FALSE(st.exclusive);
    EXPECT_EQ(st.video_memory_used, 0u);
}

}  // namespace

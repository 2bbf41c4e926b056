/*
 * Runs the software display against a simulated DirectDraw and reads the simulated screen back to
 * see where the view lands, what is cleared around it, and how refused calls and lost surfaces are
 * handled. Most tests fill the view with a pattern, present it and compare the result with an
 * image built by expected_screen. The fixture closes the display and resets the simulation before
 * and after a test. Within a test the order matters: settings and refusals that concern start-up
 * come after that reset and before init_dd, which itself needs the window to exist.
 */
#include "soft/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/app/display.h"
#include "main/app/memblock.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "platform/testing.h"
#include "tests/main/app/applog.h"

namespace {

constexpr size_t SCREEN_BYTES = size_t(SCREEN_WIDTH) * SCREEN_HEIGHT;
constexpr uint8_t MARK = 200;  // what the screen held before a present

// Makes the view only once; later tests reuse it, and the fixture does not free it. The memory
// block has to exist before the view buffer is allocated.
void ensure_view() {
    if (ViewBuffer) return;
    if (!memblock.base) {
        memblock.units = 64;
        init_memblock();
    }
    alloc_view_buffer();
}

// A view whose every pixel tells where it came from (never 0 or MARK).
void fill_view_pattern() {
    ensure_view();
    // The values run from 1 to 190, below MARK. One column to the right adds 7 and one row down
    // adds 3, before wrapping, so a view shifted by a pixel no longer matches.
    for (int y = 0; y < VIEW_HEIGHT; y++)
        for (int x = 0; x < VIEW_WIDTH; x++) ViewBuffer[y * VIEW_PITCH + x] = uint8_t(1 + (x * 7 + y * 3) % 190);
}

std::vector<uint8_t> screen() {
    std::vector<uint8_t> s(SCREEN_BYTES);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one.
    EXPECT_TRUE(testing_read_screen(s.data()));
    return s;
}

std::vector<uint8_t> back_buffer() {
    std::vector<uint8_t> s(SCREEN_BYTES);
    EXPECT_TRUE(testing_read_back_buffer(s.data()));
    return s;
}

struct Rect {
    int x, y, w, h;
};

// The screen expected after the view was put at (x, y) over a screen of MARK
// with the given rectangles cleared.
std::vector<uint8_t> expected_screen(int x, int y, std::vector<Rect> cleared) {
    // Built in layers: MARK everywhere, then the cleared strips, then the view on top. A strip may
    // therefore overlap the view without harming the expectation.
    std::vector<uint8_t> s(SCREEN_BYTES, MARK);
    for (const Rect& r : cleared)
        for (int row = r.y; row < r.y + r.h; row++) memset(&s[size_t(row) * SCREEN_WIDTH + r.x], 0, size_t(r.w));
    for (int row = 0; row < VIEW_HEIGHT; row++)
        memcpy(&s[size_t(y + row) * SCREEN_WIDTH + x], ViewBuffer + row * VIEW_PITCH, VIEW_WIDTH);
    return s;
}

// Returns an empty string for equal screens, so a failure prints one pixel and its position, not
// two whole screens. The index divides by the screen width into a row, with the column as
// remainder. Both vectors must have the same length.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i])
            return "(" + std::to_string(i % SCREEN_WIDTH) + "," + std::to_string(i / SCREEN_WIDTH) + ") is " +
                   std::to_string(got[i]) + ", want " + std::to_string(want[i]);
    return "";
}

void fill_draw_surface(uint8_t colour) {
    DdBltFx fx{colour};
    // With no rectangles given the fill covers the whole surface.
    ASSERT_EQ(dd_surface_blt(soft_display.draw_surface, nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
}

struct SoftScreen : testing::Test {
    void SetUp() override {
        // The display is closed before the simulation is reset, while the objects it has to
        // release still exist there.
        exit_dd();
        testing_dd_reset();
        testing_reset_windows();
        windowed_mode = 0;
        ensure_view();
    }
    void TearDown() override {
        exit_dd();
        testing_dd_reset();
        testing_reset_windows();
        windowed_mode = 0;
    }
    void open_window(bool windowed = false) {
        // Set before the window is created, and still in force when init_dd chooses between
        // exclusive and windowed mode.
        windowed_mode = windowed;
        ASSERT_TRUE(init_application(win_module_instance()));
        ASSERT_TRUE(init_instance(win_module_instance(), 0));
    }
    void open_display(bool windowed = false) {
        open_window(windowed);
        ASSERT_EQ(init_dd(), 1);
    }
};

TEST_F(SoftScreen, FullScreenOpensAFlipChainInExclusiveMode) {
    open_display();
    EXPECT_EQ(display_flipping, 1);
    // With a flip chain, drawing goes to the back buffer and reaches the screen by a flip.
    EXPECT_EQ(soft_display.draw_surface, soft_display.back);
    TestingDdState st = testing_dd_state();
    EXPECT_TRUE(st.exclusive);
    EXPECT_TRUE(st.flipping);
    EXPECT_EQ(st.mode_bpp, 8);
    EXPECT_EQ(st.clippers, 0);
}

TEST_F(SoftScreen, RecordsTheVideoMemoryAndItsKind) {
    // Has to precede open_display, which is when the amount is recorded.
    testing_dd_set_video_memory(6u << 20);
    open_display();
    EXPECT_EQ(soft_display.video_memory, 6u << 20);
    EXPECT_EQ(soft_display.bank_switched, 0);
}

TEST_F(SoftScreen, FallsBackWhenTheFlipChainOrVideoMemoryIsRefused) {
    // The last field tells whether surfaces should still end up in video memory. Losing only the
    // flip chain does not rule that out, while the other two cases do.
    struct Case {
        const char* name;
        TestingDdCall call;
        uint32_t video_memory;
        bool want_video;
    } cases[] = {
        {"flip chain refused", TESTING_DD_CREATE_FLIP_CHAIN, 4u << 20, true},
        {"no video memory", TESTING_DD_CALL_COUNT, 0, false},
        {"video surfaces refused", TESTING_DD_CREATE_VIDEO_SURFACE, 4u << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture runs once for the whole test, so each case repeats the two steps by hand to
        // start from a closed display.
        TearDown();
        SetUp();
        // TESTING_DD_CALL_COUNT marks the case in which no call is refused.
        if (c.call != TESTING_DD_CALL_COUNT) testing_dd_fail(c.call, DDERR_NOFLIPHW, -1);
        testing_dd_set_video_memory(c.video_memory);
        open_display();
        EXPECT_EQ(display_flipping, 0);
        EXPECT_EQ(soft_display.back, nullptr);
        // Without a back buffer the view is written straight to the visible surface.
        EXPECT_EQ(soft_display.draw_surface, soft_display.primary);
        EXPECT_EQ(testing_dd_state().video_memory_used > 0, c.want_video);
        // The single buffer still shows every present.
        fill_view_pattern();
        present_view();
        EXPECT_EQ(screen()[60 * SCREEN_WIDTH + 20], ViewBuffer[0]);
    }
}

TEST_F(SoftScreen, ViewLandsAt20By60) {
    open_display();
    fill_view_pattern();
    // Leaves both buffers at zero. The present then flips once, which is why the back buffer
    // afterwards holds the cleared screen.
    clear_screen();
    present_view();
    EXPECT_EQ(first_difference(screen(), expected_screen(20, 60, {{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}})), "");
    EXPECT_EQ(back_buffer(), std::vector<uint8_t>(SCREEN_BYTES, 0));  // the frame before
}

TEST_F(SoftScreen, WindowedModeWritesTheDesktopAndNeverFlips) {
    open_display(true);
    EXPECT_EQ(display_flipping, 0);
    TestingDdState st = testing_dd_state();
    EXPECT_FALSE(st.exclusive);
    EXPECT_EQ(st.clippers, 1);
    fill_view_pattern();
    present_view();
    // Moves the view from its usual place by 5 columns right and 2 rows up. Neither kind of
    // present may count a flip.
    present_view_at(25, 58, 20, 60);
    EXPECT_EQ(testing_dd_counts().flips, 0);
    EXPECT_EQ(screen()[58 * SCREEN_WIDTH + 25], ViewBuffer[0]);
}

TEST_F(SoftScreen, PresentUsesThePitchOfTheLock) {
    // Makes a locked row longer than the screen is wide. Copying with the screen width as the row
    // step would slant the picture.
    testing_dd_set_pitch_padding(40);
    open_display();
    fill_view_pattern();
    clear_screen();
    present_view();
    EXPECT_EQ(first_difference(screen(), expected_screen(20, 60, {{0, 0, SCREEN_WIDTH, SCREEN_HEIGHT}})), "");
}

// present_view_at over a screen of MARK: the view at (x, y) and exactly the
// strips the view at (old_x, old_y) leaves uncovered cleared.
TEST_F(SoftScreen, PresentViewAtClearsTheUncoveredStrips) {
    // Take the move from (20, 60) to (25, 58) with a 600 by 360 view. Columns 20 to 24 come free
    // beside the new view, giving a strip 5 wide and 360 high from row 58. Rows 418 and 419 come
    // free below it, and that strip spans both positions, columns 20 to 624, hence 605 wide.
    struct Case {
        int x, y, old_x, old_y;
        std::vector<Rect> cleared;
    } cases[] = {
        {20, 60, 20, 60, {}},
        {25, 58, 20, 60, {{20, 58, 5, 360}, {20, 418, 605, 2}}},
        {15, 63, 20, 60, {{615, 63, 5, 360}, {15, 60, 605, 3}}},
        {20, 50, 20, 60, {{20, 410, 600, 10}}},
        {30, 60, 20, 60, {{20, 60, 10, 360}}},
        {1, 1, 39, 119, {{601, 1, 38, 360}, {1, 361, 638, 118}}},
        {39, 119, 1, 1, {{1, 119, 38, 360}, {1, 1, 638, 118}}},
    };
    for (bool flipping : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (flipping ? "flipping " : "single buffer ") << c.x << "," << c.y
                                            << " from " << c.old_x << "," << c.old_y);
            TearDown();
            SetUp();
            // The refusal must be in place before the display opens, as the flip chain is created
            // there.
            if (!flipping) testing_dd_fail(TESTING_DD_CREATE_FLIP_CHAIN, DDERR_NOFLIPHW, -1);
            open_display();
            ASSERT_EQ(display_flipping, flipping ? 1 : 0);
            fill_view_pattern();
            // Marks the surface that present_view_at will write to. With flipping that surface
            // becomes the screen, so whatever the call leaves alone is seen as MARK in both modes.
            fill_draw_surface(MARK);
            present_view_at(c.x, c.y, c.old_x, c.old_y);
            EXPECT_EQ(first_difference(screen(), expected_screen(c.x, c.y, c.cleared)), "");
        }
    }
}

TEST_F(SoftScreen, PictureAndClearLeaveBothBuffersEqual) {
    open_display();
    std::vector<uint8_t> picture(SCREEN_BYTES);
    // The values repeat only after 251 pixels, so a picture copied a few pixels off is noticed.
    for (size_t i = 0; i < picture.size(); i++) picture[i] = uint8_t(i * 13 % 251);
    present_picture(picture.data());
    EXPECT_EQ(screen(), picture);
    EXPECT_EQ(back_buffer(), picture);
    clear_screen();
    EXPECT_EQ(screen(), std::vector<uint8_t>(SCREEN_BYTES, 0));
    EXPECT_EQ(back_buffer(), std::vector<uint8_t>(SCREEN_BYTES, 0));
    // One flip for the picture and one for the clear: the second buffer has to be brought level
    // without a further flip.
    EXPECT_EQ(testing_dd_counts().flips, 2);
}

TEST_F(SoftScreen, LostSurfacesAreRestoredAtTheNextPresent) {
    open_display();
    fill_view_pattern();
    using Present = void (*)();
    // The clear stands last because the final check expects a black screen.
    Present presents[] = {
        [] { present_view(); },
        [] { present_view_at(20, 60, 20, 60); },
        [] { clear_screen(); },
    };
    for (Present p : presents) {
        testing_dd_lose_surfaces();
        int flips = testing_dd_counts().flips;
        p();
        EXPECT_EQ(dd_surface_is_lost(soft_display.primary), DD_OK);
        // Restoring the surfaces is not enough; the same call must also go on to show its frame.
        // More than one flip is allowed.
        EXPECT_GT(testing_dd_counts().flips, flips);
    }
    EXPECT_EQ(screen(), std::vector<uint8_t>(SCREEN_BYTES, 0));
}

TEST_F(SoftScreen, AFailedLockDropsTheFrame) {
    open_display();
    clear_screen();
    // Filled after the clear, so if the frame got through in spite of the failed lock, its nonzero
    // pixels would show on the black screen.
    fill_view_pattern();
    int flips = testing_dd_counts().flips;
    // The 1 limits the failure to a single lock, which lets the second present below succeed.
    testing_dd_fail(TESTING_DD_LOCK, DDERR_SURFACEBUSY, 1);
    present_view();
    EXPECT_EQ(testing_dd_counts().flips, flips);
    EXPECT_EQ(screen(), std::vector<uint8_t>(SCREEN_BYTES, 0));
    present_view();  // the next frame shows again
    EXPECT_EQ(testing_dd_counts().flips, flips + 1);
    EXPECT_EQ(screen()[60 * SCREEN_WIDTH + 20], ViewBuffer[0]);
}

TEST_F(SoftScreen, EachStartUpFailureLogsItsText) {
    // The field named after is the number of calls let through before the refusal, so a 1 for the
    // cooperative level refuses the second such call. Only the missing capabilities leave init_dd
    // with its success result of 1; that failure is logged and start-up goes on.
    struct Case {
        TestingDdCall call;
        int after;
        bool windowed;
        const char* log;
        int result;
    } cases[] = {
        {TESTING_DD_CREATE, 0, false, "DirectDrawCreate failed\n", 0},
        {TESTING_DD_GET_CAPS, 0, false, "Could not get video device caps\n", 1},
        {TESTING_DD_SET_COOPERATIVE, 0, false, "SetCoop1 failed\n", 0},
        {TESTING_DD_SET_COOPERATIVE, 1, false, "SetCoop1 failed\n", 0},
        {TESTING_DD_SET_COOPERATIVE, 1, true, "SetCoop1 failed\n", 0},
        {TESTING_DD_SET_DISPLAY_MODE, 0, false, "SetDisplayMode failed\n", 0},
        {TESTING_DD_CREATE_SURFACE, 0, false, "CreateSurface failed: 80DD002E\n", 0},
        {TESTING_DD_CREATE_SURFACE, 0, true, "CreateSurface failed: 80DD002E\n", 0},
        {TESTING_DD_GET_ATTACHED, 0, false, "GetAttached failed\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        TearDown();
        SetUp();
        // The log is set up anew for each case before the window opens, because the whole text is
        // compared and a line from another case would spoil it.
        AppLogDir log("display");
        open_window(c.windowed);
        // Set after the window is open, so that only init_dd meets the refusal.
        testing_dd_fail(c.call, DDERR_OUTOFVIDEOMEMORY, -1, c.after);
        EXPECT_EQ(init_dd(), c.result);
        EXPECT_EQ(log.log(), c.log);
    }
}

TEST_F(SoftScreen, ExitFlipsBackToTheDesktopSurfaceAndReleasesEverything) {
    exit_dd();  // never opened: nothing to do
    open_display();
    fill_view_pattern();
    present_view();
    exit_dd();
    EXPECT_EQ(testing_dd_counts().gdi_flips, 1);
    TestingDdState st = testing_dd_state();
    // A single sum covers all four kinds, so one leftover of any kind fails the check.
    EXPECT_EQ(st.objects + st.surfaces + st.palettes + st.clippers, 0);
    EXPECT_FALSE(st.exclusive);
    EXPECT_EQ(display_flipping, 0);
    // Closing again after a real close must find nothing left to release.
    exit_dd();
    present_view();  // a present after the display closed does nothing
    clear_screen();
}

}  // namespace

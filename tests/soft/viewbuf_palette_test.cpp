// The palette effects of 2D screens as the screen shows them: every palette
// the display shows is recorded, so fades are counted frame by frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/viewbuf.h"
#include "main/app/window.h"
#include "platform/testing.h"
#include "platform/win32.h"

namespace {

// Red of entry 100 of every palette shown, in order.
std::vector<int> shown_reds;
// An entry takes three bytes, so byte 300 is the first component of entry 100. A test that builds
// an uneven palette sets byte 300 itself, so that the recorded values are known.
void record(const uint8_t* rgb) { shown_reds.push_back(rgb[300]); }

std::vector<uint8_t> flat(uint8_t value) { return std::vector<uint8_t>(768, value); }

std::vector<uint8_t> screen_palette() {
    std::vector<uint8_t> p(768);
    testing_read_shown_palette(p.data());
    return p;
}

std::vector<uint8_t> stored_palette() {
    std::vector<uint8_t> p(768);
    get_palette(p.data());
    return p;
}

// The palette is set to black and the list emptied before the recorder is hooked in, so a test
// sees only palettes shown after SetUp. TearDown unhooks the recorder first, which keeps the
// closing down of the display out of the list.
struct PaletteEffects : testing::Test {
    void SetUp() override {
        exit_dd();
        testing_dd_reset();
        testing_reset_windows();
        config.Brightness = 0;
        ASSERT_EQ(init_windows(win_module_instance(), nullptr, "", 0), 1);
        std::vector<uint8_t> start = flat(0);
        set_palette(0, 256, start.data());
        shown_reds.clear();
        testing_on_palette_shown(record);
    }
    void TearDown() override {
        testing_on_palette_shown(nullptr);
        exit_dd();
        testing_dd_reset();
        testing_reset_windows();
        config.Brightness = 0;
    }
};

// 200 falls by 32 a pass to 8 in six passes. The seventh stops at 0 instead of wrapping round, and
// the last 0 is the closing black palette, which is shown even though the screen is already black.
TEST_F(PaletteEffects, FadeOutLowersEveryFrameThenShowsBlack) {
    std::vector<uint8_t> pal = flat(200);
    fade_palette_out(8, pal.data());  // step 32
    EXPECT_EQ(shown_reds, (std::vector<int>{168, 136, 104, 72, 40, 8, 0, 0}));
    EXPECT_EQ(screen_palette(), flat(0));
}

// Byte 300 is one of 101 components above 0, and the other 667 are black from the start. One pass
// takes it from 250 to 186, then the fade jumps straight to black.
TEST_F(PaletteEffects, FadeOutOfAMostlyBlackPaletteEndsAfterOnePass) {
    std::vector<uint8_t> pal = flat(0);
    for (int i = 0; i < 100; i++) pal[size_t(i)] = 250;  // 668 components already 0
    pal[300] = 250;
    fade_palette_out(4, pal.data());
    EXPECT_EQ(shown_reds, (std::vector<int>{186, 0}));
}

// Targets differ here, so components arrive at different times: after one step of 64, those with a
// target up to 64 are done and the others fall short. The closing palette must therefore be the
// target itself, both on the screen and in the stored entries.
TEST_F(PaletteEffects, FadeInEndsOnItsTargetExactly) {
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 768; i++) pal[size_t(i)] = uint8_t(i % 256);
    pal[300] = 100;
    fade_palette_in(4, pal.data());  // step 64
    ASSERT_GE(shown_reds.size(), 2u);
    EXPECT_EQ(shown_reds.front(), 64);
    EXPECT_EQ(screen_palette(), pal);
    EXPECT_EQ(stored_palette(), pal);
}

// 90 - 86 leaves 4, and the next pass reaches 0. Only the screen goes dark: get_palette still
// returns the 90s afterwards. Unlike fade_palette_out, no further black palette follows the pass
// that reaches 0.
TEST_F(PaletteEffects, FadeToBlackKeepsTheOldEntriesStored) {
    std::vector<uint8_t> pal = flat(90);
    set_palette(0, 256, pal.data());
    shown_reds.clear();
    fade_to_black(3);  // step 86
    EXPECT_EQ(shown_reds, (std::vector<int>{4, 0}));
    EXPECT_EQ(screen_palette(), flat(0));
    EXPECT_EQ(stored_palette(), pal);
}

// 6/30 s is 200 ms, so a clock set to 5000 must read at least 5200 afterwards; the upper bound
// leaves some room for coarse waiting. The stored palette comes back as the second one shown.
TEST_F(PaletteEffects, FlashPaletteHoldsTheColourOnTheClock) {
    std::vector<uint8_t> pal = flat(30);
    set_palette(0, 256, pal.data());
    shown_reds.clear();
    testing_set_clock(5000);
    flash_palette(6, 250, 0, 0);  // 6/30 s
    EXPECT_GE(timeGetTime(), 5200u);
    EXPECT_LT(timeGetTime(), 5300u);
    EXPECT_EQ(shown_reds, (std::vector<int>{250, 30}));
    EXPECT_EQ(screen_palette(), pal);
}

// Two rounds of white and black give four palettes and four vertical blanks, then the stored 60
// returns. The picture of 7s must end up as 0, and the read buffer starts at 1 so that neither can
// pass for a cleared screen by chance.
TEST_F(PaletteEffects, FlashScreenAlternatesWhiteAndBlackThenClears) {
    std::vector<uint8_t> pal = flat(60);
    set_palette(0, 256, pal.data());
    std::vector<uint8_t> picture(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT, 7);
    present_picture(picture.data());
    shown_reds.clear();
    int blanks = testing_dd_counts().vertical_blanks;
    flash_screen(2, 1);
    EXPECT_EQ(shown_reds, (std::vector<int>{255, 0, 255, 0, 60}));
    EXPECT_EQ(testing_dd_counts().vertical_blanks, blanks + 4);
    std::vector<uint8_t> s(picture.size(), 1);
    testing_read_screen(s.data());
    EXPECT_EQ(s, std::vector<uint8_t>(picture.size(), 0));
}

// Brightness 2 adds 32 to each component checked: 100 becomes 132, while 255 stays at 255 instead
// of wrapping. A picture palette replaces entries from 64 up, so entry 64 shows 5 + 32 = 37 and
// entry 63 keeps 63 + 32 = 95.
TEST_F(PaletteEffects, GamePaletteShowsWithTheBrightness) {
    config.Brightness = 2;
    for (int i = 0; i < 768; i++) game_palette[i] = uint8_t(i / 3);
    restore_game_palette();
    std::vector<uint8_t> p = screen_palette();
    EXPECT_EQ(p[300], 100 + 32);
    EXPECT_EQ(p[765], 255);
    std::vector<uint8_t> picture = flat(5);
    set_picture_palette(picture.data());
    p = screen_palette();
    EXPECT_EQ(p[3 * 63], 63 + 32);  // entries below 64 stay the game's
    EXPECT_EQ(p[3 * 64], 5 + 32);
}

}  // namespace

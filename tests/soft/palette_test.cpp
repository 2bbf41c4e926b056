/*
 * Writes colours through the palette setters and compares two results: the bytes get_palette
 * returns, and the bytes the test display reports as shown. The two differ by brightness, tint,
 * reserved system colours and updates still pending, and most tests pin down one of these
 * differences. The fixture reopens the display with brightness 0 and a black table before a test
 * runs, so an entry that was stored but not yet shown reads as 0,0,0. The later tests without the
 * fixture call the helpers directly or set up a display themselves.
 */
#include "soft/palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/palette.h"
#include "main/app/window.h"
#include "platform/testing.h"
#include "soft/display.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

Rgb shown(int i) {
    uint8_t p[768];
    testing_read_shown_palette(p);
    return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

Rgb stored(int i) {
    uint8_t p[768];
    get_palette(p);
    return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

// Setters share the signature first entry, count, RGB bytes, so one helper drives set_palette,
// set_palette_entries and set_palette_range. Components are narrowed to bytes, so colours must lie
// in 0..255.
void set_one(void (*setter)(int, int, const uint8_t*), int i, Rgb c) {
    uint8_t rgb[3] = {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)};
    setter(i, 1, rgb);
}

struct Palette : testing::Test {
    void SetUp() override { open(""); }
    void TearDown() override {
        exit_dd();
        testing_dd_reset();
        testing_reset_windows();
        config.Brightness = 0;
        update_palette();  // nothing left pending for the next test
    }
    // The old display is closed and the test state reset before init_windows builds a new one.
    // Brightness is back at 0 before the black table is set, otherwise the black entries would
    // show as grey.
    void open(const char* command_line) {
        exit_dd();
        testing_dd_reset();
        testing_reset_windows();
        config.Brightness = 0;
        ASSERT_EQ(init_windows(win_module_instance(), nullptr, command_line, 0), 1);
        uint8_t black[768] = {};
        set_palette(0, 256, black);
    }
    int changes() { return testing_dd_counts().palette_changes; }
};

TEST_F(Palette, BrightnessRaisesWhatIsShownNotWhatIsStored) {
    // A level adds 16 to the components, held at 255: level 3 turns 250,10,0 into 298,58,48 and
    // shows 255,58,48. Level 7 adds 112, so 143 just reaches 255 and 144 is cut. Level 9 acts as
    // 7, and -2 adds nothing.
    struct Case {
        int level;
        Rgb colour, want;
    } cases[] = {
        {0, {250, 10, 0}, {250, 10, 0}},
        {3, {250, 10, 0}, {255, 58, 48}},
        {7, {100, 143, 144}, {212, 255, 255}},
        {9, {0, 0, 0}, {112, 112, 112}},  // out of range: the top level
        {-2, {5, 6, 7}, {5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        config.Brightness = c.level;
        set_one(set_palette, 70, c.colour);
        EXPECT_EQ(shown(70), c.want);
        EXPECT_EQ(stored(70), c.colour);
    }
}

TEST_F(Palette, StoredEntriesShowOnlyWithTheNextUpdate) {
    int before = changes();
    // This setter stores the colour without marking a range as pending, which is why the update
    // below has nothing to send.
    set_one(set_palette_entries, 80, {1, 2, 3});
    EXPECT_EQ(changes(), before);
    EXPECT_EQ(shown(80), (Rgb{0, 0, 0}));
    EXPECT_EQ(stored(80), (Rgb{1, 2, 3}));
    update_palette();  // nothing pending: nothing shown
    EXPECT_EQ(changes(), before);
}

TEST_F(Palette, OnePendingRangeShowsItselfAndTwoShowEverything) {
    set_one(set_palette_entries, 200, {9, 9, 9});
    set_one(set_palette_range, 20, {4, 5, 6});
    EXPECT_EQ(shown(20), (Rgb{0, 0, 0}));
    update_palette();
    EXPECT_EQ(shown(20), (Rgb{4, 5, 6}));
    // Entry 200 was stored but never marked pending, and it lies outside the range at 20, so it
    // stays black on screen.
    EXPECT_EQ(shown(200), (Rgb{0, 0, 0}));

    set_one(set_palette_range, 30, {7, 7, 7});
    set_one(set_palette_range, 40, {8, 8, 8});
    int before = changes();
    update_palette();
    EXPECT_EQ(changes(), before + 1);  // one call for all 256 entries
    EXPECT_EQ(shown(30), (Rgb{7, 7, 7}));
    EXPECT_EQ(shown(40), (Rgb{8, 8, 8}));
    // Two pending ranges send the whole table, which finally carries out the colour stored in
    // entry 200 at the start.
    EXPECT_EQ(shown(200), (Rgb{9, 9, 9}));
    update_palette();
    EXPECT_EQ(changes(), before + 1);
}

TEST_F(Palette, TintRaisesAllButEntryZeroAfterTheVerticalBlank) {
    config.Brightness = 1;
    set_one(set_palette, 0, {5, 5, 5});
    set_one(set_palette, 1, {10, 20, 30});
    set_one(set_palette, 255, {250, 100, 0});
    // Leaves a range pending on purpose, to show below that the tint discards it.
    set_one(set_palette_range, 2, {1, 1, 1});
    int blanks = testing_dd_counts().vertical_blanks;
    tint_palette(40, 100);
    EXPECT_EQ(testing_dd_counts().vertical_blanks, blanks + 1);
    EXPECT_EQ(shown(0), (Rgb{21, 21, 21}));  // left as set_palette showed it
    // Brightness 1 adds 16, the first argument adds 40 to all three components and the second adds
    // 100 to red alone: 10+16+40+100 = 166, 20+56 = 76, 30+56 = 86.
    EXPECT_EQ(shown(1), (Rgb{166, 76, 86}));
    EXPECT_EQ(shown(255), (Rgb{255, 156, 56}));
    EXPECT_EQ(stored(1), (Rgb{10, 20, 30}));
    int before = changes();
    update_palette();  // the tint dropped the pending range
    EXPECT_EQ(changes(), before);
}

// The boost is any sum a caller makes: the shown component stays a byte.
TEST(BoostComponent, KeepsTheComponentInsideAByteForEveryBoost) {
    // The extreme boosts matter because 255 + INT32_MAX does not fit in an int, so adding first
    // and clamping afterwards would overflow.
    struct Case {
        int component, boost, want;
    } cases[] = {
        {10, 20, 30},       {250, 16, 255},         {0, -5, 0},          {255, INT32_MAX, 255},
        {0, INT32_MAX, 255}, {255, INT32_MIN, 0},   {200, -100, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(boost_component(c.component, c.boost), c.want) << c.component << " " << c.boost;
}

TEST_F(Palette, WindowedModeLeavesTheSystemColoursOnScreen) {
    open("debug");
    ASSERT_EQ(windowed_mode, 1);
    ASSERT_NE(soft_display.palette, nullptr);
    // Entries 5 and 250 fall among the ten reserved at either end and keep their system colours,
    // while 100 lies between them and shows the new one.
    set_one(set_palette, 5, {1, 2, 3});
    set_one(set_palette, 250, {1, 2, 3});
    set_one(set_palette, 100, {1, 2, 3});
    EXPECT_EQ(shown(5), (Rgb{128, 0, 128}));
    EXPECT_EQ(shown(250), (Rgb{0, 255, 0}));
    EXPECT_EQ(shown(100), (Rgb{1, 2, 3}));
    EXPECT_EQ(stored(5), (Rgb{1, 2, 3}));
}

TEST(ReserveSystemColours, MarksTheTenAtEachEnd) {
    DdPaletteEntry e[8] = {};
    for (DdPaletteEntry& x : e) x = {50, 60, 70, 0};
    reserve_system_colours(e, 6, 8);  // entries 6..13
    for (int i = 0; i < 8; i++) {
        int index = 6 + i;
        if (index < 10) {
            EXPECT_EQ(e[i].flags, PC_EXPLICIT) << index;
            // With PC_EXPLICIT, Windows reads the entry as a hardware palette index instead of a
            // colour, so red must hold the index and green and blue must be 0.
            EXPECT_EQ(e[i].red, index);
            EXPECT_EQ(e[i].green | e[i].blue, 0);
        } else {
            EXPECT_EQ(e[i].flags, PC_NOCOLLAPSE) << index;
            EXPECT_EQ(e[i].red, 50);
        }
    }
    DdPaletteEntry top[2] = {{1, 1, 1, 0}, {1, 1, 1, 0}};
    reserve_system_colours(top, 245, 2);
    EXPECT_EQ(top[0].flags, PC_NOCOLLAPSE);
    EXPECT_EQ(top[1].flags, PC_EXPLICIT);
    EXPECT_EQ(top[1].red, 246);
}

TEST(PaletteWithoutPalettisedScreen, KeepsOnlyTheShadow) {
    exit_dd();
    testing_dd_reset();
    testing_reset_windows();
    // Makes the screen capability query fail: init_windows still succeeds but leaves no palette
    // object.
    testing_dd_fail(TESTING_DD_SCREEN_CAPS, 0, -1);
    ASSERT_EQ(init_windows(win_module_instance(), nullptr, "", 0), 1);
    EXPECT_EQ(soft_display.palette, nullptr);
    EXPECT_EQ(init_palette(), 1);
    uint8_t rgb[3] = {11, 22, 33};
    set_palette(3, 1, rgb);
    tint_palette(10, 0);
    uint8_t back[768];
    get_palette(back);
    // Entry 3 occupies bytes 9 to 11, so these check its red and blue, unchanged by the tint.
    EXPECT_EQ(back[9], 11);
    EXPECT_EQ(back[11], 33);
    EXPECT_EQ(testing_dd_counts().palette_changes, 0);
    exit_dd();
    testing_dd_reset();
    testing_reset_windows();
}

TEST(PaletteRanges, AreCutToTheTable) {
    uint8_t rgb[3 * 4] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    // Entries 254 and 255 take the first two colours and the rest are dropped. Starting at -2, the
    // first two are skipped instead, so the third colour lands in entry 0 and the fourth in entry
    // 1.
    set_palette_entries(254, 4, rgb);
    set_palette_entries(-2, 4, rgb);
    uint8_t back[768];
    get_palette(back);
    EXPECT_EQ(back[3 * 254], 1);
    EXPECT_EQ(back[3 * 255], 2);
    EXPECT_EQ(back[0], 3);
    EXPECT_EQ(back[3], 4);
}

}  // namespace

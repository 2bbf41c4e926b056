// The pause sign's blink, the title fire and the demo set list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "main/app/viewbuf.h"
#include "main/frontend/demo.h"
#include "main/frontend/intro.h"
#include "main/frontend/pause.h"
#include "tests/main/frontend/frontend_setup.h"

namespace {

struct PauseAndFire : FrontEndWorld {};

TEST_F(PauseAndFire, TheSignShowsThirtyOfEveryFortyFiveTurnsAtAnyFrameLength) {
    // The 360 passes make 360 * turns turns, a whole number of 45-turn periods, so the share comes
    // out exact. At 3 turns a pass the counter takes the 15 values 0, 3 to 42, and 10 of them lie
    // below 30: again two thirds.
    for (int turns = 1; turns <= 4; turns++) {
        pause_sign = PauseSign{};
        int shown_turns = 0, total = 0;
        for (int pass = 0; pass < 45 * 8; pass++) {
            game_timer.turns = turns;  // the frame wait inside sets it again
            // Read before the update, which draws by this value and then moves the counter on.
            int32_t counter = pause_sign.counter;
            pause_update();
            // The sign stands while the counter it was drawn at is below 30.
            EXPECT_EQ(pause_sign.shown, counter < PAUSE_BLINK_SHOWN ? 1 : 0) << turns << " turns, pass " << pass;
            if (pause_sign.shown) shown_turns += turns;
            total += turns;
            ASSERT_GE(pause_sign.counter, 0);
            ASSERT_LT(pause_sign.counter, PAUSE_BLINK_PERIOD);
        }
        // Multiplied crosswise to stay in whole numbers. At 4 turns a pass 960 of 1440 turns show
        // the sign, and 960 * 45 equals 1440 * 30.
        EXPECT_EQ(shown_turns * 45, total * 30) << turns << " turns a pass";
    }
}

TEST_F(PauseAndFire, RemovingTheSignKeepsTheBlinkPhase) {
    pause_sign = PauseSign{};
    for (int i = 0; i < 10; i++) {
        game_timer.turns = 1;
        pause_update();
    }
    pause_remove();
    EXPECT_EQ(pause_sign.counter, 10);
    EXPECT_EQ(pause_sign.shown, 0);
    EXPECT_EQ(pause_sign.text, nullptr);
    game_timer.turns = 1;
    pause_update();  // the next pause shows the sign again at once, at the same phase
    EXPECT_EQ(pause_sign.shown, 1);
    EXPECT_EQ(pause_sign.counter, 11);
}

TEST_F(PauseAndFire, TheFireBurnsFromItsSeededRowWithTheGamesGenerator) {
    zef_srand(1234);
    intro_start();
    EXPECT_EQ(game_state.game_mode, MODE_TITLE_FIRE);
    // The same frame from a copy of the buffer and the same numbers.
    std::vector<uint8_t> f(intro_fire, intro_fire + VIEW_WIDTH * VIEW_HEIGHT);
    // The seed row starts out hot, with each pixel at 0x80 or more, and takes one random number
    // per column. The replay below has to skip just as many.
    for (int x = 0; x < VIEW_WIDTH; x++) {
        uint8_t v = f[size_t(INTRO_SEED_ROW * VIEW_WIDTH + x)];
        ASSERT_GE(v, 0x80);
    }
    zef_srand(1234);
    for (int x = 0; x < VIEW_WIDTH; x++) zef_rand();  // the seeding of intro_start
    std::vector<uint8_t> view(VIEW_WIDTH * VIEW_HEIGHT, 0);
    for (int r = INTRO_FIRST_ROW; r < INTRO_SEED_ROW; r++)
        for (int x = 1; x < VIEW_WIDTH - 1; x++) {
            size_t at = size_t(r * VIEW_WIDTH + x), below = at + VIEW_WIDTH;
            // The weights 1 + 1 + 5 + 1 make 8, so heat moves up mostly from straight below and
            // loses 0 to 7 on the way. Over a seed row of 128 a cold pixel gets (128 + 0 + 640 +
            // 128) / 8 = 112, less the random part. Each pixel takes one number, so rows and
            // columns must be walked in the game's order.
            int v = (f[below - 1] + f[at] + 5 * f[below] + f[below + 1]) / 8 - (zef_rand() & 7);
            if (v < 0) v = 0;
            f[at] = uint8_t(v);
            // Heat 0 to 255 becomes one of the 16 colours 0x30 to 0x3F. The first and last columns
            // are not computed and stay 0.
            view[at] = uint8_t(0x30 + v / 16);
        }
    // Takes the generator back to where it stood after the seeding, so that intro_update draws the
    // same numbers as the replay above.
    zef_srand(1234);
    for (int x = 0; x < VIEW_WIDTH; x++) zef_rand();
    intro_update();
    int lit = 0;
    for (int r = 0; r < VIEW_HEIGHT; r++)
        for (int x = 0; x < VIEW_WIDTH; x++) {
            // The view's rows are VIEW_PITCH apart, while the fire's own buffer uses VIEW_WIDTH.
            uint8_t got = ViewBuffer[r * VIEW_PITCH + x];
            ASSERT_EQ(got, view[size_t(r * VIEW_WIDTH + x)]) << "row " << r << " column " << x;
            lit += got > 0x30;
        }
    EXPECT_GT(lit, 0) << "the bottom rows burn";
    intro_free();
    EXPECT_EQ(intro_fire, nullptr);
    intro_free();  // twice is safe
}

// Puts the text into a temporary file, because the reader works on a stream, and collects entries
// until it reports the end.
std::vector<DemoEntry> entries_of(const std::string& text) {
    FILE* f = tmpfile();
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
    std::vector<DemoEntry> out;
    DemoEntry e;
    while (demo_read_entry(f, &e)) out.push_back(e);
    fclose(f);
    return out;
}

TEST(DemoSetList, LinesGiveTheRecordingAndThePicture) {
    // Only the first 80 characters of a line count and the rest of the line is dropped. Here the
    // picture's name lies past that limit and is lost. In the last row 78 letters and a space
    // leave room for one more character, so the picture is cut to "P".
    std::string long_line = std::string(200, 'L') + " P.LBB";
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::string>> want;
    } cases[] = {
        {"", {}},
        {"\r\n\r\n", {}},
        {"A.DEM B.LBB", {{"A.DEM", "B.LBB"}}},
        {"A.DEM B.LBB\r\nC.DEM D.LBB\r\n", {{"A.DEM", "B.LBB"}, {"C.DEM", "D.LBB"}}},
        {"\tA.DEM\t \tB.LBB\t\n", {{"A.DEM", "B.LBB"}}},
        {"A.DEM\n\n  \nC.DEM D.LBB extra\n", {{"A.DEM", ""}, {"C.DEM", "D.LBB"}}},
        {long_line + "\nC.DEM D.LBB\n", {{std::string(80, 'L'), ""}, {"C.DEM", "D.LBB"}}},
        {std::string(78, 'L') + " PICTURE.LBB\n", {{std::string(78, 'L'), "P"}}},
    };
    for (const Case& c : cases) {
        std::vector<DemoEntry> got = entries_of(c.text);
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].recording, c.want[i].first) << c.text;
            EXPECT_EQ(got[i].picture, c.want[i].second) << c.text;
        }
    }
}

// A name is refused when it is empty or holds a slash, a backslash, a colon or two dots in a row.
// The dots count in the middle of a name too, so A..B.DEM is refused.
TEST(DemoSetList, OnlyPlainFileNamesAreOpened) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"WALK1.DEM", true}, {"a", true},      {"", false},          {"..", false},       {"..\\X.DEM", false},
        {"../X.DEM", false}, {"X/Y.DEM", false}, {"C:X.DEM", false}, {"A..B.DEM", false}, {"X\\Y", false},
    };
    for (const Case& c : cases) EXPECT_EQ(demo_plain_name(c.name), c.plain) << c.name;
}

}  // namespace

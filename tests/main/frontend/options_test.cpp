// The front end: the IntroStill image, the main menu's navigation, the
// splash series, the speed gate and the pack's intro items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/bundle.h"
#include "main/app/clock.h"
#include "main/app/display.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/frontend/options.h"
#include "main/level/pickups.h"
#include "platform/testing.h"
#include "tests/main/frontend/frontend_setup.h"
#include "tools/zefdata/bni.h"
#include "tools/zefdata/frontend.h"
#include "tools/zefdata/gif.h"
#include "tools/zefdata/pictures.h"

namespace {

// ---- the run-length image ----

TEST(IntroStill, TheImageDecodesRunsAndLiteralsUntilItsEnd) {
    // In a code byte, 1 to 127 repeats the next byte that many times, a value with the top bit set
    // copies 256 minus the value literal bytes, and 0 ends the image. In the first row 3, 7 gives
    // three sevens, 0xFE copies 256 - 254 = 2 bytes and 0 stops, so the result is 5 pixels.
    struct Case {
        const char* what;
        Bytes stream;
        // The number of pixels written, or -1 when the stream gives out before its end code or
        // inside a run or a literal. Pixels written before the failure stay in the output, as the
        // row without an end code shows with its two nines.
        int result;
        Bytes first;  // the pixels it starts with
    } cases[] = {
        {"a run and a literal", {3, 7, 0xFE, 1, 2, 0}, 5, {7, 7, 7, 1, 2}},
        {"the longest literal", [] {
             // 0x80 is the lowest literal code and gives 256 - 128 = 128 bytes, so exactly 128 of
             // them follow before the end code.
             Bytes b{0x80};
             for (int i = 0; i < 128; i++) b.push_back(uint8_t(i));
             b.push_back(0);
             return b;
         }(), 128, {0, 1, 2, 3}},
        {"an immediate end", {0}, 0, {}},
        {"a run past the stream", {5}, -1, {}},
        {"a literal past the stream", {0xFC, 1, 2}, -1, {}},
        {"no end code", {2, 9}, -1, {9, 9}},
    };
    std::vector<uint8_t> out(VIEW_BYTES);
    for (const Case& c : cases) {
        // Fills the buffer anew for each case, so that pixels left by the case before cannot pass
        // for this one's.
        std::fill(out.begin(), out.end(), 0xAA);
        EXPECT_EQ(decode_intro_still(c.stream.data(), uint32_t(c.stream.size()), out.data()), c.result) << c.what;
        for (size_t i = 0; i < c.first.size(); i++) EXPECT_EQ(out[i], c.first[i]) << c.what << " pixel " << i;
    }
}

// An image may hold more runs than the view has room for. The decoder must then cut the last run
// short and report a full view instead of an error, even though it never reaches an end code.
TEST(IntroStill, DecodingStopsAtTheViewsLastPixel) {
    Bytes stream;
    for (int i = 0; i < 2000; i++) stream.insert(stream.end(), {127, uint8_t(i)});  // 254,000 pixels
    // The 64 bytes past the view are a guard: a run written out in full over the view's end would
    // change their 0xAA.
    std::vector<uint8_t> out(VIEW_BYTES + 64, 0xAA);
    EXPECT_EQ(decode_intro_still(stream.data(), uint32_t(stream.size()), out.data()), VIEW_BYTES);
    for (size_t i = VIEW_BYTES; i < out.size(); i++) ASSERT_EQ(out[i], 0xAA) << i;
}

// A round trip through the data tools' encoder. Both sample pictures must come back pixel for
// pixel and fill the whole view, which ties the encoder's format to the one the game reads.
TEST(IntroStill, TheWritersImageDecodesToItsPixels) {
    for (int variant : {0, 1}) {
        Bytes pixels = sample_intro_still_pixels(variant);
        Bytes image = encode_intro_still_image(pixels);
        std::vector<uint8_t> out(VIEW_BYTES);
        ASSERT_EQ(decode_intro_still(image.data(), uint32_t(image.size()), out.data()), VIEW_BYTES);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), pixels.begin())) << variant;
    }
}

// ---- the menu ----

}  // namespace

// The free fall as the front end sees it: its game mode (links.cmake).
extern "C" void __wrap__Z10start_fallv() { game_state.game_mode = MODE_FALL; }

namespace {

// Enters the front end from a sample pack, without the startup stills. The pack has to be on the
// disc folder before options_enter, which loads it. The splash counter is set to -1, which turns
// the splash series off, so the menu tests do not depend on pictures.
struct MainMenuTest : FrontEndWorld {
    void SetUp() override {
        FrontEndWorld::SetUp();
        DataDirs::put(DataDirs::at(dirs.cd, OPTIONS_PACK), make_bni(sample_front_end_items()));
        front_end = FrontEndState{};
        front_end.splash_counter = -1;
        options_enter(0);
    }
    // This also runs after tests in which the menu has already left the front end, so
    // options_leave has to bear a second call.
    void TearDown() override { options_leave(); }
    // Runs one menu pass from a given selection and returns the new one. The caller sets the input
    // first. Afterwards the input is cleared and the widgets start anew, because a repeat deadline
    // or a latched button would otherwise swallow the key of the next case.
    int after(int continue_on, int selection) {
        continue_available = continue_on;
        front_end.selection = selection;
        options_update();
        quiet_input();
        menu_widgets = MenuWidgets{};
        return front_end.selection;
    }
};

// Entry 0 is Continue and counts only while continue_available is set; entries 1 to 5 are there in
// both cases. Going up from 1 therefore lands on 5 without Continue and on 0 with it.
TEST_F(MainMenuTest, UpAndDownWrapOverTheEntriesShown) {
    struct Case {
        int continue_on, from;
        // A pointer to the key's flag, so that one loop can press a different key in each row.
        int32_t FixedKeyFlags::*key;
        int to;
    } cases[] = {
        {0, 1, &FixedKeyFlags::held_up, 5},   {0, 5, &FixedKeyFlags::held_down, 1},
        {1, 1, &FixedKeyFlags::held_up, 0},   {1, 0, &FixedKeyFlags::held_up, 5},
        {1, 5, &FixedKeyFlags::held_down, 0}, {0, 3, &FixedKeyFlags::held_down, 4},
    };
    for (const Case& c : cases) {
        input.fixed.*c.key = 1;
        EXPECT_EQ(after(c.continue_on, c.from), c.to) << c.continue_on << " from " << c.from;
    }
}

// The rows are 36 high and start at y 5. With Continue hidden the first row is entry 1, so y 5 + 4
// * 36 = 149 is row 4 and entry 5. One row further down there is no entry left, and the selection
// stays at the 3 it started from.
TEST_F(MainMenuTest, TheMouseRowsSkipTheHiddenContinue) {
    struct Case {
        int continue_on, y, to;
    } cases[] = {
        {0, 5, 1}, {1, 5, 0}, {0, 5 + 4 * 36, 5}, {1, 5 + 5 * 36, 5}, {0, 5 + 5 * 36, 3},  // row 5: none
    };
    for (const Case& c : cases) {
        // Without a motion or a button the mouse position is ignored, so one count of motion makes
        // the row count.
        input.mouse.mouse_dx = 1;
        input.mouse.mouse_x = 100;
        input.mouse.mouse_y = c.y;
        EXPECT_EQ(after(c.continue_on, 3), c.to) << c.continue_on << " at y " << c.y;
    }
}

TEST_F(MainMenuTest, TheQuitEntriesEndTheProgramAndLeaveTheFrontEnd) {
    for (int entry : {4, 5}) {
        // Choosing a quit entry leaves the front end, so each round has to enter it again before
        // it can choose the next entry.
        options_enter(0);
        game_state.quit_requested = 0;
        input.fixed.new_enter = 1;
        after(0, entry);
        EXPECT_EQ(game_state.quit_requested, 1) << entry;
        EXPECT_EQ(front_end.pack_loaded, 0) << entry;
    }
}

TEST_F(MainMenuTest, AnInputWhileTheFirstSplashShowsBringsTheNextAtOnce) {
    // No picture 2 here: the next splash is tried at once and the series
    // starts again; past the first an input only restarts the wait.
    front_end.splash_counter = 1;
    input.fixed.held_down = 1;
    after(0, 1);
    EXPECT_EQ(front_end.splash_counter, 0);
    front_end.splash_counter = 2;
    front_end.idle_time = 1.9f;
    // The key has to be pressed again, since after() cleared the input at the end of the pass
    // before.
    input.fixed.held_down = 1;
    after(0, 1);
    EXPECT_EQ(front_end.splash_counter, 2);
    EXPECT_LT(front_end.idle_time, 0.1f);
}

// Digit n is kept at index n - 1. Of 3, 6 and 9 the result is 6: the highest digit among the level
// keys wins, and a pass without a new digit leaves the earlier choice standing.
TEST_F(MainMenuTest, DeveloperLevelKeysTakeTheHighestNewDigitAndLeaveTheFrontEnd) {
    input.bindings.new_number[3 - 1] = 1;
    input.bindings.new_number[6 - 1] = 1;
    input.bindings.new_number[9 - 1] = 1;  // not a level key
    options_read_level_keys();
    EXPECT_EQ(front_end.level_key, 6);
    quiet_input();
    options_read_level_keys();
    EXPECT_EQ(front_end.level_key, 6) << "unchanged when no digit was pressed";
    // Without letter T the keys do nothing; with it F starts a free fall.
    front_end.level_key = 0;
    input.fixed.new_f = 1;
    after(0, 1);
    EXPECT_EQ(game_state.game_mode, MODE_FRONT_END);
    game_state.letter_flag_t = 1;
    // Health starts at 0 so that the 100 expected below can only come from starting the fall.
    player_stats_record()->health = 0;
    input.fixed.new_f = 1;
    after(0, 1);
    EXPECT_EQ(game_state.game_mode, MODE_FALL);
    EXPECT_EQ(player_stats_record()->health, 100);
    EXPECT_EQ(front_end.pack_loaded, 0);
}

// ---- the pack ----

TEST_F(MainMenuTest, APackWithoutTheFirstStillGoesStraightToTheMenu) {
    // SetUp has already entered with the full pack, so that one is left before the file is
    // replaced and read again. Without INTRO1A the first pass ends the startup sequence at step 0
    // instead of failing.
    options_leave();
    std::vector<BniItem> items = {{"ZEFOPT", sample_front_end_still()}};
    DataDirs::put(DataDirs::at(dirs.cd, OPTIONS_PACK), make_bni(items));
    options_enter(1);
    EXPECT_EQ(game_state.startup_running, 1);
    options_update();
    EXPECT_EQ(front_end.startup_step, 0);
    EXPECT_EQ(game_state.startup_running, 0);
}

TEST_F(MainMenuTest, AnIntroStillWhoseImageRunsPastItsItemIsADataError) {
    options_leave();
    Bytes still = sample_intro_still(0);
    // Two palettes of 768 bytes come before the image, so only its first 100 bytes remain. The
    // decoder must stop at the end of the item; reading on would take the bytes of ZEFOPT for
    // picture data.
    still.resize(2 * 768 + 100);  // the image cut short, the next item after it
    std::vector<BniItem> items = {{"INTRO1A", still}, {"ZEFOPT", sample_front_end_still()}};
    DataDirs::put(DataDirs::at(dirs.cd, OPTIONS_PACK), make_bni(items));
    options_enter(1);
    // The exit happens in a child process, so the test program itself goes on. An exit status
    // keeps only its low 8 bits, and 999 & 0xFF is 231.
    EXPECT_EXIT(
        {
            text_screen_waiting = 1;  // the error screen would wait for a key
            options_update();
        },
        testing::ExitedWithCode(999 & 0xFF), "Error in data in MISC.OPTIONS.BNI");
}

// ---- the stills ----

struct StillsTest : MainMenuTest {
    static Bytes shown_palette() {
        Bytes rgb(768);
        get_palette(rgb.data());
        return rgb;
    }
    // The largest difference between two palettes in a single colour byte. The loop goes by the
    // length of a, so b must be at least as long.
    static int furthest(const Bytes& a, const Bytes& b) {
        int d = 0;
        for (size_t i = 0; i < a.size(); i++) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
        return d;
    }
    static Bytes scaled(const Bytes& p, double f) {
        Bytes out(p.size());
        for (size_t i = 0; i < p.size(); i++) out[i] = uint8_t(p[i] * f);
        return out;
    }
    // Blends two palettes byte by byte: f 0 gives a and f 1 gives b. With 100 and 200 at 0.5 the
    // result is 150, and fractions are cut off.
    static Bytes mixed(const Bytes& a, const Bytes& b, double f) {
        Bytes out(a.size());
        for (size_t i = 0; i < a.size(); i++) out[i] = uint8_t(a[i] * (1 - f) + b[i] * f);
        return out;
    }
};

struct StillStep {
    int step;
    float seconds;  // 0: a step of one pass
    Bytes halfway;  // the palette shown halfway through (or after it)
};

// Runs the steps in order; with to_the_end the sequence must be over after them.
void run_still_steps(const std::vector<StillStep>& steps, bool to_the_end = true) {
    for (const StillStep& st : steps) {
        ASSERT_EQ(front_end.startup_step, st.step);
        // in_step adds up the frame lengths spent in this step, each taken before its pass runs.
        // The longest frame is kept because it sets how far a check can be off.
        double in_step = 0.0, longest = 0.0;
        bool halfway_seen = false;
        while (front_end.startup_step == st.step) {
            in_step += game_timer.seconds;
            longest = std::max(longest, double(game_timer.seconds));
            options_update();
            // Looks at the palette once, on the first pass at or after half the step's time. For a
            // step of one pass the limit is 0, so the look comes right after that pass.
            if (!halfway_seen && in_step >= st.seconds / 2) {
                halfway_seen = true;
                // The look can come up to one frame late, and a full fade moves 255 * frame /
                // seconds levels in that time. With 20 ms frames and a fade of one second this is
                // 5, and 3 more allow for rounding. A step of one pass must match exactly.
                int slack = st.seconds > 0 ? int(255 * longest / st.seconds) + 3 : 0;
                EXPECT_LE(StillsTest::furthest(StillsTest::shown_palette(), st.halfway), slack)
                    << "halfway through step " << st.step;
            }
        }
        if (st.seconds > 0) {
            // A step can only end on a frame boundary, so its length may be off by one frame.
            EXPECT_NEAR(in_step, st.seconds, longest + 1e-4) << "step " << st.step;
        }
    }
    if (!to_the_end) return;
    EXPECT_EQ(front_end.startup_step, 0);
    EXPECT_EQ(game_state.startup_running, 0);
}

TEST_F(StillsTest, OneStillFadesInHoldsCrossFadesAndFadesOutOnItsTimings) {
    options_leave();
    std::vector<BniItem> items = {{"ZEFOPT", sample_front_end_still()}, {"INTRO1A", sample_intro_still(0)}};
    DataDirs::put(DataDirs::at(dirs.cd, OPTIONS_PACK), make_bni(items));
    options_enter(1);
    Bytes a = sample_intro_still_palette(0, 0), b = sample_intro_still_palette(0, 1);
    options_update();  // step 1: the image under a black palette
    EXPECT_EQ(furthest(shown_palette(), Bytes(768, 0)), 0);
    Bytes pixels = sample_intro_still_pixels(0);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), ViewBuffer));
    // The five timed steps make up 10 seconds: fade in on the first palette, hold, cross-fade to
    // the second palette, hold, fade out from it. The picture stays the same throughout and only
    // the palette changes.
    run_still_steps({{2, 1.0f, scaled(a, 0.5)},
                     {3, 3.0f, a},
                     {4, 2.0f, mixed(a, b, 0.5)},
                     {5, 3.0f, b},
                     {6, 1.0f, scaled(b, 0.5)}});
}

TEST_F(StillsTest, TwoStillsShowTheSecondWithItsOwnPalettes) {
    Bytes a = sample_intro_still_palette(0, 0), b = sample_intro_still_palette(0, 1);
    Bytes b2 = sample_intro_still_palette(1, 1);
    options_enter(1);
    options_update();
    // Step 5 lasts a single pass and puts up the second still under its second palette. The
    // sequence then goes on to step 6, so the check for its end is switched off.
    run_still_steps({{2, 1.0f, scaled(a, 0.5)}, {3, 3.0f, a}, {4, 2.0f, mixed(a, b, 0.5)}, {5, 0.0f, b2}}, false);
    EXPECT_EQ(front_end.startup_step, 6);
}

TEST_F(StillsTest, TheSecondStillsStepsRunOnItsPalettes) {
    Bytes a2 = sample_intro_still_palette(1, 0), b2 = sample_intro_still_palette(1, 1);
    options_enter(1);
    // Jumps straight to the second still instead of playing the first. This one uses its palettes
    // in the opposite order: it holds the second, cross-fades to the first and fades out from
    // there.
    front_end.startup_step = 5;
    options_update();
    Bytes pixels = sample_intro_still_pixels(1);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), ViewBuffer));
    run_still_steps({{6, 3.0f, b2}, {7, 2.0f, mixed(b2, a2, 0.5)}, {8, 3.0f, a2}, {9, 1.0f, scaled(a2, 0.5)}});
}

// ---- splash pictures ----

struct SplashTest : MainMenuTest {
    // Writes a one-colour splash picture under the name the game looks for, with the number padded
    // to three digits: 2 becomes ZEFS_002.GIF.
    void put_splash(int n, int width, int height) {
        char name[32];
        snprintf(name, sizeof name, "MISC\\ZEFS_%3.3d.GIF", n);
        GifPicture p = gif_picture(width, height, sample_picture_palette(n), Bytes(size_t(width) * height, 70));
        DataDirs::put(DataDirs::at(dirs.cwd, name), gif_file(p));  // read from the current folder
    }
    // Loads one splash after another and notes the counter after each load. The last picture is
    // freed at the end, so none is left over for the next call.
    std::vector<int> counters(int loads) {
        std::vector<int> seen;
        for (int i = 0; i < loads; i++) {
            options_load_next_splash();
            seen.push_back(front_end.splash_counter);
        }
        options_free_splash();
        return seen;
    }
};

// The fourth load finds no picture 4 and sets the counter back to 0; the fifth then starts again
// at picture 1.
TEST_F(SplashTest, ThreePicturesCountOneTwoThreeAndStartAgain) {
    for (int n = 1; n <= 3; n++) put_splash(n, 600, 360);
    front_end.splash_counter = 0;
    EXPECT_EQ(counters(5), (std::vector<int>{1, 2, 3, 0, 1}));
}

// A missing picture 1 gives -1 instead of 0. The two differ in what follows: 0 lets the next load
// try picture 1 again, while -1 stays even after the picture has been added and the front end
// entered anew.
TEST_F(SplashTest, WithoutTheFirstPictureTheSeriesIsOffForGood) {
    front_end.splash_counter = 0;
    EXPECT_EQ(counters(1), (std::vector<int>{-1}));
    put_splash(1, 600, 360);
    options_enter(0);
    EXPECT_EQ(front_end.splash_counter, -1) << "re-entering keeps it off";
}

// A picture one row short counts as missing. As number 2 it sends the series back to 0, and as
// number 1 it turns the series off with -1.
TEST_F(SplashTest, APictureOfAnotherSizeEndsTheSeries) {
    put_splash(1, 600, 360);
    put_splash(2, 600, 359);
    front_end.splash_counter = 0;
    EXPECT_EQ(counters(3), (std::vector<int>{1, 0, 1}));
    put_splash(1, 320, 200);
    front_end.splash_counter = 0;
    EXPECT_EQ(counters(1), (std::vector<int>{-1}));
}

TEST(SpeedGate, BelowThirtyQuits) {
    EXPECT_FALSE(options_speed_passes(29.9f));
    EXPECT_TRUE(options_speed_passes(30.0f));
    EXPECT_TRUE(options_speed_passes(250.0f));
}

// The gate on the menu's first pass, the speed measured on the virtual
// clock's frame length (whole ticks a frame: the figures lie about 1.5
// apart near 30). Below 30: the text screen (here told one is already
// waiting, so it only clears the view that the check drew on) and the quit;
// else the flag cleared and the menu's pass goes on.
TEST_F(MainMenuTest, TheSpeedGateQuitsBelowThirtyAndOtherwiseGoesOn) {
    struct Case {
        const char* what;
        std::vector<uint32_t> steps;
        bool quits;
    } cases[] = {
        {"150 ms a frame: about 29.4", {150}, true},
        {"142 ms a frame: about 31.0", {142}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On a real clock the measured speed would depend on the machine, and the two cases lie
        // close on either side of the limit.
        ASSERT_TRUE(testing_clock_is_virtual());
        game_state.old_cpu_check = 1;
        game_state.quit_requested = 0;
        // Starts the timing afresh, so that the frames of the case before do not enter this
        // measurement.
        frame_last_time = 0;
        reset_frame_timer(&game_timer);
        testing_set_frame_steps(c.steps.data(), int(c.steps.size()));
        text_screen_waiting = 1;
        options_update();
        text_screen_waiting = 0;
        testing_set_frame_steps(nullptr, 0);
        EXPECT_EQ(game_state.quit_requested, c.quits ? 1 : 0);
        // The flag asks for the check. It is cleared only when the speed passes; on a quit it
        // stays set.
        EXPECT_EQ(game_state.old_cpu_check, c.quits ? 1 : 0);
        // Counts the view's bytes that are not 0. On a quit there must be none, which holds only
        // if the view was cleared after the check had drawn its frames.
        int drawn = 0;
        for (int i = 0; i < VIEW_BYTES; i++) drawn += ViewBuffer[i] != 0;
        EXPECT_EQ(drawn == 0, c.quits) << "the text screen came after the check's frames";
        quiet_input();
    }
    game_state.old_cpu_check = 0;
    game_state.quit_requested = 0;
}

}  // namespace

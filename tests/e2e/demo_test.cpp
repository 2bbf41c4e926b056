// game_soft plays demo sets: started with P in the main menu under the
// developer letter T, each entry's picture held for two seconds, then its
// recording played frame by frame; the end of the list, a real key during
// play or a broken entry returns to the front end. Also the pause sign and
// the typed words in a level. Reference images: tests/e2e/data/
// demo_picture.ppm (the first entry's picture during its hold) and
// pause_sign.ppm (a paused level); remake them after looking at the new
// pictures with ZEF_REMAKE_REFERENCE=1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/screenshots.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/demo.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/lbb.h"
#include "tools/zefdata/packetfile.h"

namespace {

constexpr int SPACE = SCRIPT_SPACE, ENTER = SCRIPT_ENTER;
constexpr int MODE_FRONT = 0, MODE_LEVEL = 3, MODE_BRIEFING = 6;

// The sample set as zef-mkdata writes it.
const std::string SAMPLE_SET = demo_set_text({{"BRIEF1.DEM", "BRIEF1.LBB"}, {"WALK1.DEM", "WALK1.LBB"}});
// The passes at which the first recording (the briefing) and the second
// (the level) play, after their holds.
constexpr uint32_t BRIEFING_PASS = DEMO_START_PASS + DEMO_HOLD_PASSES + 40;
constexpr uint32_t LEVEL_PASS = BRIEFING_PASS + 120 + DEMO_HOLD_PASSES + 60;
constexpr int SET_PASSES = 1100;  // the whole set and some front end after it

TEST(DemoSet, TheSampleSetPlaysTheBriefingThenTheLevelThenTheFrontEnd) {
    SampleDataCopy data;
    std::string shots = "30," + std::to_string(LEVEL_PASS);
    TracedRun first = run_demo_set(data, SAMPLE_SET, {}, KeyScript(), SET_PASSES, shots);
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    EXPECT_EQ(first.mode_runs(), (std::vector<int>{MODE_FRONT, MODE_BRIEFING, MODE_LEVEL, MODE_FRONT}));
    // Frame by frame: a pass of the level for each recorded frame after the first.
    int level = first.passes_in(MODE_LEVEL);
    EXPECT_GE(level, sample_walk_demo().frames - 2);
    EXPECT_LE(level, sample_walk_demo().frames);
    EXPECT_GE(first.passes_in(MODE_BRIEFING), sample_briefing_demo().frames - 2);
    check_reference(data, 30, "demo_picture.ppm");
    std::string level_shot = read_host_file(data.path("zef_shot_" + std::to_string(LEVEL_PASS) + ".ppm"));
    ASSERT_FALSE(level_shot.empty());

    SampleDataCopy again;
    TracedRun second = run_demo_set(again, SAMPLE_SET, {}, KeyScript(), SET_PASSES, shots);
    EXPECT_EQ(second.trace.size(), first.trace.size());
    EXPECT_TRUE(read_host_file(again.path("zef_shot_" + std::to_string(LEVEL_PASS) + ".ppm")) == level_shot)
        << "two runs of the set differ at the same pass";
}

// The mean of every byte of a screen capture; 0 for a black screen.
double mean_pixel(const std::string& rgb) {
    double sum = 0;
    for (char c : rgb) sum += uint8_t(c);
    return rgb.empty() ? 0 : sum / double(rgb.size());
}

TEST(DemoSet, AHugeFrameLengthInTheRecordingStillShowsTheBriefing) {
    // A RATE count at or past 2^31 is one long frame; read as signed it ran
    // the fade-in backwards and left the briefing black.
    for (uint32_t ticks : {4u, 0x80000000u, 0xFFFFFFFFu}) {
        SampleDataCopy data;
        DemoRecording briefing = sample_briefing_demo();
        briefing.rates = {{3, ticks}};
        TracedRun r = run_demo_set(data, "HUGE.DEM BRIEF1.LBB\r\n", {{"HUGE.DEM", briefing}}, KeyScript(), 320, "300");
        ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_TRUE(r.saw(MODE_BRIEFING, 0));
        std::string shot = screen_capture_pixels(data.path("zef_shot_300.ppm"));
        ASSERT_FALSE(shot.empty());
        EXPECT_GT(mean_pixel(shot), 40) << "RATE " << ticks << ": the briefing is black";
    }
}

TEST(DemoSet, AKeyDuringTheHoldIsIgnoredAndOneDuringPlayEndsTheList) {
    struct Case {
        uint32_t key_pass;
        std::vector<int> modes;
    } cases[] = {
        {DEMO_START_PASS + 100, {MODE_FRONT, MODE_BRIEFING, MODE_LEVEL, MODE_FRONT}},
        {BRIEFING_PASS, {MODE_FRONT, MODE_BRIEFING, MODE_FRONT}},
    };
    for (const Case& c : cases) {
        SampleDataCopy data;
        TracedRun r = run_demo_set(data, SAMPLE_SET, {}, KeyScript().tap(c.key_pass, SPACE), SET_PASSES);
        EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_EQ(r.mode_runs(), c.modes) << "a key at pass " << c.key_pass;
    }
}

// A recording of the level from the middle whose script file is of another
// version than the level's.
DemoRecording other_version_recording() {
    DemoRecording r;
    r.start = mid_level_packets({12345}, {}, {}, {}, {}, {});
    r.start.pop_back();  // no SEND in a recording
    r.start.insert(r.start.begin(), game_packet(1003, 0, 100));
    r.entry_keys_after = 3;
    r.frames = 30;
    return r;
}

TEST(DemoSet, ABrokenEntryIsReportedAndEndsTheListAndTheFrontEndWorks) {
    std::string long_name(200, 'A');
    struct Case {
        std::string set;
        std::vector<DemoFile> files;
        std::string message;
        Bytes raw = {};  // written as DEMO\RAW.DEM when not empty
    } cases[] = {
        {"NOFILE.DEM BRIEF1.LBB\r\n" + SAMPLE_SET, {}, "Cannot open demo file demo/NOFILE.DEM"},
        {long_name + " BRIEF1.LBB\r\n" + SAMPLE_SET, {}, "Cannot open demo file demo/" + long_name.substr(0, 80) + "\n"},
        {"..\\DEMO\\BRIEF1.DEM BRIEF1.LBB\r\n" + SAMPLE_SET, {}, "Cannot open demo file demo/..\\DEMO\\BRIEF1.DEM"},
        {"OTHER.DEM WALK1.LBB\r\n" + SAMPLE_SET, {{"OTHER.DEM", other_version_recording()}},
         "Mismatch Version on Save File"},
        {"RAW.DEM WALK1.LBB\r\n" + SAMPLE_SET, {},
         "SAVE CORRUPT: demo file demo/RAW.DEM does not have the correct header",
         write_packet_file({keys_packet({}), {"DEMO", {}}, rate_packet(4), game_packet(3, 0, 100)})},
    };
    for (const Case& c : cases) {
        SampleDataCopy data;
        if (!c.raw.empty()) {
            ASSERT_TRUE(write_file(data_file_path(data.dir, "DEMO\\RAW.DEM"), c.raw));
        }
        // Enter closes the error screen; then the start-up is skipped and
        // a new game starts from the menu.
        KeyScript keys = KeyScript().tap(40, ENTER).tap(60, ENTER).tap(70, ENTER);
        TracedRun r = run_demo_set(data, c.set, c.files, keys, 200);
        EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_NE(r.run.err.find(c.message), std::string::npos) << c.message << " in\n" << r.run.err;
        // The list ended at once; the new game's briefing shows the front end works.
        EXPECT_EQ(r.mode_runs(), (std::vector<int>{MODE_FRONT, MODE_BRIEFING})) << c.message;
    }
}

TEST(DemoSet, APictureOfAnotherSizeIsDrawnClippedAndTheRecordingPlays) {
    for (auto [w, h] : {std::pair{700, 400}, {320, 200}, {1, 1}}) {
        SampleDataCopy data;
        ASSERT_TRUE(write_file(data_file_path(data.dir, "DEMO\\ODD.LBB"),
                               make_lbb(sample_lbb(uint16_t(w), uint16_t(h), 2))));
        TracedRun r = run_demo_set(data, "BRIEF1.DEM ODD.LBB\r\n", {}, KeyScript(), 500, "30");
        EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_EQ(r.mode_runs(), (std::vector<int>{MODE_FRONT, MODE_BRIEFING, MODE_FRONT})) << w << " x " << h;
        EXPECT_TRUE(data.exists("zef_shot_30.ppm"));
    }
}

TEST(DemoSet, AnEmptyListReturnsToTheFrontEnd) {
    SampleDataCopy data;
    TracedRun r = run_demo_set(data, "\r\n\t \r\n", {}, KeyScript(), 80);
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_EQ(r.mode_runs(), std::vector<int>{MODE_FRONT});
    EXPECT_EQ(r.trace.back().quit, 1);
}

TEST(DemoSet, ClosingTheWindowDuringADemoEndsTheProgramAndLeavesTheSaves) {
    SampleDataCopy data;
    auto before = saves_folder(data);
    TracedRun r = run_demo_set(data, SAMPLE_SET, {}, KeyScript(), int(LEVEL_PASS));
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_TRUE(r.saw(MODE_LEVEL, 0));
    EXPECT_EQ(r.trace.back().quit, 1);
    EXPECT_EQ(saves_folder(data), before);
}

// ---- pause and typed words in a level ----

// The level from the developer's number key 3 at pass 20.
KeyScript level_start() { return KeyScript().tap(10, ENTER).tap(20, script_digit(3)); }

constexpr int KEY_P = 25;

TEST(LevelPlayKeys, PPausesTheLevelWithTheSignAndPAgainResumesIt) {
    SampleDataCopy data;
    // Paused at 60: the sign at 62, its blink off at 95; resumed at 110.
    TracedRun r = run_script(data, level_start().tap(60, KEY_P).tap(110, KEY_P), 160, "58,62,95,108,150",
                               {"-flagsT"});
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    check_reference(data, 62, "pause_sign.ppm");
    auto shot = [&](int pass) { return read_host_file(data.path("zef_shot_" + std::to_string(pass) + ".ppm")); };
    EXPECT_NE(shot(62), shot(58)) << "no sign";
    EXPECT_NE(shot(95), shot(62)) << "the sign did not blink";
    // Resumed: the level draws its whole view again, without the sign's box.
    EXPECT_NE(shot(150), shot(108));
    EXPECT_NE(shot(150), shot(95));
    EXPECT_EQ(r.trace.back().mode, MODE_LEVEL);
    EXPECT_EQ(r.trace.back().quit, 1);
}

KeyScript typed(KeyScript k, uint32_t pass, const std::string& word) {
    // The set-1 scan codes of the letters and digits.
    static const std::string ROW_Q = "qwertyuiop", ROW_A = "asdfghjkl", ROW_Z = "zxcvbnm";
    for (char c : word) {
        int code = 0;
        if (c >= '1' && c <= '9') code = c - '1' + 2;
        if (c == '0') code = 11;
        if (ROW_Q.find(c) != std::string::npos) code = 16 + int(ROW_Q.find(c));
        if (ROW_A.find(c) != std::string::npos) code = 30 + int(ROW_A.find(c));
        if (ROW_Z.find(c) != std::string::npos) code = 44 + int(ROW_Z.find(c));
        k.tap(pass, code);
        pass += 2;
    }
    return k;
}

TEST(LevelPlayKeys, TheQuitWordEndsTheProgram) {
    SampleDataCopy data;
    TracedRun r = run_script(data, typed(level_start(), 60, "xyzefquit"), 400, "", {"-flagsT"});
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.back().quit, 1);
    EXPECT_EQ(r.trace.back().mode, MODE_LEVEL);
    EXPECT_LT(r.trace.size(), 100u) << "the word did not end the program";
}

TEST(LevelPlayKeys, WithTheLetterTTypingTThenADigitTeleports) {
    // The yard's medkit script logs when its arena is shown; the hero starts
    // in the hall.
    struct Case {
        std::string word;
        bool yard;
    } cases[] = {{"t3", true}, {"t4", false}, {"t5", true}};
    for (const Case& c : cases) {
        SampleDataCopy data;
        TracedRun r = run_script(data, typed(level_start(), 60, c.word), 120, "", {"-flagsT"},
                                   {{"zef_development", "1"}});
        EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
        std::string log = read_host_file(data.path("debug.err"));
        EXPECT_EQ(log.find("\"medkit\"") != std::string::npos, c.yard) << c.word << "\n" << log;
    }
}

}  // namespace

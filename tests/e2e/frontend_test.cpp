// game_soft's front end driven by a key script: the start-up stills, the
// main menu with and without a continue-save, the options, display and help
// screens, the quit dialog, and regression images of the menu and of the
// display screen's test pattern.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/bni.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/flic.h"
#include "tools/zefdata/frontend.h"
#include "tools/zefdata/gif.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/pictures.h"
#include "tools/zefdata/packetfile.h"

namespace {

constexpr int ESC = SCRIPT_ESC, ENTER = SCRIPT_ENTER, SPACE = SCRIPT_SPACE, Y = SCRIPT_Y, F1 = SCRIPT_F1,
              F12 = SCRIPT_F12, F10 = SCRIPT_F10, UP = SCRIPT_UP, DOWN = SCRIPT_DOWN, RIGHT = SCRIPT_RIGHT;

// A key held from the first pass to `release`, Esc at 60: the dialog opens
// only once the start-up sequence is over.
KeyScript held_then(int release) { return KeyScript().key_at_pass(0, true, SPACE).key_at_pass(release, false, SPACE); }

TEST(FrontEnd, AKeyHeldFromTheStartDoesNotSkipTheStillsReleaseAndPressDoes) {
    SampleDataCopy data;
    TracedRun held = run_script(data, held_then(20).tap(60, ESC), 80);
    EXPECT_EQ(held.run.exit_code, 0) << held.run.err;
    EXPECT_FALSE(held.saw(0, 9)) << "the sequence was skipped by a key held from the start";

    TracedRun skipped = run_script(data, held_then(20).tap(30, SPACE).tap(60, ESC), 80);
    EXPECT_TRUE(skipped.saw(0, 9)) << "release and press did not skip the sequence";
}

TEST(FrontEnd, TheSequenceEndsOnItsOwnAfterItsFifteenSeconds) {
    SampleDataCopy data;
    // 1 + 3 + 2 s on the first still, 3 + 2 + 3 + 1 s on the second: about
    // 440 passes of 34 ms; Esc at 480 opens the dialog, Y ends the program.
    TracedRun r = run_script(data, KeyScript().tap(480, ESC).tap(490, Y), 2000);
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.back().quit, 1);
    EXPECT_LT(r.trace.size(), 600u);
}

Bytes continue_save() {
    return write_save_file(1, 0, level_start_packets(thumbnail_packet({}, {}), 3, 0, 100));
}

// From the menu's first pass (the sequence skipped): up, down, select.
KeyScript up_down_select() { return KeyScript().tap(10, ENTER).tap(20, UP).tap(24, DOWN).tap(28, ENTER); }

TEST(FrontEnd, TheMenuWrapsOverTheEntriesItShows) {
    struct Case {
        const char* what;
        int save_change;  // -2 no save, else bytes added (-1 one short)
        int first_mode;   // down from 5 lands on entry 1 (new game: the briefing), or 0 (continue: the level)
    } cases[] = {
        {"no continue-save", -2, 6},
        {"a valid continue-save", 0, 3},
        {"a continue-save a byte short", -1, 6},
        {"a continue-save a byte long", 1, 6},
    };
    for (const Case& c : cases) {
        SampleDataCopy data;
        if (c.save_change != -2) {
            Bytes save = continue_save();
            if (c.save_change < 0) save.pop_back();
            if (c.save_change > 0) save.push_back(0);
            std::filesystem::create_directories(data.path("SAVES"));
            ASSERT_TRUE(write_file(data.path("SAVES/LASTGAME.SAV"), save));
        }
        TracedRun r = run_script(data, up_down_select(), 60);
        EXPECT_EQ(r.run.exit_code, 0) << c.what << ": " << r.run.err;
        EXPECT_EQ(r.first_game_mode(), c.first_mode) << c.what;
    }
    // Up from the first entry lands on the last, which quits.
    SampleDataCopy data;
    TracedRun r = run_script(data, KeyScript().tap(10, ENTER).tap(20, UP).tap(24, ENTER), 200);
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    ASSERT_FALSE(r.trace.empty());
    EXPECT_EQ(r.trace.back().quit, 1);
    EXPECT_LT(r.trace.size(), 40u);
}

TEST(FrontEnd, TheMouseChoosesTheRowUnderItAndItsButtonSelects) {
    // The cursor starts at view (300, 180): the fifth row shown, "quit"
    // without a continue-save; 150 px up it is over the first, "new game".
    struct Case {
        int dy;
        bool new_game;
    } cases[] = {{0, false}, {-150, true}};
    for (const Case& c : cases) {
        SampleDataCopy data;
        KeyScript script = KeyScript().tap(10, ENTER);
        if (c.dy) script.mouse_at_pass(20, 0, c.dy);
        script.button_at_pass(22, 0, true).button_at_pass(23, 0, false);
        TracedRun r = run_script(data, script, 60);
        EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
        EXPECT_EQ(r.saw_mode_at_least(1), c.new_game) << c.dy;
        ASSERT_FALSE(r.trace.empty());
        EXPECT_EQ(r.trace.back().quit == 1 && r.trace.size() < 40, !c.new_game) << c.dy;
    }
}

std::string config_line(const std::string& cfg, const std::string& key) {
    size_t at = cfg.find(key + " = ");
    if (at == std::string::npos) return "";
    return cfg.substr(at, cfg.find('\n', at) - at);
}

// New game, F12: Skill up on the options menu, Brightness up on the display
// screen, back out (the configuration written), F1 and out, Esc, quit (to
// the front end), Esc, Y (the end).
KeyScript options_tour() {
    return KeyScript()
        .tap(10, ENTER)
        .tap(20, ENTER)   // new game: the briefing
        .tap(40, ESC)     // the whole text once faded in
        .tap(44, ESC)     // its hold: the briefing fades out, the fall begins
        .tap(80, F12)     // options menu, on its quit row
        .tap(84, UP)      // display
        .tap(88, UP)      // skill
        .tap(92, RIGHT)   // skill + 1
        .tap(96, DOWN)    // display
        .tap(100, ENTER)   // the display screen, on its quit row
        .tap(104, UP)      // detail
        .tap(108, UP)      // brightness
        .tap(112, RIGHT)   // brightness + 1
        .tap(120, ESC)     // back to the options menu
        .tap(124, ESC)     // out of it: ZEF.CFG written
        .tap(128, F1)      // help
        .tap(132, ESC)
        .tap(136, F10)     // the quit dialog (Esc skips the intermission's pages)
        .tap(140, ENTER)   // quit: back to the front end
        .tap(150, ESC)    // the dialog again
        .tap(154, Y);     // the end
}

TEST(FrontEnd, OptionsDisplayHelpAndQuitFromAGame) {
    SampleDataCopy data;
    std::string before = read_host_file(data.path("ZEF.CFG"));
    TracedRun r = run_script(data, options_tour(), 400);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_TRUE(r.saw_mode_at_least(1)) << "new game entered no game mode";
    bool options = false, display = false, help = false, dialog_in_game = false;
    size_t back_to_front = 0;
    for (size_t i = 0; i < r.trace.size(); i++) {
        const TracePass& p = r.trace[i];
        options |= p.menu == 11 && p.mode != 0;
        display |= p.menu == 7;
        help |= p.menu == 10 && p.mode != 0;
        if (p.menu == 9 && p.mode != 0) dialog_in_game = true;
        if (dialog_in_game && !back_to_front && p.mode == 0 && p.menu == 0) back_to_front = i;
    }
    EXPECT_TRUE(options) << "F12 opened no options menu";
    EXPECT_TRUE(display);
    EXPECT_TRUE(help);
    EXPECT_TRUE(dialog_in_game);
    ASSERT_NE(back_to_front, 0u) << "quit did not return to the front end";
    // Torn down: the front end runs from then on until the dialog ends it.
    for (size_t i = back_to_front; i < r.trace.size(); i++) EXPECT_EQ(r.trace[i].mode, 0) << i;
    EXPECT_EQ(r.trace.back().quit, 1);
    std::string cfg = read_host_file(data.path("ZEF.CFG"));
    EXPECT_NE(cfg, before);
    EXPECT_EQ(config_line(cfg, "Skill"), "Skill = 2");
    EXPECT_EQ(config_line(cfg, "Brightness"), "Brightness = 1");
}

TEST(FrontEnd, WithLetterTANumberKeyStartsALevelDirectly) {
    SampleDataCopy data;
    const int KEY_5 = script_digit(5);
    std::string script_path = data.root + "/keys.txt", trace_path = data.root + "/trace.txt";
    ASSERT_TRUE(write_text_file(script_path, KeyScript().tap(10, ENTER).tap(20, KEY_5).text));
    ProgramRun run = run_program("game_soft", data, {"-flagsT"}, 40,
                                 {{"ZEF_TEST_SCRIPT", script_path}, {"ZEF_TEST_TRACE", trace_path}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::istringstream in(read_host_file(trace_path));
    bool level_2 = false;
    TracePass p;
    while (in >> p.mode >> p.menu >> p.level >> p.quit) level_2 |= p.mode == 3 && p.level == 2;
    EXPECT_TRUE(level_2) << "key 5 did not start level index 2";
}

// Makes a file unchangeable even for root, for as long as it lives.
struct Immutable {
    std::string path;
    bool on;
    explicit Immutable(const std::string& p) : path(p), on(std::system(("chattr +i '" + p + "' 2>/dev/null").c_str()) == 0) {}
    ~Immutable() {
        if (on) std::system(("chattr -i '" + path + "' 2>/dev/null").c_str());
    }
};

TEST(FrontEnd, AConfigurationThatCannotBeWrittenIsLoggedAndTheGameGoesOn) {
    SampleDataCopy data;
    std::string before = read_host_file(data.path("ZEF.CFG"));
    Immutable lock(data.path("ZEF.CFG"));
    if (!lock.on) GTEST_SKIP() << "no chattr on this file system";
    TracedRun r = run_script(data, options_tour(), 400);
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_EQ(r.trace.back().quit, 1) << "the tour did not reach its end";
    EXPECT_EQ(read_host_file(data.path("ZEF.CFG")), before);
    // Outside development mode nothing is logged; in it the failure is.
    EXPECT_FALSE(data.exists("debug.err"));
    ProgramRun dev = run_program("game_soft", data, {}, 400,
                                 {{"ZEF_TEST_SCRIPT", data.root + "/keys.txt"}, {"zef_development", ""}});
    EXPECT_EQ(dev.exit_code, 0) << dev.err;
    EXPECT_NE(read_host_file(data.path("debug.err")).find("to write the configuration"), std::string::npos);
}

// ---- regression images ----

TEST(FrontEnd, TheMenuOverItsBackdropAndTheDisplayTestPatternMatchTheirImages) {
    SampleDataCopy data;
    TracedRun r = run_script(data, options_tour(), 400, "16,116");
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    check_reference(data, 16, "main_menu.ppm");
    check_reference(data, 116, "display_screen.ppm");
}

// ---- what a new user would try ----

TEST(FrontEnd, ClosingTheWindowDuringTheLogoLoadEndsTheProgram) {
    SampleDataCopy data;
    std::vector<BniItem> items = sample_front_end_items();
    items.push_back({"QUILLARD", bni_item(0, {})});
    ASSERT_TRUE(write_file(data.path("MISC/OPTIONS.BNI"), make_bni(items)));
    TracedRun r = run_script(data, KeyScript(), 1);
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_LE(r.trace.size(), 2u);
}

TEST(FrontEnd, TheLogoFormPlaysBothLogosAndReachesTheMenu) {
    SampleDataCopy data;
    std::vector<BniItem> items = sample_front_end_items();
    items.push_back({"QUILLARD", bni_item(0, {})});
    ASSERT_TRUE(write_file(data.path("MISC/OPTIONS.BNI"), make_bni(items)));
    // 30 frames of each logo, then the menu: Esc opens the dialog, Y ends.
    TracedRun r = run_script(data, KeyScript().tap(100, ESC).tap(104, Y), 300);
    EXPECT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_TRUE(r.saw(0, 9));
}

// The screen's colour at a view pixel.
std::string shown(const SampleDataCopy& data, int pass, int x, int y) {
    std::string ppm = read_host_file(data.path("zef_shot_" + std::to_string(pass) + ".ppm"));
    size_t at = 15 + (size_t(y + 60) * 640 + size_t(x + 20)) * 3;
    return at + 3 <= ppm.size() ? ppm.substr(at, 3) : "";
}

TEST(FrontEnd, WithoutAUsableBackdropAnimationTheStillShowsInItsOwnColours) {
    for (bool too_large : {false, true}) {
        SampleDataCopy data;
        if (too_large) {
            Bytes pal = sample_picture_palette(3);
            ASSERT_TRUE(write_file(data.path("MISC/FLIC/ZEF12.FLC"),
                                   make_flc_animation(640, 400, 66, pal.data(), sample_animation(3, 4, 640, 400))));
        } else {
            std::filesystem::remove(data.path("MISC/FLIC/ZEF12.FLC"));
        }
        TracedRun r = run_script(data, KeyScript().tap(10, ENTER), 30, "20");
        ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
        Bytes still = sample_front_end_still();
        for (int x : {400, 550}) {
            int y = 300;
            uint8_t index = still[772 + size_t(y) * 600 + size_t(x)];
            ASSERT_GE(index, 64);
            std::string want(reinterpret_cast<const char*>(still.data()) + 3 * index, 3);
            EXPECT_EQ(shown(data, 20, x, y), want) << (too_large ? "640 x 400 animation" : "no animation") << " x " << x;
        }
    }
}

TEST(FrontEnd, ASplashPictureOfAnotherSizeEndsTheSeries) {
    SampleDataCopy data;
    std::filesystem::remove(data.path("MISC/FLIC/ZEF12.FLC"));
    // Picture 2 at 320 x 200: the first splash shows, the second is refused
    // and the menu's still comes back.
    GifPicture odd = gif_picture(320, 200, sample_picture_palette(3), sample_animation_frame(3, 0, 320, 200));
    ASSERT_TRUE(write_file(data.path("MISC/ZEFS_002.GIF"), gif_file(odd)));
    TracedRun r = run_script(data, KeyScript().tap(10, ENTER).tap(20, RIGHT).tap(40, RIGHT), 60, "30,50");
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    Bytes still = sample_front_end_still();
    int x = 550, y = 300;
    std::string still_colour(reinterpret_cast<const char*>(still.data()) + 3 * still[772 + size_t(y) * 600 + size_t(x)], 3);
    EXPECT_NE(shown(data, 30, x, y), still_colour) << "the first splash did not show";
    EXPECT_EQ(shown(data, 50, x, y), still_colour) << "the series went on past the odd picture";
}

// Closed in development mode with a menu screen open: the shut-down frees
// what the screen holds (and the options menu's saved palette under its
// sub-screens) before the unfreed-memory report, which then stays silent.
TEST(FrontEnd, ClosingTheWindowOnAnOpenScreenLeavesNoBlockUnfreed) {
    constexpr int IN_LEVEL = 80;  // the level key at 20 has entered the level by then
    auto in_level = [] { return KeyScript().tap(10, ENTER).tap(20, script_digit(3)); };
    struct Case {
        const char* what;
        KeyScript keys;
        int mode, menu, close_after;
    } cases[] = {
        {"the load screen from the main menu, a save listed", KeyScript().tap(10, ENTER).tap(20, DOWN).tap(24, ENTER),
         0, 1, 60},
        {"the quit dialog in a level", in_level().tap(IN_LEVEL, F10), 3, 9, IN_LEVEL + 20},
        {"the display screen over the options menu", in_level().tap(IN_LEVEL, F12).tap(IN_LEVEL + 5, UP).tap(IN_LEVEL + 10, ENTER),
         3, 7, IN_LEVEL + 30},
        {"the performance screen over the options menu",
         in_level().tap(IN_LEVEL, F12).tap(IN_LEVEL + 5, UP).tap(IN_LEVEL + 9, UP).tap(IN_LEVEL + 13, UP).tap(IN_LEVEL + 17, ENTER),
         3, 6, IN_LEVEL + 30},
        {"the sound screen over the options menu, its sound set loaded",
         in_level().tap(IN_LEVEL, F12).tap(IN_LEVEL + 5, DOWN).tap(IN_LEVEL + 9, DOWN).tap(IN_LEVEL + 13, ENTER), 3, 2,
         IN_LEVEL + 30},
        {"the main menu's idle show, a splash picture loaded", KeyScript().tap(10, ENTER), 0, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleDataCopy data;
        std::filesystem::create_directories(data.path("SAVES"));
        ASSERT_TRUE(write_file(data.path("SAVES/SLOT1.SAV"),
                               write_save_file(0x31, 7, level_start_packets(thumbnail_packet({}, {}), 6, 1, 100))));
        TracedRun r = run_script(data, c.keys, c.close_after, "", {"-flagsT"}, {{"zef_development", "1"}});
        ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
        ASSERT_FALSE(r.trace.empty());
        EXPECT_EQ(r.trace.back().mode, c.mode);
        EXPECT_EQ(r.trace.back().menu, c.menu) << "the screen is open at the close";
        EXPECT_EQ(r.run.err.find("Unfreed memory"), std::string::npos) << r.run.err;
    }
}

}  // namespace

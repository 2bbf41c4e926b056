// game_soft entering each level through the level keys of the front end
// (option letter T), in the install modes that read the data in place (1),
// stage the overlay files (2) and stage every level file (4): what each mode
// copies into the scratch folder, the staging and loading screens on the way
// in, and a level file missing from the data stopping the program with its
// message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/keyscript.h"

namespace {

constexpr int KEY_PASS = 20;   // the level key goes down at this pump pass
// Every third show of the screen around the level key's pass: the front end
// has shown the screen about 30 times by then; the staging screens (about 85
// shows in install mode 4, 9 in mode 2) and the loading screens (13) come
// within the key's pass.
constexpr int FIRST_SHOW = 30, LAST_SHOW = 162, SHOW_STEP = 3;

// The sample configuration with another install mode, as the player's own
// copy (C:\ZEF.CFG).
void use_install_mode(const SampleDataCopy& data, int mode) {
    std::string cfg = read_host_file(data.path("ZEF.CFG"));
    size_t at = cfg.find("hduse = 1");
    ASSERT_NE(at, std::string::npos);
    cfg.replace(at, 9, "hduse = " + std::to_string(mode));
    std::filesystem::create_directories(data.config + "/zef");
    ASSERT_TRUE(write_text_file(data.config + "/zef/ZEF.CFG", cfg));
}

constexpr size_t PPM_HEADER = sizeof("P6\n640 480\n255\n") - 1;

std::string pixel(const std::string& ppm, int x, int y) { return ppm.substr(PPM_HEADER + (size_t(y) * 640 + x) * 3, 3); }

// A screen of the loading screen's form: the frame of its main bar (view
// (10, 290) to (590, 310), on the screen from (30, 350)) on black, with the
// loading picture above it (level load) or without it (staging).
enum class Screen { other, staging, loading };
Screen screen_kind(const std::string& ppm) {
    if (ppm.size() != PPM_HEADER + 640 * 480 * 3) return Screen::other;
    const std::string black(3, '\0'), frame = pixel(ppm, 30, 350);
    bool framed = frame != black && pixel(ppm, 320, 350) == frame && pixel(ppm, 30, 365) == frame &&
                  pixel(ppm, 25, 360) == black && pixel(ppm, 320, 345) == black;
    if (!framed) return Screen::other;
    return pixel(ppm, 320, 185) == black ? Screen::staging : Screen::loading;
}

// How far the main bar of a loading screen reaches: the last screen column
// of the bar's colour along the row through its middle (view y 300, screen
// y 360); 0 for any other screen.
int loading_bar_end(const std::string& ppm) {
    if (screen_kind(ppm) != Screen::loading) return 0;
    std::string bar = pixel(ppm, 40, 360);
    int x = 32;
    while (x < 608 && pixel(ppm, x, 360) == bar) x++;
    return x;
}

struct LevelRun {
    ProgramRun run;
    bool entered = false;  // a pass in level play with the level's index
    int bar = 0;           // the furthest the loading screens' main bar reached (screen x)
    std::vector<Screen> shows;  // the screens shown around the key's pass
};

LevelRun run_level_key(const SampleDataCopy& data, int level) {
    std::string script_path = data.root + "/keys.txt", trace_path = data.root + "/trace.txt";
    KeyScript keys = KeyScript().tap(10, SCRIPT_ENTER).tap(KEY_PASS, script_digit(level + 3));
    EXPECT_TRUE(write_text_file(script_path, keys.text));
    std::string shots;
    for (int n = FIRST_SHOW; n <= LAST_SHOW; n += SHOW_STEP) shots += (shots.empty() ? "s" : ",s") + std::to_string(n);
    LevelRun r;
    r.run = run_program("game_soft", data, {"-flagsT"}, 40,
                        {{"ZEF_TEST_SCRIPT", script_path}, {"ZEF_TEST_TRACE", trace_path}, {"ZEF_TEST_SHOTS", shots}});
    for (int n = FIRST_SHOW; n <= LAST_SHOW; n += SHOW_STEP) {
        std::string path = data.path("zef_shot_s" + std::to_string(n) + ".ppm");
        std::string ppm = read_host_file(path);
        r.shows.push_back(screen_kind(ppm));
        r.bar = std::max(r.bar, loading_bar_end(ppm));
        std::filesystem::remove(path);
    }
    std::istringstream in(read_host_file(trace_path));
    int mode, menu, index, quit;
    while (in >> mode >> menu >> index >> quit) r.entered |= mode == 3 && index == level;
    return r;
}

// The level's own staging screens (only where the mode stages) come before
// its loading screens; what follows is the road of the game going on.
void expect_staging_then_loading(const std::vector<Screen>& shows, bool staged) {
    size_t i = 0, staging = 0;
    for (; i < shows.size() && shows[i] != Screen::loading; i++) staging += shows[i] == Screen::staging;
    EXPECT_LT(i, shows.size()) << "no loading screen";
    EXPECT_EQ(staging > 0, staged) << staging << " staging screens";
}

std::vector<std::string> staged_files(const SampleDataCopy& data) {
    std::vector<std::string> names;
    if (!data.exists("SCRATCH")) return names;
    for (const auto& e : std::filesystem::directory_iterator(data.path("SCRATCH")))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(LevelKeys, EachKeyEntersItsLevelInEachInstallMode) {
    const std::vector<std::string> overlay = {"TLEVEL.MTO", "TLEVEL.SNO"};
    for (int mode : {1, 2, 4}) {
        for (int level = 0; level < 6; level++) {
            SCOPED_TRACE("install mode " + std::to_string(mode) + ", level index " + std::to_string(level));
            SampleDataCopy data;
            use_install_mode(data, mode);
            LevelRun r = run_level_key(data, level);
            EXPECT_EQ(r.run.exit_code, 0) << r.run.out << r.run.err;
            EXPECT_TRUE(r.entered);
            // Entry clears the screen after the load: the last loading
            // screens seen show the bar near its end (every third show is
            // kept).
            EXPECT_GE(r.bar, 32 + 576 * 3 / 4) << r.bar;
            expect_staging_then_loading(r.shows, mode != 1);
            std::vector<std::string> want;
            if (mode >= 2) want = overlay;
            if (mode == 4) {
                want.insert(want.end(), {"TLEVEL.CMI", "TLEVEL.DTI", "TLEVEL.MTI", "TLEVEL.SNI", "STREAM.BNI",
                                         "STREAM.MTI", "TRAVERSE.SNI", "TRAVSPRT.BNI"});
                if (level < 5)
                    want.insert(want.end(),
                                {"FALL3D_" + std::to_string(level + 1) + ".MTI", "FALL3D.SNI", "FALL3D.BNI"});
                else
                    want.push_back("FINISH.BNI");  // the last level's hall starts the finale at once
            }
            std::sort(want.begin(), want.end());
            EXPECT_EQ(staged_files(data), want);
        }
    }
}

TEST(LevelKeys, ALevelFileMissingFromTheDataStopsTheStagingWith999) {
    SampleDataCopy data;
    use_install_mode(data, 4);
    std::filesystem::remove(data.path("TRAVERSE/LEVEL1/LEVEL1.DTI"));
    LevelRun r = run_level_key(data, 0);
    EXPECT_EQ(r.run.exit_code, 999 & 0xFF);
    EXPECT_NE(r.run.err.find("Error opening/accessing ./TRAVERSE\\LEVEL1\\LEVEL1.DTI"), std::string::npos)
        << r.run.err;
    EXPECT_FALSE(r.entered);
}

// An arrow held down while the level loads keeps the entry waiting for the
// keys to come up; the window's close must still end the program, at once
// and as a close ends it: the level's first pass is the last.
TEST(LevelKeys, TheWindowsCloseEndsTheWaitForAKeyHeldIntoTheLevel) {
    SampleDataCopy data;
    std::string script_path = data.root + "/keys.txt", trace_path = data.root + "/trace.txt";
    KeyScript keys = KeyScript().tap(10, SCRIPT_ENTER).key_at_pass(15, true, SCRIPT_UP);
    keys.tap(KEY_PASS, script_digit(3));
    ASSERT_TRUE(write_text_file(script_path, keys.text));
    const std::vector<std::pair<std::string, std::string>> env = {
        {"ZEF_TEST_SCRIPT", script_path}, {"ZEF_TEST_TRACE", trace_path}, {"zef_development", "1"}};
    ProgramRun r = run_program("game_soft", data, {"-flagsT"}, 200, env, 20);
    ASSERT_EQ(r.exit_code, 0) << "-1: still running after 20 s\n" << r.err;
    std::istringstream in(read_host_file(trace_path));
    int mode, menu, index, quit, passes = 0, last_mode = -1, last_quit = 0;
    for (; in >> mode >> menu >> index >> quit; passes++) last_mode = mode, last_quit = quit;
    EXPECT_EQ(passes, KEY_PASS + 1);
    EXPECT_EQ(last_mode, 3);
    EXPECT_EQ(last_quit, 1);
}

// game_d3d with positional sound, a force-feedback joystick and the test
// fake of the force-feedback library, on the sample data: the road from the
// front end through a new game's fall into the level (paused there once),
// and a stream ride; the mode and active fields the library is sent, the
// level's mix, positional sound switched off from the level's options menu,
// and a run without the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/zefcfg.h"

namespace {

constexpr int KEY_F = 33, KEY_S = 31, KEY_P = 25, KEY_CTRL = 29;
constexpr int MODE_LEVEL = 3, MENU_SOUND = 2, MENU_OPTIONS = 11, MENU_SOUND3D = 13;

struct Run3d {
    ProgramRun run;
    std::vector<std::vector<int>> sims;  // the blocks sent, as their 30 words
    std::vector<std::string> calls;      // the fake's lines but the blocks
    std::vector<int> modes;              // the trace's game mode a pass
    std::vector<int> menus;              // and its menu screen
    Bytes mix;                           // the mixed output (WAV)
    std::string config;                  // ZEF.CFG after the run
};

Run3d run_d3d(const KeyScript& keys, int passes, bool library = true) {
    SampleDataCopy data;
    EXPECT_TRUE(write_text_file(data.path("ZEF.CFG"),
                                sample_config_text() + cfg_text({cfg_setting("S3DOn", "TRUE"),
                                                                 cfg_setting("JoyOn", "TRUE")})));
    std::string script = data.root + "/keys.txt", trace = data.root + "/trace.txt";
    std::string fake = data.root + "/fake.log", mix = data.root + "/mix.wav";
    EXPECT_TRUE(write_text_file(script, keys.text));
    std::string lib = library ? program_env("ZEF_BIN_DIR") + "/tests/fakeff/ZEF_FF.so" : data.root + "/none.so";
    Run3d r;
    r.run = run_program("game_d3d", data, {"-flagsTL"}, passes,
                        {{"ZEF_TEST_SCRIPT", script}, {"ZEF_TEST_TRACE", trace}, {"ZEF_TEST_JOYSTICK", "ff"},
                         {"ZEF_FF_LIBRARY", lib}, {"ZEF_FF_FAKE_LOG", fake}, {"ZEF_TEST_SOUND_RECORD", mix},
                         {"zef_development", "1"}});
    std::istringstream f(read_host_file(fake));
    for (std::string line; std::getline(f, line);) {
        if (line.rfind("sim", 0) != 0) {
            r.calls.push_back(line);
            continue;
        }
        std::istringstream words(line.substr(3));
        std::vector<int> w;
        for (int v; words >> v;) w.push_back(v);
        r.sims.push_back(w);
    }
    std::istringstream t(read_host_file(trace));
    for (int mode, menu, index, quit; t >> mode >> menu >> index >> quit;) {
        r.modes.push_back(mode);
        r.menus.push_back(menu);
    }
    read_file(mix, &r.mix);
    r.config = read_host_file(data.path("ZEF.CFG"));
    return r;
}

constexpr int ACTIVE = 1, HIT_STRENGTH = 5, HIT_DIRECTION = 6, MODE = 13;

// Peak of the 16-bit samples of a WAV image from a frame on.
int peak_from(const Bytes& wav, size_t first_frame) {
    int peak = 0;
    for (size_t i = 44 + first_frame * 4; i + 1 < wav.size(); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(wav[i] | wav[i + 1] << 8))));
    return peak;
}

TEST(Sound3dRun, ANewGameFallsIntoTheLevelWithForceFeedbackAndPositionalSound) {
    KeyScript k;
    k.tap(10, SCRIPT_ENTER).tap(20, KEY_F).tap(1300, KEY_P).tap(1340, KEY_P);
    Run3d r = run_d3d(k, 1500);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    ASSERT_EQ(r.calls.size(), 2u);
    EXPECT_EQ(r.calls[0], "init ./|./");
    EXPECT_EQ(r.calls[1], "exit");
    // A block a frame of the fall (mode 0), then of the level (mode 1); the
    // pause in the level sends it once inactive.
    ASSERT_GT(r.sims.size(), 1000u);
    int fall = 0, level = 0, paused = 0, fall_hits = 0;
    for (const std::vector<int>& s : r.sims) {
        ASSERT_EQ(s.size(), 30u);
        EXPECT_EQ(s[0], 120);
        // A hit in the free fall is felt at full strength from no direction.
        if (s[MODE] == 0 && s[HIT_STRENGTH] != 0) {
            fall_hits++;
            EXPECT_EQ(s[HIT_STRENGTH], 10);
            EXPECT_EQ(s[HIT_DIRECTION], 0);
        }
        if (s[ACTIVE] == 0) {
            paused++;
            EXPECT_EQ(s[MODE], 1);
        } else {
            (s[MODE] == 0 ? fall : level)++;
        }
    }
    EXPECT_GT(fall, 500);
    EXPECT_GT(fall_hits, 0);
    EXPECT_GT(level, 100);
    EXPECT_EQ(paused, 1);
    // The level's sounds are heard: the last tenth of the run is the level
    // after the pause.
    ASSERT_GT(r.mix.size(), 44u + 4u * 22050u);
    const size_t frames = (r.mix.size() - 44) / 4;
    EXPECT_GT(peak_from(r.mix, frames * 9 / 10), 1000);
}

// In the level, F12 suspends play: the options menu, the sound screen, its
// "3D Sound" row into the 3D sound screen, whose switch turns positional
// sound off; Esc back through both screens and out of the options menu
// resumes play, the options menu writes the setting and the level's sounds
// go on flat.
TEST(Sound3dRun, PositionalSoundSwitchedOffFromTheLevelsOptionsMenu) {
    KeyScript k;
    k.tap(10, SCRIPT_ENTER).tap(20, KEY_F);
    k.tap(1300, SCRIPT_F12).tap(1310, SCRIPT_DOWN).tap(1320, SCRIPT_DOWN).tap(1330, SCRIPT_ENTER);  // sound screen
    k.tap(1340, SCRIPT_DOWN).tap(1350, SCRIPT_DOWN).tap(1360, SCRIPT_ENTER);  // the 3D sound screen
    k.tap(1370, SCRIPT_ENTER);                                                // the switch: off
    k.tap(1380, SCRIPT_ESC).tap(1390, SCRIPT_ESC).tap(1400, SCRIPT_ESC);
    k.key_at_pass(1485, true, KEY_CTRL);  // a shot
    Run3d r = run_d3d(k, 1500);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    // The screens the level's passes show, each run of passes once.
    std::vector<int> screens;
    size_t last = 0;
    for (size_t i = 0; i < r.menus.size(); i++) {
        if (r.modes[i] != MODE_LEVEL) continue;
        if (screens.empty() || screens.back() != r.menus[i]) screens.push_back(r.menus[i]);
        if (r.menus[i] == MENU_SOUND3D) last = i;
    }
    EXPECT_EQ(screens, (std::vector<int>{0, MENU_OPTIONS, MENU_SOUND, MENU_SOUND3D, MENU_SOUND, MENU_OPTIONS, 0}));
    int after = 0;
    for (size_t i = last + 1; i < r.menus.size(); i++) after += r.modes[i] == MODE_LEVEL && r.menus[i] == 0;
    EXPECT_GT(after, 50) << "play resumed";
    EXPECT_EQ(r.config.find("S3DOn = TRUE"), std::string::npos) << r.config;
    EXPECT_NE(r.config.find("JoyOn = TRUE"), std::string::npos) << r.config;
    // The block goes inactive once when play is suspended, and active again
    // with the level's frames after.
    size_t suspended = r.sims.size();
    for (size_t i = 0; i < r.sims.size(); i++)
        if (r.sims[i][ACTIVE] == 0) {
            EXPECT_EQ(suspended, r.sims.size()) << "inactive once";
            suspended = i;
            EXPECT_EQ(r.sims[i][MODE], 1);
        }
    ASSERT_LT(suspended, r.sims.size());
    ASSERT_GT(r.sims.size() - suspended, 50u);
    EXPECT_EQ(r.sims.back()[ACTIVE], 1);
    EXPECT_EQ(r.sims.back()[MODE], 1);
    // The switch cut the level's sounds (its loop with them); a shot fired
    // near the end is still heard, so the samples play on flat buffers.
    ASSERT_GT(r.mix.size(), 44u + 4u * 22050u);
    const size_t frames = (r.mix.size() - 44) / 4;
    EXPECT_GT(peak_from(r.mix, frames * 98 / 100), 1000);
}

TEST(Sound3dRun, TheStreamRideSendsModeThree) {
    KeyScript k;
    k.tap(10, SCRIPT_ENTER).tap(20, KEY_S);
    Run3d r = run_d3d(k, 400);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    int stream = 0;
    for (const std::vector<int>& s : r.sims) stream += s[ACTIVE] == 1 && s[MODE] == 3;
    EXPECT_GT(stream, 100);
}

TEST(Sound3dRun, WithoutTheLibraryOneFailureScreenThenPlay) {
    KeyScript k;
    k.tap(5, SCRIPT_ENTER).tap(30, SCRIPT_ENTER).tap(40, KEY_F);
    Run3d r = run_d3d(k, 300, false);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_TRUE(r.sims.empty());
    size_t at = r.run.err.find("Error loading ZEF_FF.DLL");
    EXPECT_NE(at, std::string::npos) << r.run.err;
    EXPECT_EQ(r.run.err.find("Error loading ZEF_FF.DLL", at + 1), std::string::npos);
    int falling = 0;
    for (int m : r.modes) falling += m == 2;
    EXPECT_GT(falling, 100) << "the game goes on";
}

}  // namespace

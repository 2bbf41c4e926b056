// game_soft on the sample data's fourth level in development mode: after
// the fly-by on entry the hero walks ahead over the pick-ups (the last of
// them the air strike's), turns toward the hall's north-east corner, where a
// skylight opens the ceiling, raises the scope and calls the air strike at
// the wall under it. The strike's own fly-by plays, then the bomber comes
// in over the aim point and drops its bombs through the skylight; they fall
// and blow up the three targets standing there, each noting the blast
// (opcode 77). The game's screenshots (key F) show a bomb falling.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/devnotes.h"
#include "tests/support/picture.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/levelend.h"

namespace {

constexpr int KEY_F = 33, KEY_FIRE = 29, KEY_P = 25;
// The tooth's colour (the bomb alien "X_TOOTH").
constexpr int TOOTH_INDEX = 194;
// Passes: the level at 20 (its fly-by until about 70), the walk from 72 to
// 120, the turn from 125 to 140, the scope at 150, the strike fired at 190
// (its fly-by until about 215), screenshots every fourth pass from 216.
constexpr int SHOTS_FROM = 216, SHOTS_TO = 340;

KeyScript strike_level() { return level_keys(TORNADO_LEVEL + 2); }

KeyScript strike_keys() {
    KeyScript k = strike_level()
                      .key_at_pass(72, true, SCRIPT_UP)
                      .key_at_pass(120, false, SCRIPT_UP)
                      .key_at_pass(125, true, SCRIPT_LEFT)
                      .key_at_pass(140, false, SCRIPT_LEFT)
                      .tap(150, SCRIPT_SPACE)
                      .key_at_pass(190, true, KEY_FIRE)
                      .key_at_pass(192, false, KEY_FIRE);
    for (int p = SHOTS_FROM; p <= SHOTS_TO; p += 4) k.tap(uint32_t(p), KEY_F);
    return k;
}

TEST(StrikeRun, TheCalledBomberDropsItsBombsOnTheTargetsUnderTheSkylight) {
    SampleDataCopy data;
    TracedRun r = run_script(data, strike_keys(), SHOTS_TO + 20, "", {"-flagsTL"}, {{"zef_development", "1"}});
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    const std::string log = read_host_file(data.path("debug.err"));
    const std::vector<Note> all = notes_of(log);

    // Every target stood until the strike, then a bomb's blast felled it.
    for (size_t i = 1; i <= std::size(STRIKE_TARGETS); i++) {
        const std::string who = "XSTG:" + std::to_string(i);
        const std::vector<Note> t = of(all, who);
        ASSERT_FALSE(t.empty()) << who << "\n" << log;
        EXPECT_EQ(t.front().text, "target") << who;
        EXPECT_EQ(t.front().x, int(STRIKE_TARGETS[i - 1][0]));
        const std::vector<Note> bombed = of(all, who, "bombed");
        ASSERT_EQ(bombed.size(), 1u) << who << "\n" << log;
        EXPECT_GE(of(all, who, "target").size(), 10u) << who << ": standing through the walk and the fly-by";
        EXPECT_EQ(of(all, who, "down").size(), 1u) << who;
        EXPECT_EQ(t.back().text, "down") << who << ": nothing after";
    }
    EXPECT_EQ(log.find("Bones tooth not found"), std::string::npos) << "every bomb part dropped";

    // A bomb in the air in the shots after the fly-by.
    const std::vector<Picture> shots = game_gif_shots(data);
    int with_tooth = 0;
    for (const Picture& p : shots) {
        int n = 0;
        for (uint8_t c : p.pixels) n += c == TOOTH_INDEX;
        with_tooth += n > 10;
    }
    EXPECT_GT(shots.size(), 10u);
    EXPECT_GE(with_tooth, 1);
}

// The level's own fly-by (from pass 21) paused with P and the window closed
// while it stays paused: the sequence's loop must end on the close, as the
// main loop does, in every program. The level's pass that started the
// fly-by is then the last but one, so the close, not the end of the
// bomber's animation (about pass 70), ended it.
TEST(StrikeRun, TheWindowsCloseEndsAPausedFlyByInEveryProgram) {
    KeyScript keys = strike_level().tap(26, KEY_P);
    for (const char* program : {"game_soft", "game_d3d", "game_d3d_basic", "game_glide"}) {
        SCOPED_TRACE(program);
        SampleDataCopy data;
        std::string script_path = data.root + "/keys.txt", trace_path = data.root + "/trace.txt";
        ASSERT_TRUE(write_text_file(script_path, keys.text));
        const std::vector<std::pair<std::string, std::string>> env = {
            {"ZEF_TEST_SCRIPT", script_path}, {"ZEF_TEST_TRACE", trace_path}, {"zef_development", "1"}};
        ProgramRun r = run_program(program, data, {"-flagsTL"}, 300, env, 30);
        EXPECT_EQ(r.exit_code, 0) << "-1: still running after 30 s\n" << r.err;
        if (r.exit_code != 0) continue;
        std::istringstream in(read_host_file(trace_path));
        int mode, menu, index, quit, passes = 0, last_mode = -1, last_quit = 0;
        for (; in >> mode >> menu >> index >> quit; passes++) last_mode = mode, last_quit = quit;
        EXPECT_LT(passes, 30) << "the fly-by ran to its end";
        EXPECT_EQ(last_mode, 3) << "the level";
        EXPECT_EQ(last_quit, 1);
    }
}

}  // namespace

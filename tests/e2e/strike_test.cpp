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
#include <string>
#include <vector>

#include "tests/support/devnotes.h"
#include "tests/support/picture.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/levelend.h"

namespace {

constexpr int KEY_F = 33, KEY_FIRE = 29;
// The tooth's colour (the bomb alien "X_TOOTH").
constexpr int TOOTH_INDEX = 194;
// Passes: the level at 20 (its fly-by until about 70), the walk from 72 to
// 120, the turn from 125 to 140, the scope at 150, the strike fired at 190
// (its fly-by until about 215), screenshots every fourth pass from 216.
constexpr int SHOTS_FROM = 216, SHOTS_TO = 340;

KeyScript strike_keys() {
    KeyScript k = enter_level(TORNADO_LEVEL + 2)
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

}  // namespace

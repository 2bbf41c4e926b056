// game_soft on the sample data's second level, whose hall holds the world
// commands' sample: the hero stands at the start while the hall's script
// makes its aliens, hides the floor tiles round him, a blast shatters the
// window, and the script teleports him into the yard. The screenshot after
// the blast is compared with tests/e2e/data/hall_world.pgm (the view's
// palette indices as grey levels). After a change that alters the picture
// on purpose, look at the new frame and remake the reference with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='WorldRun.*'
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/levels.h"
#include "tools/zefdata/levelworld.h"

namespace {

const std::string REFERENCE = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/e2e/data/hall_world.pgm";
constexpr int KEY_F = 33;

// Passes of the main loop: the front end's first key at 10, the level's key
// at 20 (digit 4: level index 1), the screenshot at SHOT_PASS.
constexpr int SHOT_PASS = 100;

ShotRun run_world() {
    return run_with_keys(KeyScript().tap(10, SCRIPT_ENTER).tap(20, script_digit(4)).tap(SHOT_PASS, KEY_F), 330, true);
}

// The heights the floater prints, in order.
std::vector<int> floater_heights(const std::string& log) {
    std::vector<int> z;
    for (size_t at = log.find("FLOATER:"); at != std::string::npos; at = log.find("FLOATER:", at + 1)) {
        int id, x, y, h, heading;
        if (sscanf(log.c_str() + at, "FLOATER:%d (%d,%d,%d,%d)", &id, &x, &y, &h, &heading) == 5) z.push_back(h);
    }
    return z;
}

TEST(WorldRun, TheHallsScriptMakesItsAliensAndTeleportsTheHero) {
    ShotRun w = run_world();
    ASSERT_EQ(w.run.exit_code, 0) << w.run.err;
    const std::string& log = w.log;
    // The spawner's drones by their numbers: 0, 1 and the given 5.
    EXPECT_EQ(count_text(log, "DRONE:0 (600,100,"), 1) << log;
    EXPECT_EQ(count_text(log, "DRONE:1 (560,150,"), 1) << log;
    EXPECT_EQ(count_text(log, "DRONE:5 (620,140,0,90) \"drone\""), 1) << log;
    EXPECT_EQ(count_text(log, "\"partner\""), 1) << log;
    EXPECT_EQ(count_text(log, "LINK:2"), 1) << log;
    EXPECT_EQ(count_text(log, "LINK:0"), 1) << log;
    EXPECT_EQ(count_text(log, "\"door\""), 1) << "both arenas' scripts make one door\n" << log;
    EXPECT_EQ(count_text(log, "\"window\""), 1) << log;
    EXPECT_LT(log.find("\"blast\""), std::string::npos) << log;
    // The fan lifts the floater.
    std::vector<int> z = floater_heights(log);
    ASSERT_GE(z.size(), 3u) << log;
    EXPECT_GT(z.back(), z.front() + 5) << log;
    // The yard's script starts only when the teleport takes the hero there.
    const size_t teleport = log.find("\"teleport\""), yard = log.find("\"arena\"");
    ASSERT_NE(teleport, std::string::npos) << log;
    ASSERT_NE(yard, std::string::npos) << log;
    EXPECT_LT(teleport, yard) << log;
}

// A damaged script word makes the teleport's y a NaN: the teleport is
// logged and not taken, the hero plays on in the hall, and the yard's
// script never starts.
TEST(WorldRun, ATeleportToAPointThatIsNoNumberIsNotTaken) {
    CmiFile f = sample_level_script(WORLD_LEVEL);
    const std::string teleport = "OP_TELEPORT_PLAYER \"YARD\" 1500 300 0 180";
    const size_t at = f.source.find(teleport);
    ASSERT_NE(at, std::string::npos);
    f.source.replace(at, teleport.size(), "OP_TELEPORT_PLAYER \"YARD\" 1500 nan 0 180");
    for (const char* program : {"game_soft", "game_d3d_basic"}) {
        SCOPED_TRACE(program);
        SampleDataCopy data;
        ASSERT_TRUE(write_file(data.path("TRAVERSE/LEVEL2/LEVEL2.CMI"), cmi_file("LEVEL2.CMI", f)));
        const TracedRun r = run_program_script(program, data, KeyScript().tap(10, SCRIPT_ENTER).tap(20, script_digit(4)),
                                               330, "", {"-flagsT"}, {{"zef_development", "1"}});
        ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
        const std::string log = read_host_file(data.path("debug.err"));
        EXPECT_EQ(count_text(log, "Teleport to (1500.000000,nan,0.000000) not taken"), 1) << log;
        EXPECT_EQ(log.find("\"arena\""), std::string::npos) << "the hero stays in the hall\n" << log;
        EXPECT_GT(r.passes_in(3), 300);
    }
}

TEST(WorldRun, TheWaveAndTheShatteredWindowMatchTheirReferenceImage) {
    ShotRun first = run_world(), second = run_world();
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    ASSERT_FALSE(first.shot.empty()) << "no screenshot";
    EXPECT_TRUE(first.shot == second.shot) << "two runs saved different screenshots";
    Picture shot = decode_gif(first.shot);
    ASSERT_EQ(shot.width, 600);
    ASSERT_EQ(shot.height, 360);
    expect_reference(shot, REFERENCE, "hall_world");
}

}  // namespace

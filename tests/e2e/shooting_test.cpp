// game_soft on the third sample level in development mode: the hero raises
// the scope at his start, turns it with the mouse onto the target standing
// north-east of him, zooms in a little and fires three plain shots. The
// target's script notes each of the first two hits on its body once; the
// third kills it, and its death script stamps a bullet hole where the shot
// struck, blows its head off and notes it. The game's screenshot, taken as
// the head flies, is compared with tests/e2e/data/target_shot.pgm (the
// screen's palette indices as grey levels). After a change that alters the
// picture on purpose, look at the new frame and remake the reference with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='ShootingRange.*'
#include <gtest/gtest.h>

#include <string>

#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tools/zefdata/keyscript.h"

namespace {

const std::string REFERENCE = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/e2e/data/target_shot.pgm";
constexpr int KEY_F = 33, KEY_ZOOM_IN = 30, KEY_FIRE = 29;

// Passes: the level at 20, the scope at 40, a mouse turn of 53 degrees to
// the left at 50 (the scope turns 0.05 degrees a count at zoom 1), zooming
// in from 60 to 69, shots at 90, 100 and 110 (the rifle reloads in 5
// turns), the screenshot at 120.
KeyScript shoot_the_target() {
    return level_keys(5)
        .tap(40, SCRIPT_SPACE)
        .mouse_at_pass(50, -1063, 0)
        .key_at_pass(60, true, KEY_ZOOM_IN)
        .key_at_pass(69, false, KEY_ZOOM_IN)
        .key_at_pass(90, true, KEY_FIRE)
        .key_at_pass(92, false, KEY_FIRE)
        .key_at_pass(100, true, KEY_FIRE)
        .key_at_pass(102, false, KEY_FIRE)
        .key_at_pass(110, true, KEY_FIRE)
        .key_at_pass(112, false, KEY_FIRE)
        .tap(120, KEY_F);
}

TEST(ShootingRange, EachHitIsNotedOnceAndTheThirdKillsTheTarget) {
    const ShotRun r = run_with_keys(shoot_the_target(), 200, true);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    const std::string& log = r.log;
    const std::string target = "XTGT:1 (760,380,0,0) ";
    EXPECT_EQ(count_text(log, target + "\"body hit\""), 2) << log;
    EXPECT_EQ(count_text(log, target + "\"head off\""), 1) << log;
    EXPECT_LT(log.rfind(target + "\"body hit\""), log.find(target + "\"head off\"")) << log;

    // Meanwhile the turret aims at the hero and fires every two seconds;
    // its bolts strike him where he stands.
    EXPECT_GE(count_text(log, "XTUR:1 (620,420,0,303) \"fires\""), 2) << log;
    EXPECT_GE(count_text(log, "\"bolt hits\""), 1) << log;
}

TEST(ShootingRange, TheBulletHoleAndTheBlownOffHeadMatchTheirReferenceImage) {
    const ShotRun first = run_with_keys(shoot_the_target(), 130, false);
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    ASSERT_FALSE(first.shot.empty()) << "no screenshot";
    const ShotRun second = run_with_keys(shoot_the_target(), 130, false);
    EXPECT_TRUE(second.shot == first.shot) << "two runs saved different screenshots";
    const Picture shot = decode_gif(first.shot);
    ASSERT_EQ(shot.width, 640) << "the scope's screenshot is the whole screen";
    expect_reference(shot, REFERENCE, "target_shot");
}

}  // namespace

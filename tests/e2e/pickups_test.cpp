// The pick-ups, the inventory and the sniper weapons through the whole
// program: game_soft enters the first sample level from the level keys, the
// hero walks through the five pick-ups ahead of his start (homing rounds,
// health, the gatling, hand bombs and a decoy), throws the decoy, raises
// the scope, zooms in, steps back to the plain rifle and fires it, steps on
// to the homing rounds and fires one, and lowers the scope once its inset
// has lingered. The game's screenshots show the bar with its pictures and
// the highlight, the dial with the health, the scope's zoom figure, panel
// and icons, and the inset windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hudshot.h"
#include "tests/support/programs.h"
#include "tools/zefdata/keyscript.h"

namespace {

constexpr int KEY_F = 33, KEY_ZOOM_IN = 30, KEY_FIRE = 29, KEY_NEXT = 27, KEY_PREVIOUS = 26, KEY_USE = 28;

// Passes: the level at 20; a screenshot at 35; the walk from 40 to 110; a
// screenshot at 120; the throw at 130; a screenshot at 160; the scope at
// 170, a screenshot at 186, zooming in from 188 to 194, the plain rifle at
// 196 (the homing rounds came with their pick-up); a screenshot at 235 once
// the switch is done; the shot at 240; a screenshot at 250; the homing rounds at 260; a
// screenshot at 305; the homing shot at 310; screenshots at 330 and 440;
// the scope down at 480; a screenshot at 500.
KeyScript pickup_run() {
    KeyScript k;
    k.tap(10, SCRIPT_ENTER).tap(20, script_digit(3)).tap(35, KEY_F);
    k.key_at_pass(40, true, SCRIPT_UP).key_at_pass(110, false, SCRIPT_UP).tap(120, KEY_F);
    k.tap(130, KEY_USE).tap(160, KEY_F);
    k.tap(170, SCRIPT_SPACE).tap(186, KEY_F).key_at_pass(188, true, KEY_ZOOM_IN).key_at_pass(194, false, KEY_ZOOM_IN);
    k.tap(196, KEY_PREVIOUS).tap(235, KEY_F);
    k.key_at_pass(240, true, KEY_FIRE).key_at_pass(242, false, KEY_FIRE).tap(250, KEY_F);
    k.tap(260, KEY_NEXT).tap(305, KEY_F);
    k.key_at_pass(310, true, KEY_FIRE).key_at_pass(312, false, KEY_FIRE).tap(330, KEY_F).tap(440, KEY_F);
    k.tap(480, SCRIPT_SPACE).tap(500, KEY_F);
    return k;
}

// Item codes: the decoy 1, the hand bombs 5, the gatling 6; the picture
// of code c is a square in the inks SAMPLE_PICKUP_INK + 4 (c - 1) and the
// next, centred on its slot.
constexpr int DECOY = 1, BOMBS = 5, GATLING = 6;

int item_pixels(const HudShot& s, int slot, int code) {
    const int ink = SAMPLE_PICKUP_INK + 4 * (code - 1), x = 48 * slot + 32;
    return s.count(ink, ink + 1, x - 12, 316, x + 12, 340);
}

// The highlight: a frame of colour 1 round the slot, rows 304 and 351.
bool highlighted(const HudShot& s, int slot) {
    const int x = 48 * slot + 8;
    return s.count(1, 1, x, 304, x + 48, 305) == 48 && s.count(1, 1, x, 351, x + 48, 352) == 48;
}

// The inset windows of the three projectile slots, as the view holds them.
constexpr int INSET[3][4] = {{72, 10, 212, 80}, {228, 0, 368, 70}, {384, 10, 524, 80}};
int inset_black(const HudShot& s, int slot) {
    const int* w = INSET[slot];
    return s.count(0, 0, w[0], w[1], w[2], w[3]);
}
constexpr int INSET_AREA = 140 * 70;
// The slot's linger animation: discs in the inks 200 + 4 i (and the next
// two) for its frames i 0..3, held at the last, centred in the window.
int linger_disc(const HudShot& s) { return s.count(200, 215, 121, 24, 162, 65); }

TEST(PickupRun, TheBarTheThrowTheWeaponsAndTheInsets) {
    SampleDataCopy data;
    std::string script = data.root + "/keys.txt";
    ASSERT_TRUE(write_text_file(script, pickup_run().text));
    ProgramRun run = run_program("game_soft", data, {"-flagsTL"}, 520, {{"ZEF_TEST_SCRIPT", script}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<HudShot> s = game_screenshots(data);
    ASSERT_EQ(s.size(), 10u);
    const HudShot &start = s[0], &walked = s[1], &thrown = s[2], &wide = s[3], &rifle = s[4], &shot = s[5],
                  &homing = s[6], &flying = s[7], &lingering = s[8], &down = s[9];
    for (const HudShot* one : {&start, &walked, &thrown, &down}) EXPECT_EQ(one->p.width, 600);
    for (const HudShot* one : {&wide, &rifle, &shot, &homing, &flying, &lingering}) EXPECT_EQ(one->p.width, 640);
    for (const HudShot& one : s) EXPECT_TRUE(one.shows_health(100));

    // No bar at the start; after the walk the gatling, the bombs and the
    // decoy in that order, the newest lit.
    for (int slot = 0; slot < 3; slot++) {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(highlighted(start, slot));
        for (int code : {DECOY, BOMBS, GATLING}) EXPECT_EQ(item_pixels(start, slot, code), 0);
    }
    EXPECT_GT(item_pixels(walked, 0, GATLING), 300);
    EXPECT_GT(item_pixels(walked, 1, BOMBS), 300);
    EXPECT_GT(item_pixels(walked, 2, DECOY), 300);
    EXPECT_TRUE(highlighted(walked, 2));
    EXPECT_FALSE(highlighted(walked, 0) || highlighted(walked, 1));

    // The throw takes the decoy off the bar and lights the bombs.
    EXPECT_GT(item_pixels(thrown, 0, GATLING), 300);
    EXPECT_GT(item_pixels(thrown, 1, BOMBS), 300);
    EXPECT_EQ(item_pixels(thrown, 2, DECOY), 0);
    EXPECT_TRUE(highlighted(thrown, 1));
    EXPECT_FALSE(highlighted(thrown, 2));

    // In the scope: the weapon panel and the icon, the zoom figure and bar;
    // the three inset windows black while no projectile flies; the plain
    // shot's flight in the first.
    for (const HudShot* one : {&wide, &rifle, &shot, &homing, &flying, &lingering}) {
        EXPECT_NE(one->at(112, 304), down.at(112, 304)) << "the panel";
        EXPECT_NE(one->at(0, 256), 0) << "the icon";
    }
    EXPECT_TRUE(wide.shows_digit(0, 560, 155)) << "the zoom figure 0 before zooming";
    EXPECT_TRUE(rifle.shows_digit(3, 556, 155) && rifle.shows_digit(9, 564, 155)) << "the zoom figure 39";
    EXPECT_EQ(rifle.differ(wide, 552, 176, 552 + SAMPLE_ZOOM_BAR_WIDTH, 276), SAMPLE_ZOOM_BAR_WIDTH * 39)
        << "the zoom bar's bottom 39 rows";
    for (int slot = 0; slot < 3; slot++) EXPECT_EQ(inset_black(rifle, slot), INSET_AREA) << slot;
    EXPECT_LT(inset_black(shot, 0), INSET_AREA / 2);
    EXPECT_EQ(inset_black(shot, 1), INSET_AREA);

    // The step to the homing rounds changes the icon, and the first window
    // is black again, its slot free; the homing shot's flight shows in it,
    // and the window lingers after the flight ends, with the last picture
    // and the slot's animation over it.
    EXPECT_GT(homing.differ(rifle, 0, 200, 110, 300), 0) << "the icon";
    EXPECT_EQ(inset_black(homing, 0), INSET_AREA);
    EXPECT_LT(inset_black(flying, 0), INSET_AREA / 2);
    EXPECT_LT(inset_black(lingering, 0), INSET_AREA / 2);
    EXPECT_EQ(linger_disc(flying), 0);
    EXPECT_GT(linger_disc(lingering), 100) << "the animation over the last picture";

    // The scope down, the bar is back with the bombs lit.
    EXPECT_GT(item_pixels(down, 0, GATLING), 300);
    EXPECT_GT(item_pixels(down, 1, BOMBS), 300);
    EXPECT_TRUE(highlighted(down, 1));
}

}  // namespace

// game_soft on the sample data's fifth level, whose hall and passage hold
// the special aliens' sample: the hero walks ahead collecting the pick-ups
// on his way (the hand bombs fly into him), stops, selects the hand bomb and
// throws it at the doorway, where it blows up the two targets; then he walks
// on, the door opens before him, shows the passage behind it, lets him
// through, follows him into the passage and closes behind him. Meanwhile
// the passage's locked door is opened by a flag, the lamp swings, the big
// health runs from him and a dropped pick-up comes down slowly. The aliens
// are followed through their development lines (opcode 77). Another run
// turns the hero toward the dropped pick-up: the game's screenshots show
// it under its parachute, which folds away when it has landed. The screenshot
// of the open door is compared with tests/e2e/data/special_door.pgm (the
// view's palette indices as grey levels); after a change that alters the
// picture on purpose, look at the new frame and remake it with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='SpecialRun.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/devnotes.h"
#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"

namespace {

const std::string REFERENCE = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/e2e/data/special_door.pgm";
constexpr int KEY_F = 33, KEY_ITEM_PREV = 26, KEY_ITEM_USE = 28;

// Passes of the main loop: the front end's first key at 10, the level at 20
// (digit 7: level index 4), a walk over the pick-ups from 40 to 85, the
// hand bomb selected at 150 and thrown at 160, the walk to the door from 250
// until `stop`.
KeyScript special_walk(int stop) {
    return level_keys(7)
        .key_at_pass(40, true, SCRIPT_UP)
        .key_at_pass(85, false, SCRIPT_UP)
        .tap(150, KEY_ITEM_PREV)
        .tap(160, KEY_ITEM_USE)
        .key_at_pass(250, true, SCRIPT_UP)
        .key_at_pass(uint32_t(stop), false, SCRIPT_UP);
}

// The place of the first note of the text from `after` on, npos none.
size_t first(const std::vector<Note>& v, const std::string& text, size_t after = 0) {
    for (const Note& l : v)
        if (l.text == text && l.at >= after) return l.at;
    return std::string::npos;
}

TEST(SpecialRun, TheHeroCollectsThrowsABombAndWalksThroughTheDoor) {
    ShotRun w = run_with_keys(special_walk(470), 480, true);
    ASSERT_EQ(w.run.exit_code, 0) << w.run.err;
    const std::vector<Note> all = notes_of(w.log);

    // The hand bombs lie turning, then fly into the hero, turning back.
    const std::vector<Note> bombs = of(all, "SW_HBOMB:0");
    ASSERT_GE(bombs.size(), 4u) << w.log;
    EXPECT_EQ(bombs.front().x, 721);
    EXPECT_NE(bombs[0].heading, bombs[1].heading) << "a lying pick-up turns";
    EXPECT_GT(bombs.back().x, 721) << "flew toward the hero";
    const size_t last_bomb = bombs.back().at;

    // The thrown bomb blows up both targets.
    for (int id : {1, 2}) {
        const std::vector<Note> t = of(all, "TARGET:" + std::to_string(id));
        const size_t bombed = first(t, "bombed");
        ASSERT_NE(bombed, std::string::npos) << "target " << id << "\n" << w.log;
        EXPECT_GT(bombed, last_bomb) << "after the bombs were collected";
        EXPECT_NE(first(t, "down", bombed), std::string::npos);
        EXPECT_EQ(first(t, "target", bombed), std::string::npos) << "it does nothing more";
    }

    // The door: closed, then opening and open in the hall, then, moved with
    // the hero into the passage and turned about, closing and closed.
    const std::vector<Note> door = of(all, "DOOR:1");
    const size_t closed = first(door, "closed"), opening = first(door, "opening"), open = first(door, "open");
    ASSERT_NE(open, std::string::npos) << w.log;
    EXPECT_LT(closed, opening);
    EXPECT_LT(opening, open);
    const size_t closing = first(door, "closing", open);
    ASSERT_NE(closing, std::string::npos) << w.log;
    const size_t closed_again = first(door, "closed", closing);
    ASSERT_NE(closed_again, std::string::npos) << w.log;
    for (const Note& l : door) {
        if (l.at <= open) {
            EXPECT_EQ(l.heading, 0) << "in the hall";
        } else if (l.at >= closing) {
            EXPECT_EQ(l.heading, 180) << "in the passage, turned about";
        }
    }
    EXPECT_EQ(first(door, "open", closed_again), std::string::npos) << "it stays closed behind him";

    // The passage's locked door is freed by its arena's flag.
    const std::vector<Note> locked = of(all, "DOOR:2");
    const size_t freed = first(all, "unlock");
    ASSERT_NE(freed, std::string::npos) << w.log;
    EXPECT_LT(first(locked, "locked"), freed);
    EXPECT_GT(first(locked, "unlocked"), freed);

    // The big health ran from the hero as he came by.
    const std::vector<Note> health = of(all, "SW_H150:0");
    ASSERT_FALSE(health.empty());
    EXPECT_GT(health.back().x - health.front().x + health.back().y - health.front().y, 10);

    // The dropped pick-up comes down under its parachute, at most 15 a
    // second (7.5 a line), lands and turns.
    const std::vector<Note> dropped = of(all, "SW_H25:1");
    ASSERT_GE(dropped.size(), 10u);
    EXPECT_GT(dropped.front().z, 140);
    for (size_t i = 1; i < dropped.size(); i++) EXPECT_LE(dropped[i - 1].z - dropped[i].z, 9) << i;
    EXPECT_LE(dropped.back().z, 2) << "landed";
    EXPECT_NE(dropped.back().heading, dropped[dropped.size() - 2].heading) << "and turns";

    // The lamp swings and turns its swing plane toward the hero.
    const std::vector<Note> lamp = of(all, "LAMP:0");
    ASSERT_GE(lamp.size(), 4u);
    EXPECT_NE(lamp[1].x, lamp[2].x);
    EXPECT_GT(lamp.back().heading, lamp.front().heading);
}

TEST(SpecialRun, TheOpenDoorMatchesItsReferenceImage) {
    // Stopped inside the door's radius, the screenshot when it has opened.
    KeyScript k = special_walk(366).tap(390, KEY_F);
    ShotRun first = run_with_keys(k, 400, false);
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    ASSERT_FALSE(first.shot.empty()) << "no screenshot";
    Picture shot = decode_gif(first.shot);
    ASSERT_EQ(shot.width, 600);
    ASSERT_EQ(shot.height, 360);
    expect_reference(shot, REFERENCE, "special_door");
}

// The pick-up dropped from high up, watched from the start with the hero
// turned toward it: it comes down under its parachute, which folds away once
// it has landed.
constexpr int CANOPY_INDEX = 193, DROPPED_INDEX = 126;  // "SW_CHUTE" and "SW_H25"

struct Pixels {
    int count = 0;
    double mean_y = 0;
};

Pixels pixels_of(const Picture& p, int index) {
    Pixels r;
    for (size_t i = 0; i < p.pixels.size(); i++)
        if (p.pixels[i] == index) {
            r.count++;
            r.mean_y += double(i / size_t(p.width));
        }
    if (r.count) r.mean_y /= r.count;
    return r;
}

TEST(SpecialRun, TheDroppedPickUpComesDownUnderAParachuteThatFoldsAwayOnLanding) {
    KeyScript k = level_keys(7).key_at_pass(30, true, SCRIPT_LEFT).key_at_pass(60, false, SCRIPT_LEFT);
    for (int p = 64; p <= 300; p += 4) k.tap(uint32_t(p), KEY_F);
    SampleDataCopy data;
    TracedRun r = run_script(data, k, 310, "", {"-flagsTL"}, {{"zef_development", "1"}});
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    const std::vector<Picture> shots = game_gif_shots(data);
    ASSERT_GT(shots.size(), 20u);
    int under_chute = 0, last_chute = -1;
    for (size_t i = 0; i < shots.size(); i++) {
        const Pixels canopy = pixels_of(shots[i], CANOPY_INDEX), item = pixels_of(shots[i], DROPPED_INDEX);
        if (canopy.count == 0) continue;
        last_chute = int(i);
        if (item.count > 0 && canopy.mean_y < item.mean_y) under_chute++;
    }
    EXPECT_GE(under_chute, 3) << "the canopy above the pick-up";
    ASSERT_GE(last_chute, 0);
    ASSERT_LT(last_chute, int(shots.size()) - 3) << "the parachute stays";
    for (size_t i = size_t(last_chute) + 1; i < shots.size(); i++)
        EXPECT_GT(pixels_of(shots[i], DROPPED_INDEX).count, 0) << "shot " << i << ": the pick-up lies on the floor";
}

}  // namespace

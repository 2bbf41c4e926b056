// The remote bomb and the vehicle through the whole program: game_soft
// enters the first sample level from the level keys and the hero turns
// south, off the other runs' ways, to the rides' sample (levelride.h).
// In one run he collects the remote bomb lying on his way, throws it, and
// sets it off with a second press of the item-use key, long before its own
// countdown; the same run without the second press leaves it lying live. In
// the other he runs on into the vehicle, which takes him in at the touch,
// drives it with the movement keys, its engine running, and is let off with
// a jump once its script takes the control back. The sample's aliens and
// the health reader of the watchers' sample are followed through their
// development lines (opcode 77).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/devnotes.h"
#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/levelride.h"

namespace {

constexpr int KEY_ITEM_USE = 28, KEY_SHIFT = 42, KEY_ALT = 56;

// Passes: the level at 20, a quarter turn to the right (south) from 40 to
// 60, then the walk or the run from 70.
KeyScript turned_south() { return level_keys(3).key_at_pass(40, true, SCRIPT_RIGHT).key_at_pass(60, false, SCRIPT_RIGHT); }

// The walk over the bomb from 70 to 150, the throw at 160 and, when asked,
// the second press at 220; the close 30 passes (a second) after it.
constexpr uint32_t THROW = 160, DETONATE = 220, BOMB_CLOSE = DETONATE + 30;
ShotRun bomb_run(bool detonate) {
    KeyScript k = turned_south().key_at_pass(70, true, SCRIPT_UP).key_at_pass(150, false, SCRIPT_UP).tap(THROW, KEY_ITEM_USE);
    if (detonate) k.tap(DETONATE, KEY_ITEM_USE);
    return run_with_keys(k, BOMB_CLOSE, true);
}

size_t first(const std::vector<Note>& v, const std::string& text, size_t after = 0) {
    for (const Note& n : v)
        if (n.text == text && n.at >= after) return n.at;
    return std::string::npos;
}

TEST(RideRun, TheRemoteBombWaitsForTheUseKey) {
    const ShotRun set_off = bomb_run(true), left = bomb_run(false);
    ASSERT_EQ(set_off.run.exit_code, 0) << set_off.run.err;
    ASSERT_EQ(left.run.exit_code, 0) << left.run.err;
    for (const ShotRun* r : {&set_off, &left}) {
        const std::vector<Note> all = notes_of(r->log);
        // It lay on the hero's way until he collected it.
        const std::vector<Note> lying = of(all, "SW_INTER:0", "lying");
        ASSERT_FALSE(lying.empty()) << r->log;
        EXPECT_EQ(lying.front().x, int(RIDE_LINE_X));
        EXPECT_EQ(lying.front().y, int(RIDE_BOMB_Y));
        // Thrown, it settles and is the hero's live remote bomb.
        const std::vector<Note> watch = of(all, "XRMT:1");
        const size_t live = first(watch, "remote bomb");
        ASSERT_NE(live, std::string::npos) << r->log;
        EXPECT_GT(live, lying.back().at);
        EXPECT_LT(first(watch, "no remote bomb"), live);
    }
    // The second press sets it off within the second before the close: the
    // bomb is gone and its blast has hurt the hero standing near it.
    const std::vector<Note> a = notes_of(set_off.log), b = notes_of(left.log);
    const size_t live = first(of(a, "XRMT:1"), "remote bomb");
    const size_t gone = first(of(a, "XRMT:1"), "no remote bomb", live);
    ASSERT_NE(gone, std::string::npos) << set_off.log;
    EXPECT_EQ(first(of(a, "XRMT:1"), "remote bomb", gone), std::string::npos) << "none thrown again";
    EXPECT_NE(first(of(a, "XF:2"), "health below 100", gone), std::string::npos) << "the blast reached the hero";
    EXPECT_EQ(first(of(a, "XF:2"), "health below 100"), first(of(a, "XF:2"), "health below 100", gone));
    // Without it the bomb lies live to the end and hurts nobody: its own
    // countdown runs for 600 turns.
    const size_t live_b = first(of(b, "XRMT:1"), "remote bomb");
    EXPECT_EQ(first(of(b, "XRMT:1"), "no remote bomb", live_b), std::string::npos);
    EXPECT_EQ(first(of(b, "XF:2"), "health below 100"), std::string::npos);
}

// The run from 70 into the vehicle and on with it, Up and Shift held; a
// turn to the left from 260 to 275 while driving. Let off and down again,
// the hero jumps once more from 410.
TEST(RideRun, TheHeroDrivesTheVehicleAndIsLetOff) {
    const KeyScript k = turned_south()
                            .key_at_pass(70, true, SCRIPT_UP)
                            .key_at_pass(70, true, KEY_SHIFT)
                            .key_at_pass(260, true, SCRIPT_LEFT)
                            .key_at_pass(275, false, SCRIPT_LEFT)
                            .key_at_pass(400, false, SCRIPT_UP)
                            .key_at_pass(410, true, KEY_ALT)
                            .key_at_pass(416, false, KEY_ALT);
    const ShotRun r = run_with_keys(k, 450, true);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    EXPECT_EQ(count_text(r.log, "Unrecognised controlalien"), 0);
    const std::vector<Note> car = of(notes_of(r.log), "XD:1");
    const std::vector<Note> parked = of(car, "XD:1", "parked"), driven = of(car, "XD:1", "driven");
    ASSERT_FALSE(parked.empty()) << r.log;
    EXPECT_EQ(parked.front().x, int(RIDE_LINE_X));
    EXPECT_EQ(parked.front().y, int(RIDE_CAR_Y));
    // Driven for its four seconds, a note a quarter second, the engine
    // sound playing at each: first ahead along its heading (+x), then
    // turned to the left and on along the new heading.
    ASSERT_EQ(driven.size(), size_t(RIDE_DRIVE_SECONDS * 4)) << r.log;
    EXPECT_EQ(of(car, "XD:1", "engine").size(), driven.size());
    EXPECT_EQ(driven[2].heading, 0);
    EXPECT_GT(driven[2].x, driven[0].x);
    EXPECT_EQ(driven[2].y, int(RIDE_CAR_Y));
    const Note& end = driven.back();
    EXPECT_GT(end.heading, 30);
    EXPECT_LT(end.heading, 90);
    EXPECT_GT(end.x, driven[2].x);
    EXPECT_GT(end.y, driven[2].y + 10);
    // Let off, the hero jumps clear and comes down again; the vehicle stays.
    const size_t off = first(car, "let off");
    ASSERT_NE(off, std::string::npos);
    const size_t up = first(car, "hero in the air", off), down = first(car, "hero on the floor", off);
    ASSERT_NE(up, std::string::npos) << r.log;
    ASSERT_NE(down, std::string::npos) << r.log;
    EXPECT_LT(up, down);
    // The let-off jump has ended on the floor, so the jump key starts a
    // new one.
    EXPECT_NE(first(car, "hero in the air", down), std::string::npos) << r.log;
    EXPECT_EQ(first(car, "driven", off), std::string::npos) << "not taken in again";
    for (const Note& n : car) {
        if (n.at > off) {
            EXPECT_EQ(n.x, end.x);
        }
    }
}

}  // namespace

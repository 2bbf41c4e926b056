// game_soft runs a level from the developer's level keys on the sample data:
// the number key 3 enters level index 0, the hero runs through the hall's
// trigger, across the passage and into the yard, turning once on the way;
// the screenshot key saves the view, then the window closes. The view is
// compared with a stored reference image: tests/e2e/data/level_walk.pgm, the
// view's palette indices as grey levels. After a change that alters the
// picture on purpose, look at the new frame and remake the reference with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='LevelRun.*'
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tests/support/screenshots.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/keyscript.h"

namespace {

const std::string REFERENCE = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/e2e/data/level_walk.pgm";
constexpr int KEY_F = 33;

constexpr int KEY_SHIFT = 42;  // the run key

// Passes of the main loop: the front end's first key at 10, the level at
// 20, running from 40, one turn to the left at 250, the screenshot at 430.
KeyScript level_walk() {
    return KeyScript()
        .tap(10, SCRIPT_ENTER)
        .tap(20, script_digit(3))
        .key_at_pass(40, true, SCRIPT_UP)
        .key_at_pass(40, true, KEY_SHIFT)
        .tap(250, SCRIPT_LEFT)
        .key_at_pass(420, false, SCRIPT_UP)
        .key_at_pass(420, false, KEY_SHIFT)
        .tap(430, KEY_F);
}

using Walk = ShotRun;

Walk walk(bool development) { return run_with_keys(level_walk(), 450, development); }

TEST(LevelRun, AWalkIntoTheNextArenaMatchesItsReferenceImage) {
    Walk first = walk(false);
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    ASSERT_FALSE(first.shot.empty()) << "no screenshot";
    Picture shot = decode_gif(first.shot);
    ASSERT_EQ(shot.width, 600);
    ASSERT_EQ(shot.height, 360);
    Walk second = walk(false);
    EXPECT_EQ(second.run.exit_code, 0) << second.run.err;
    EXPECT_TRUE(second.shot == first.shot) << "two runs saved different screenshots";

    expect_reference(shot, REFERENCE, "level_walk");
}

// The sample level scripts through the level frame: the hall's arena script
// notes its start once and ticks every second, the guard's entry script runs
// once, its main script reports every half second, and the medkit notes
// itself once when the yard is shown.
TEST(LevelRun, TheSampleScriptsRunThroughTheLevelFrame) {
    Walk w = walk(true);
    ASSERT_EQ(w.run.exit_code, 0) << w.run.err;
    const std::string& log = w.log;
    EXPECT_EQ(count_text(log, "EXPL:0 (420,300,150,0) \"arena HALL\""), 1) << log;
    EXPECT_EQ(count_text(log, "GUARD:1 (400,150,0,0) \"entry\""), 1) << log;
    EXPECT_EQ(count_text(log, "GUARD:1 (400,150,0,0) \"main\""), 1) << log;
    EXPECT_EQ(count_text(log, "MEDKIT:0 (1500,300,0,0) \"medkit\""), 1) << log;
    EXPECT_LT(log.find("\"arena HALL\""), log.find("\"tick HALL\"")) << log;
    EXPECT_LT(log.find("\"main\""), log.find("\"report\"")) << log;
    // The hall and its guard are live for about 320 frames of 34 ms, until
    // the passage's trigger prepares the yard in the hall's place: about
    // ten seconds.
    int ticks = count_text(log, "\"tick HALL\""), reports = count_text(log, "\"report\"");
    EXPECT_GE(ticks, 8) << log;
    EXPECT_LE(ticks, 12) << log;
    EXPECT_GE(reports, 2 * ticks - 1) << log;
    EXPECT_LE(reports, 2 * ticks + 2) << log;
    EXPECT_EQ(count_text(log, "\"arena variable 3\""), reports) << log;
}

// The hall's watchers through the level frame: the sentry, facing -y from
// the side of the doorway's approach, does not see the hero at the start
// and sees him once his run takes him into its cone; the reactor's timer
// notes every two seconds, the reader notes the hero's health every half
// second, the hider finds the point behind the pillar, and the leader's run
// order reaches only the follower its rank commands.
TEST(LevelRun, TheHallsWatchersReportWhatTheirTestsSee) {
    Walk w = walk(true);
    ASSERT_EQ(w.run.exit_code, 0) << w.run.err;
    const std::string& log = w.log;
    const std::string sentry = "XG:5 (790,450,0,270) ";
    const size_t blind = log.find(sentry + "\"does not see the player\""), sees = log.find(sentry + "\"sees the player\"");
    ASSERT_NE(blind, std::string::npos) << log;
    ASSERT_NE(sees, std::string::npos) << log;
    EXPECT_LT(blind, sees) << "unseen at the start, seen on the run";
    // The first call of the sentry's loop comes a quarter second after its
    // start; the hero stands still for 20 passes of 34 ms, then runs.
    EXPECT_GE(count_text(log, "\"does not see the player\""), 1) << log;
    EXPECT_GE(count_text(log, "\"sees the player\""), 4) << log;
    const int ticks = count_text(log, "\"tick HALL\""), timers = count_text(log, "\"two seconds\"");
    EXPECT_GE(timers, ticks / 2 - 1) << log;
    EXPECT_LE(timers, ticks / 2 + 1) << log;
    const int health = count_text(log, "\"health 100 or more\"") + count_text(log, "\"health below 100\"");
    EXPECT_GE(health, 2 * ticks - 2) << log;
    EXPECT_LE(health, 2 * ticks + 2) << log;
    EXPECT_NE(log.find("XG:7 (250,200,0,0) \"hides\""), std::string::npos) << log;
    // The leader of rank 2 commands the follower whose obey limit reaches 2,
    // not the one whose limit is 1: it counts one, and its run order reaches
    // that follower once (an order is not given again to the same place).
    const int counted = count_text(log, "XF:3 (100,500,0,0) \"commands one\"");
    EXPECT_GE(counted, ticks - 1) << log;
    EXPECT_LE(counted, ticks + 1) << log;
    EXPECT_EQ(count_text(log, "XG:8 (130,520,0,0) \"runs as ordered\""), 1) << log;
    EXPECT_EQ(count_text(log, "\"runs as ordered\""), 1) << log;
    if (getenv("ZEF_SHOW_LOG")) printf("%s", log.c_str());
}

// The hall's live aliens: the level entered as in the walk, the hero turns
// about to face them and stands. The screenshot comes as the doomed alien's
// explosion plays, with the walker and the flyer in view; its reference is
// tests/e2e/data/hall_aliens.pgm, remade like the walk's. The run goes on
// until the flyer has ended its flight and the faller has left the arena.
const std::string HALL_REFERENCE = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/e2e/data/hall_aliens.pgm";

KeyScript hall_watch() {
    return KeyScript()
        .tap(10, SCRIPT_ENTER)
        .tap(20, script_digit(3))
        .key_at_pass(30, true, SCRIPT_LEFT)
        .key_at_pass(64, false, SCRIPT_LEFT)
        .tap(100, KEY_F);
}

Walk watch_hall() { return run_with_keys(hall_watch(), 420, true); }

// The x, y, z and heading of every debug line of that alien with that text.
std::vector<std::array<int, 4>> lines_of(const std::string& log, const std::string& alien, const std::string& text) {
    std::vector<std::array<int, 4>> out;
    const std::string head = alien + " (", tail = ") \"" + text + "\"";
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
        std::array<int, 4> v;
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find(tail) == std::string::npos) continue;
        if (sscanf(line.c_str() + head.size(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) == 4) out.push_back(v);
    }
    return out;
}

TEST(LevelRun, TheHallsAliensWalkFlyFallAndDie) {
    Walk w = watch_hall();
    ASSERT_EQ(w.run.exit_code, 0) << w.run.err;
    const std::string& log = w.log;

    // The walker laps its patrol round (560, 440), radius 40, on the floor.
    std::vector<std::array<int, 4>> walk = lines_of(log, "XG:2", "walk");
    ASSERT_GE(walk.size(), 10u) << log;
    double turned = 0, last = 0;
    for (size_t i = 0; i < walk.size(); i++) {
        const double dx = walk[i][0] - 560, dy = walk[i][1] - 440;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 40, 3) << i;
        EXPECT_EQ(walk[i][2], 0) << i;
        const double a = std::atan2(dy, dx) * 180 / M_PI;
        if (i) turned += std::fmod(a - last + 540, 360) - 180;
        last = a;
    }
    EXPECT_GT(turned, 720) << "more than two laps the one way";

    // The flyer rises along its flight and then stays at its end.
    std::vector<std::array<int, 4>> fly = lines_of(log, "XF:1", "fly");
    ASSERT_GE(fly.size(), 10u) << log;
    for (size_t i = 1; i < fly.size(); i++) EXPECT_GE(fly[i][2], fly[i - 1][2]) << i;
    const std::array<int, 4> end = fly.back();
    EXPECT_NEAR(end[0], 440, 4);
    EXPECT_NEAR(end[1], 400, 4);
    EXPECT_NEAR(end[2], 80, 2);
    EXPECT_EQ(fly[fly.size() - 3], end) << "it has ended its path";

    // The faller drops through the floor until it leaves below the arena.
    std::vector<std::array<int, 4>> fall = lines_of(log, "XG:3", "fall");
    ASSERT_GE(fall.size(), 5u) << log;
    for (size_t i = 1; i < fall.size(); i++) EXPECT_LT(fall[i][2], fall[i - 1][2]) << i;
    EXPECT_LT(fall.back()[2], -150);
    EXPECT_GE(fall.back()[2], -200);
    EXPECT_LT(fall.size(), walk.size() * 2) << "its lines stop";

    EXPECT_EQ(lines_of(log, "XG:4", "dies").size(), 1u) << log;

    ASSERT_FALSE(w.shot.empty()) << "no screenshot";
    Picture shot = decode_gif(w.shot);
    expect_reference(shot, HALL_REFERENCE, "hall_aliens");
}

}  // namespace

// game_soft on the sample data's fourth level, the tornado hall, from the
// level keys (option letters T and L) in development mode. Its hall's script
// plays the scripted air strike's fly-by on entry, which holds the screen
// for the frames of its animation (an Esc ends it early), and the level
// then goes on with its palette faded back in. When the hero turns about
// and walks into the end box behind his start, the tornado tears the hall
// apart and carries him off, the palette whitens and the stream follows.
// The platform's captures of every pass count the fly-by's passes; the
// game's own screenshots (key F, GIF files of the view) give its palette
// indices. A frame of the tornado is compared with
// tests/e2e/data/tornado.pgm (the view's palette indices as grey levels);
// after a change that alters the picture on purpose, look at the new frame
// and remake it with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='LevelEnd.*Reference*'
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/levelend.h"

namespace {

const std::string REFERENCE = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/e2e/data/tornado.pgm";
constexpr int KEY_F = 33;
constexpr int LEVEL_DIGIT = TORNADO_LEVEL + 2;  // the level key of index TORNADO_LEVEL - 1
// The fly-by's first pass (its palette still faded out) follows the level
// key's; the captures look this far.
constexpr int FLY_BY_FIRST = 21, CAPTURED_TO = 110;
// The fly-by's third pass: its second fades the palette in over four.
constexpr int FLY_BY_ESC = FLY_BY_FIRST + 5;
// The walk: turned about from 75 to 105, ahead from 110 to 190.
constexpr int TURN_FROM = 75, TURN_TO = 105, WALK_FROM = 110, WALK_TO = 190;

struct EndRun {
    TracedRun traced;
    std::vector<Picture> shots;           // zefs_001.gif on, in order
    std::vector<std::string> captures;    // RGB of passes FLY_BY_FIRST..CAPTURED_TO, when asked
    std::string log;
};

EndRun run_keys(const KeyScript& keys, int close_after, bool captured) {
    SampleDataCopy data;
    std::string passes;
    if (captured)
        for (int p = FLY_BY_FIRST; p <= CAPTURED_TO; p++) passes += (passes.empty() ? "" : ",") + std::to_string(p);
    EndRun r;
    r.traced = run_script(data, keys, close_after, passes, {"-flagsTL"}, {{"zef_development", "1"}});
    r.shots = game_gif_shots(data);
    if (captured)
        for (int p = FLY_BY_FIRST; p <= CAPTURED_TO; p++)
            r.captures.push_back(screen_capture_pixels(data.path("zef_shot_" + std::to_string(p) + ".ppm")));
    r.log = read_host_file(data.path("debug.err"));
    return r;
}

int count_index(const Picture& p, int index) {
    int n = 0;
    for (uint8_t c : p.pixels) n += c == index;
    return n;
}

// The bomber's canopy and body, which nothing else in the hall shows.
bool shows_bomber(const Picture& p) {
    return count_index(p, -STRIKE_PARTS[1].code) > 50 && count_index(p, -STRIKE_PARTS[2].code) > 50;
}

// A capture showing the bomber: the canopy's colour of the palette.
bool capture_shows_bomber(const std::string& rgb, const Bytes& palette) {
    if (rgb.empty()) return false;
    const size_t c = size_t(-STRIKE_PARTS[1].code) * 3;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += uint8_t(rgb[i]) == palette[c] && uint8_t(rgb[i + 1]) == palette[c + 1] && uint8_t(rgb[i + 2]) == palette[c + 2];
    return n > 50;
}

// Entering the level; an Esc at that pass when given; a screenshot in the
// level after the fly-by (one taken during it would cost it frames).
KeyScript fly_by_keys(int esc_pass) {
    KeyScript k = level_keys(LEVEL_DIGIT);
    if (esc_pass) k.tap(uint32_t(esc_pass), SCRIPT_ESC);
    return k.tap(100, KEY_F);
}

TEST(LevelEnd, TheFlyByOnEntryRunsItsAnimationThenTheLevelGoesOnFadedBackIn) {
    EndRun r = run_keys(fly_by_keys(0), 120, true);
    ASSERT_EQ(r.traced.run.exit_code, 0) << r.traced.run.err;
    EXPECT_NE(r.log.find("arena HALL"), std::string::npos) << r.log;
    ASSERT_EQ(r.shots.size(), 1u);
    const Picture& after = r.shots[0];
    EXPECT_FALSE(shows_bomber(after));
    int lit = 0;
    for (uint8_t b : after.palette) lit += b != 0;
    EXPECT_GT(lit, 500) << "faded back in";

    // Its first pass faded out, the fade in over the next, then a frame of
    // its animation a pass in one stretch.
    std::vector<int> passes;
    for (size_t i = 0; i < r.captures.size(); i++)
        if (capture_shows_bomber(r.captures[i], after.palette)) passes.push_back(FLY_BY_FIRST + int(i));
    ASSERT_FALSE(passes.empty());
    EXPECT_LE(passes.front(), FLY_BY_FIRST + 6);
    const std::string& before = r.captures[size_t(passes.front() - 1 - FLY_BY_FIRST)];
    EXPECT_EQ(before.find_first_not_of('\0'), std::string::npos) << "faded out";
    EXPECT_EQ(passes.back() - passes.front() + 1, int(passes.size())) << "no level frame between";
    EXPECT_GE(int(passes.size()), STRIKE_SCRIPTED_FRAMES - 3);
    EXPECT_LE(int(passes.size()), STRIKE_SCRIPTED_FRAMES + 1);
    EXPECT_FALSE(capture_shows_bomber(r.captures.back(), after.palette)) << "the level goes on";

    // The scripted strike shows every part of its bomber, the tail fin too
    // (the player's strike may hide it).
    EndRun during = run_keys(level_keys(LEVEL_DIGIT).tap(40, KEY_F), 60, false);
    ASSERT_EQ(during.shots.size(), 1u);
    EXPECT_TRUE(shows_bomber(during.shots[0]));
    EXPECT_GT(count_index(during.shots[0], -STRIKE_PARTS[3].code), 20);
}

TEST(LevelEnd, AnEscAtTheFlyBysThirdPassEndsItAndTheLevelGoesOn) {
    EndRun r = run_keys(fly_by_keys(FLY_BY_ESC), 120, true);
    ASSERT_EQ(r.traced.run.exit_code, 0) << r.traced.run.err;
    ASSERT_FALSE(r.shots.empty());
    const Picture& after = r.shots.back();
    EXPECT_FALSE(shows_bomber(after));
    for (const Picture& p : r.shots) EXPECT_FALSE(shows_bomber(p)) << "over before the first screenshot";
    int lit = 0;
    for (uint8_t b : after.palette) lit += b != 0;
    EXPECT_GT(lit, 500) << "faded back in";
    int shown = 0;
    for (const std::string& c : r.captures) shown += capture_shows_bomber(c, after.palette);
    EXPECT_GE(shown, 1);
    EXPECT_LE(shown, 2);
    EXPECT_EQ(r.traced.mode_runs().back(), 3) << "still in the level";
}

// Entering, turning about and walking back into the end box; screenshots
// every fourth pass from `from`.
KeyScript walk_to_the_end(int from, int to) {
    KeyScript k = level_keys(LEVEL_DIGIT)
                      .key_at_pass(TURN_FROM, true, SCRIPT_LEFT)
                      .key_at_pass(TURN_TO, false, SCRIPT_LEFT)
                      .key_at_pass(WALK_FROM, true, SCRIPT_UP)
                      .key_at_pass(WALK_TO, false, SCRIPT_UP);
    for (int p = from; p <= to; p += 4) k.tap(uint32_t(p), KEY_F);
    return k;
}

TEST(LevelEnd, TheEndBoxStartsTheTornadoThatWhitensThePaletteThenTheStreamFollows) {
    EndRun r = run_keys(walk_to_the_end(WALK_TO, 420), 450, false);
    ASSERT_EQ(r.traced.run.exit_code, 0) << r.traced.run.err;
    EXPECT_NE(r.log.find("\"end of level\""), std::string::npos) << r.log;
    const std::vector<int> runs = r.traced.mode_runs();
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[1], 3);
    EXPECT_EQ(runs[2], 5) << "the stream follows";

    // The level's shots: the palette whitens without ever darkening until
    // every entry is white, and the stream's palette is its own.
    ASSERT_FALSE(r.shots.empty());
    int first_white = -1;
    std::vector<int> sums;
    for (const Picture& p : r.shots) {
        int sum = 0;
        for (uint8_t b : p.palette) sum += b;
        sums.push_back(sum);
    }
    for (size_t i = 0; i < r.shots.size() && first_white < 0; i++)
        if (sums[i] >= 255 * 768 - 768) first_white = int(i);
    ASSERT_GT(first_white, 1) << "the palette never whitened";
    int whitening = first_white;
    while (whitening > 0 && sums[size_t(whitening - 1)] < sums[size_t(whitening)]) whitening--;
    EXPECT_LT(whitening, first_white - 1) << "whitened over several shots";
    EXPECT_GT(sums[size_t(whitening)], 0);
    EXPECT_LT(sums[size_t(whitening)], sums[size_t(first_white)] / 2) << "from the level's own palette";
    EXPECT_LT(sums.back(), 255 * 768 - 768) << "the stream";
}

TEST(LevelEnd, AFrameOfTheTornadoMatchesItsReferenceImage) {
    EndRun r = run_keys(walk_to_the_end(262, 262), 280, false);
    ASSERT_EQ(r.traced.run.exit_code, 0) << r.traced.run.err;
    ASSERT_EQ(r.shots.size(), 1u);
    ASSERT_EQ(r.shots[0].width, 600);
    expect_reference(r.shots[0], REFERENCE, "tornado");
}

}  // namespace

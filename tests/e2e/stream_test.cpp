// game_soft rides the stream from the developer key S on the sample data:
// Enter leaves the title, S starts the stream after level index 0, the
// script turns the hero into the wall now and then, the screenshot key saves
// the view during the fade-in, the ride and later on, and once more in the
// closing fade; the intermission's pages and its save offer are passed with
// Esc, and the free fall before level 2 follows. The ride's view is compared
// with a stored reference image: tests/e2e/data/stream_ride.pgm, the view's
// palette indices as grey levels. After a change that alters the picture on
// purpose, look at the new frame and remake the reference with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='StreamRun.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/picture.h"
#include "tests/support/screenshots.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/hudimages.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/stream.h"

namespace {

const std::string REFERENCE = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/e2e/data/stream_ride.pgm";
constexpr int KEY_F = 33, KEY_S = 31;
constexpr int LAST_PASS = 1700;
constexpr int ESC_FROM = 1200;  // the intermission's pages; the stream is over by then

// Passes of the main loop: the title's key at 10, the stream at 20, shots
// at 24 (fade-in), 200 (the ride) and 560; into the wall at 100, 300, 420.
KeyScript stream_ride(int closing_shot) {
    KeyScript k;
    k.tap(10, SCRIPT_ENTER).tap(20, KEY_S).tap(24, KEY_F);
    k.key_at_pass(100, true, SCRIPT_LEFT).key_at_pass(130, false, SCRIPT_LEFT);
    k.tap(200, KEY_F);
    k.key_at_pass(300, true, SCRIPT_RIGHT).key_at_pass(330, false, SCRIPT_RIGHT);
    k.key_at_pass(420, true, SCRIPT_LEFT).key_at_pass(450, false, SCRIPT_LEFT);
    k.tap(560, KEY_F);
    if (closing_shot > 0) k.tap(uint32_t(closing_shot), KEY_F);
    for (int p = ESC_FROM; p < LAST_PASS - 50; p += 25) k.tap(uint32_t(p), SCRIPT_ESC);
    return k;
}

struct Ride {
    ProgramRun run;
    std::vector<Picture> shots;
    std::vector<int> modes;  // game_mode a pass
    std::vector<int> levels;
};

// cfg_lines are added to the copy's ZEF.CFG.
Ride ride(int closing_shot, const std::string& cfg_lines = "") {
    SampleDataCopy data;
    if (!cfg_lines.empty()) {
        EXPECT_TRUE(write_text_file(data.path("ZEF.CFG"), read_host_file(data.path("ZEF.CFG")) + cfg_lines));
    }
    std::string script = data.root + "/keys.txt", trace = data.root + "/trace.txt";
    EXPECT_TRUE(write_text_file(script, stream_ride(closing_shot).text));
    Ride r;
    r.run = run_program("game_soft", data, {"-flagsTL"}, LAST_PASS,
                        {{"ZEF_TEST_SCRIPT", script}, {"ZEF_TEST_TRACE", trace}});
    for (int n = 1; n < 10; n++) {
        char name[16];
        snprintf(name, sizeof name, "zefs_%03d.gif", n);
        Bytes gif;
        if (!read_file(data.path(name), &gif)) break;
        r.shots.push_back(decode_gif(gif));
    }
    std::istringstream lines(read_host_file(trace));
    int mode, menu, level, quit;
    while (lines >> mode >> menu >> level >> quit) {
        r.modes.push_back(mode);
        r.levels.push_back(level);
    }
    return r;
}

int first_pass(const Ride& r, int mode, int from = 0) {
    for (size_t i = size_t(from); i < r.modes.size(); i++)
        if (r.modes[i] == mode) return int(i);
    return -1;
}

// The health figure on the dial, read from the view with the sample
// digits; -1 when it is not there.
int read_health(const Picture& p) {
    const std::vector<uint8_t> digits = hud_digit_pixels(SAMPLE_DIGIT_INK);
    const int glyphs = 10 * SAMPLE_DIGIT_WIDTH;
    const int centre = 584 - SAMPLE_DIAL_SIZE + SAMPLE_DIAL_SIZE / 2;
    const int top = 350 - SAMPLE_DIAL_SIZE + (SAMPLE_DIAL_SIZE - SAMPLE_DIGIT_HEIGHT) / 2;
    auto is = [&](int x0, int d) {
        for (int y = 0; y < SAMPLE_DIGIT_HEIGHT; y++)
            for (int x = 0; x < SAMPLE_DIGIT_WIDTH; x++) {
                bool ink = digits[size_t(y * glyphs + d * SAMPLE_DIGIT_WIDTH + x)] != 0;
                bool shown = p.pixels[size_t((top + y) * p.width + x0 + x)] == SAMPLE_DIGIT_INK;
                if (ink != shown) return false;
            }
        return true;
    };
    // The widest first: the middle digit of three stands where one would.
    for (int places = 3; places >= 1; places--) {
        int value = 0;
        bool all = true;
        for (int i = 0; i < places && all; i++) {
            const int x0 = centre - 4 * places + SAMPLE_DIGIT_WIDTH * i;
            int found = -1;
            for (int d = 0; d < 10 && found < 0; d++)
                if (is(x0, d)) found = d;
            all = found >= 0;
            value = 10 * value + found;
        }
        if (all) return value;
    }
    return -1;
}

// Mean of the palette's entries 64..255 (the stream's own colours).
double mean_own_colours(const Bytes& palette) {
    double sum = 0;
    for (size_t i = 64 * 3; i < 768; i++) sum += palette[i];
    return sum / (192 * 3);
}

TEST(StreamRun, TheRideFromTheDeveloperKeyToTheIntermissionAndTheFall) {
    // A first run finds the pass the stream ends on; the second takes a shot
    // in its closing fade (everything before that shot runs alike).
    Ride first = ride(0);
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    const int start = first_pass(first, 5);
    ASSERT_GT(start, 0) << "the stream never started";
    const int end = first_pass(first, 6, start);
    ASSERT_GT(end, start + 100) << "the stream never ended";
    ASSERT_LT(end, ESC_FROM) << "the stream ran into the intermission's keys";

    Ride r = ride(end - 12);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    ASSERT_EQ(r.shots.size(), 4u);
    for (const Picture& p : r.shots) {
        ASSERT_EQ(p.width, 600);
        ASSERT_EQ(p.height, 360);
        ASSERT_EQ(p.palette.size(), 768u);
    }
    const Bytes stream_palette = sample_stream_palette();
    const Bytes own(stream_palette.begin() + 192, stream_palette.end());
    const double ride_mean = mean_own_colours(stream_palette);

    // The fade-in comes from white; the ride shows the stream palette.
    EXPECT_GT(mean_own_colours(r.shots[0].palette), ride_mean + 30);
    EXPECT_TRUE(Bytes(r.shots[1].palette.begin() + 192, r.shots[1].palette.end()) == own);
    EXPECT_TRUE(Bytes(r.shots[2].palette.begin() + 192, r.shots[2].palette.end()) == own);
    // The closing fade goes to white.
    EXPECT_GT(mean_own_colours(r.shots[3].palette), ride_mean + 10);

    // Wall hits cost health.
    const int early = read_health(r.shots[1]), later = read_health(r.shots[2]);
    EXPECT_GT(early, 0);
    EXPECT_GT(later, 0);
    EXPECT_LT(later, early) << "no wall hit between the shots";

    // The tube fills the view with its walls over the background, the
    // lights in it.
    int distinct[256] = {};
    for (uint8_t px : r.shots[1].pixels) distinct[px] = 1;
    int colours = 0;
    for (int c : distinct) colours += c;
    EXPECT_GT(colours, 20);

    // Then the intermission, and after its offer the fall before level 2.
    const int intermission = first_pass(r, 6, first_pass(r, 5));
    ASSERT_GT(intermission, 0);
    const int fall = first_pass(r, 2, intermission);
    ASSERT_GT(fall, intermission) << "no fall after the intermission";
    EXPECT_EQ(r.levels[size_t(fall)], 1);

    expect_reference(r.shots[1], REFERENCE, "stream_ride");
}

// A skill outside 0..2 rides the narrowest tube, and its wall hits cost
// nothing: the turns into the wall leave the health as it was.
TEST(StreamRun, AtASkillOutsideTheTableTheWallsCostNoHealth) {
    Ride r = ride(0, "Skill = 7\n");
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    ASSERT_EQ(r.shots.size(), 3u);
    const int start = first_pass(r, 5);
    ASSERT_GT(start, 0) << "the stream never started";
    EXPECT_GT(first_pass(r, 6, start), 560) << "the stream ended before the last wall hit's shot";
    const int early = read_health(r.shots[1]), later = read_health(r.shots[2]);
    EXPECT_GT(early, 0);
    EXPECT_EQ(later, early);
}

}  // namespace

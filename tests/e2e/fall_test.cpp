// game_soft runs the late free fall from the developer key F on the sample
// data: the opening, the white flash, the tunnel with the hero steered left
// and then right while Bones falls past, the fade to black and the level
// after it. The screenshot key (F again) saves the view at chosen passes;
// the tunnel frame is compared with a stored reference image,
// tests/e2e/data/fall_tunnel.pgm (the view's palette indices as grey
// levels). After a change that alters the picture on purpose, look at the
// new frame and remake the reference with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_e2e --gtest_filter='FallRun.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/programs.h"
#include "tests/support/screenshots.h"
#include "tools/zefdata/bni.h"
#include "tools/zefdata/fall.h"
#include "tools/zefdata/keyscript.h"

namespace {

const std::string REFERENCE = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/e2e/data/fall_tunnel.pgm";
constexpr int KEY_F = 33;
// Passes: the front end's first key at 10, the fall at 20; the opening is
// about 150 passes and the fall proper about 970.
enum Shot { OPENING, FLASH, LEFT, RIGHT, FADE, LEVEL };
constexpr int SHOTS[] = {95, 175, 330, 460, 1105, 1350};

// The script's lines are delivered in file order, so they are written in
// the order of their passes.
KeyScript fall_keys() {
    KeyScript k;
    k.tap(10, SCRIPT_ENTER).tap(20, KEY_F).tap(SHOTS[OPENING], KEY_F).tap(SHOTS[FLASH], KEY_F);
    k.key_at_pass(230, true, SCRIPT_LEFT).key_at_pass(SHOTS[LEFT], false, SCRIPT_LEFT).tap(SHOTS[LEFT], KEY_F);
    k.key_at_pass(SHOTS[LEFT] + 2, true, SCRIPT_RIGHT).key_at_pass(SHOTS[RIGHT], false, SCRIPT_RIGHT);
    for (int s = RIGHT; s <= LEVEL; s++) k.tap(uint32_t(SHOTS[s]), KEY_F);
    return k;
}

struct FallRunResult {
    ProgramRun run;
    std::vector<Bytes> shots;
    std::string trace;
};

FallRunResult run_fall() {
    SampleDataCopy data;
    std::string script = data.root + "/keys.txt", trace = data.root + "/trace.txt";
    EXPECT_TRUE(write_text_file(script, fall_keys().text));
    FallRunResult r;
    r.run = run_program("game_soft", data, {"-flagsTL"}, 1400, {{"ZEF_TEST_SCRIPT", script}, {"ZEF_TEST_TRACE", trace}});
    for (int i = 1; i <= int(std::size(SHOTS)); i++) {
        char name[32];
        snprintf(name, sizeof name, "zefs_%03d.gif", i);
        Bytes b;
        read_file(data.path(name), &b);
        r.shots.push_back(b);
    }
    r.trace = read_host_file(trace);
    return r;
}

int brightness(const Bytes& palette) {
    int sum = 0;
    for (uint8_t c : palette) sum += c;
    return sum / 768;
}

// Pixels of the colours first .. first + count - 1 and the mean x of them.
struct Colours {
    int count = 0;
    double mean_x = 0;
};
Colours colours(const Picture& p, int first, int count) {
    Colours c;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            int v = p.pixels[size_t(y) * p.width + x];
            if (v < first || v >= first + count) continue;
            c.count++;
            c.mean_x += x;
        }
    if (c.count) c.mean_x /= c.count;
    return c;
}

TEST(FallRun, TheLateFallRunsFromTheOpeningIntoTheLevel) {
    FallRunResult first = run_fall();
    ASSERT_EQ(first.run.exit_code, 0) << first.run.err;
    std::vector<Picture> shot;
    for (const Bytes& b : first.shots) {
        ASSERT_FALSE(b.empty()) << "a screenshot is missing";
        shot.push_back(decode_gif(b));
        ASSERT_EQ(shot.back().width, 600);
        ASSERT_EQ(shot.back().height, 360);
    }
    // The opening shows SPACE in its own palette, the moon and the earth.
    EXPECT_TRUE(shot[OPENING].palette == sample_space_palette());
    EXPECT_GT(colours(shot[OPENING], 224, 16).count, 1000) << "no moon";
    EXPECT_GT(colours(shot[OPENING], 64, 64).count, 1000) << "no earth";
    // The flash, then the fall's palette; the fade to black at the end.
    const int fall_light = brightness(sample_fall_palette(5));
    EXPECT_GT(brightness(shot[FLASH].palette), 200);
    EXPECT_GT(brightness(shot[RIGHT].palette), fall_light * 8 / 10);
    EXPECT_LT(brightness(shot[FADE].palette), fall_light * 6 / 10);
    // The hero (steel blue, 176..191) left of the centre, then right of it;
    // Bones (192..207) has fallen past him into view.
    Colours left = colours(shot[LEFT], 176, 16), right = colours(shot[RIGHT], 176, 16);
    ASSERT_GT(left.count, 500);
    ASSERT_GT(right.count, 500);
    EXPECT_LT(left.mean_x, 280);
    EXPECT_GT(right.mean_x, 320);
    EXPECT_GT(colours(shot[LEFT], 192, 16).count + colours(shot[RIGHT], 192, 16).count, 100) << "no Bones";
    // Level index 4 in the fall, then in the level.
    std::istringstream in(first.trace);
    int mode, menu, index, quit;
    bool fell = false, level_after = false;
    while (in >> mode >> menu >> index >> quit) {
        fell |= mode == 2 && index == 4;
        level_after |= fell && mode == 3 && index == 4;
    }
    EXPECT_TRUE(fell);
    EXPECT_TRUE(level_after);
    EXPECT_FALSE(shot[LEVEL].palette == shot[RIGHT].palette);

    FallRunResult second = run_fall();
    EXPECT_TRUE(second.shots == first.shots) << "two runs saved different screenshots";

    const Picture& tunnel = shot[RIGHT];
    expect_reference(tunnel, REFERENCE, "fall_tunnel");
}

}  // namespace

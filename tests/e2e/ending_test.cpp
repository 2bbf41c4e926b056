// game_soft at the end of the sample game, from the level keys (option
// letters T and L), with the game's own screenshots (key F) read back with
// the GIF reader: the last level's hall starts the finale, whose ending
// animation shows its frames as written with the white flash and its hold,
// then the end movie, then the front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/picture.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"
#include "tools/zefdata/pictures.h"

namespace {

constexpr int KEY_F = 33;
constexpr int LEVEL_KEY_PASS = 20;  // after the front end's Enter at 10

struct EndRun {
    TracedRun traced;
    std::vector<Picture> shots;  // zefs_001.gif on, in order
    std::string log;
};

EndRun run_keys(const KeyScript& keys, int close_after) {
    SampleDataCopy data;
    EndRun r;
    r.traced = run_script(data, keys, close_after, "", {"-flagsTL"}, {{"zef_development", "1"}});
    r.shots = game_gif_shots(data);
    r.log = read_host_file(data.path("debug.err"));
    return r;
}

// The frame of the ending a shot shows (its pixels as the sample wrote
// them), -1 none.
int ending_frame(const Picture& p, const std::vector<Bytes>& frames) {
    for (size_t k = 0; k < frames.size(); k++)
        if (p.pixels == frames[k]) return int(k);
    return -1;
}

TEST(Ending, TheLastLevelsFinaleShowsItsFramesWhitensThenPlaysTheMovieAndOpensTheFrontEnd) {
    KeyScript keys = KeyScript().tap(10, SCRIPT_ENTER).tap(LEVEL_KEY_PASS, script_digit(8));
    for (int pass = LEVEL_KEY_PASS + 10; pass <= 330; pass += 4) keys.tap(uint32_t(pass), KEY_F);
    keys.tap(600, KEY_F);  // in the front end: no screenshot
    EndRun r = run_keys(keys, 700);
    ASSERT_EQ(r.traced.run.exit_code, 0) << r.traced.run.err;
    const std::vector<int> runs = r.traced.mode_runs();
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(runs[runs.size() - 3], 3);
    EXPECT_EQ(runs[runs.size() - 2], 8);
    EXPECT_EQ(runs.back(), 0) << "the front end follows";
    EXPECT_EQ(r.log.find("Cannot open movie file"), std::string::npos) << "the movie is there";

    const std::vector<Bytes> frames = sample_animation(1, SAMPLE_FINALE_FRAMES);
    const Bytes base = sample_picture_palette(1);
    int last = -1, held = 0;
    ASSERT_GE(r.shots.size(), 40u);
    for (size_t i = 0; i < r.shots.size(); i++) {
        const Picture& p = r.shots[i];
        const int f = ending_frame(p, frames);
        ASSERT_GE(f, 0) << "shot " << i << " is no frame of the ending";
        EXPECT_GE(f, last) << "shot " << i;
        last = f;
        // The palette of frame f as stepped: whitened by k from 210 to 260;
        // while the hold at 233 lasts, frame 232 stays up in white.
        int k = 0;
        if (f >= 210 && f < 233) k = int(255.0f * (float(f - 210) * 0.043478261f));
        if (f >= 233 && f <= 260) k = int(255.0f * (float(260 - f) * 0.035714287f));
        const bool holding = f == 232 && p.palette[300] == 255 && base[300] < 200;
        if (holding) {
            held++;
            for (int b = 0; b < 768; b++) ASSERT_EQ(p.palette[size_t(b)], 255) << "shot " << i;
            continue;
        }
        for (int b = 64 * 3; b < 768; b++) {
            const int want = std::min(255, int(base[size_t(b)]) + k);
            ASSERT_NEAR(p.palette[size_t(b)], want, 1) << "shot " << i << " frame " << f << " byte " << b;
        }
    }
    EXPECT_GE(held, 3) << "the white hold lasts several passes";
    EXPECT_GE(last, 260);
}

TEST(Ending, AQuitDuringTheEndingLeavesNoBlockOfItUnfreed) {
    KeyScript keys = KeyScript().tap(10, SCRIPT_ENTER).tap(LEVEL_KEY_PASS, script_digit(8));
    EndRun r = run_keys(keys, LEVEL_KEY_PASS + 60);
    ASSERT_EQ(r.traced.run.exit_code, 0) << r.traced.run.err;
    ASSERT_EQ(r.traced.mode_runs().back(), 8) << "closed during the ending";
    EXPECT_EQ(r.traced.run.err.find("Unfreed memory"), std::string::npos) << r.traced.run.err;
}

}  // namespace

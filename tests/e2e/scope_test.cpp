// The scope and the HUD through the whole program: game_soft enters the
// sample level from the level keys, the hero raises the scope, zooms in as
// far as it goes, fires the plain shot and lowers the scope again. The
// game's screenshots (the whole 640 x 480 screen while the scope is up, the
// view otherwise) show the dial with the health, the zoom figure and bar,
// the weapon panel and the rifle's icon, the shot's flight in an inset
// window, and the view again once the scope is down. The mix of the sound
// heard carries the scope's breathing from its entry on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/hudshot.h"
#include "tests/support/programs.h"
#include "tools/zefdata/keyscript.h"

namespace {

constexpr int KEY_F = 33, KEY_SPACE = 57, KEY_A = 30, KEY_CTRL = 29, KEY_3 = 4;

// Passes: the scope at 40, a screenshot at 56 (zoom 1.0), zoom in from 60
// to 100 (to the limit without a target, 0.25), a screenshot at 110, the
// shot at 120, a screenshot at 140, the scope down at 160, a screenshot at
// 190. Lines are written in the order of their passes.
KeyScript scope_run() {
    return KeyScript()
        .tap(10, SCRIPT_ENTER)
        .tap(20, KEY_3)
        .tap(40, KEY_SPACE)
        .tap(56, KEY_F)
        .key_at_pass(60, true, KEY_A)
        .key_at_pass(100, false, KEY_A)
        .tap(110, KEY_F)
        .key_at_pass(120, true, KEY_CTRL)
        .key_at_pass(126, false, KEY_CTRL)
        .tap(140, KEY_F)
        .tap(160, KEY_SPACE)
        .tap(190, KEY_F);
}

using Shot = HudShot;

std::vector<Shot> run_scope() {
    SampleDataCopy data;
    std::string script = data.root + "/keys.txt";
    EXPECT_TRUE(write_text_file(script, scope_run().text));
    ProgramRun run = run_program("game_soft", data, {"-flagsTL"}, 200, {{"ZEF_TEST_SCRIPT", script}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return game_screenshots(data);
}

TEST(ScopeRun, TheHudShowsTheZoomTheWeaponsAndTheShot) {
    std::vector<Shot> s = run_scope();
    ASSERT_EQ(s.size(), 4u);
    const Shot &wide = s[0], &zoomed = s[1], &shot = s[2], &down = s[3];
    // The scope's screenshots are the whole screen, the last the view.
    EXPECT_EQ(wide.p.width, 640);
    EXPECT_EQ(zoomed.p.width, 640);
    EXPECT_EQ(shot.p.width, 640);
    EXPECT_EQ(down.p.width, 600);
    EXPECT_EQ(down.p.height, 360);
    // The health in the dial's centre, in every one.
    for (const Shot& one : s) EXPECT_TRUE(one.shows_health(100));
    // The zoom figure: 0 at the widest, 59 at the limit, where the bar's
    // bottom 59 rows stand (top row 176 + 100 - 59).
    EXPECT_TRUE(wide.shows_digit(0, 560, 155)) << "zoom 1.0 shows 0";
    EXPECT_TRUE(zoomed.shows_digit(5, 556, 155) && zoomed.shows_digit(9, 564, 155)) << "the limit shows 59";
    EXPECT_EQ(zoomed.differ(wide, 552, 176, 552 + SAMPLE_ZOOM_BAR_WIDTH, 217), 0) << "above the bar";
    EXPECT_EQ(zoomed.differ(wide, 552, 217, 552 + SAMPLE_ZOOM_BAR_WIDTH, 276), SAMPLE_ZOOM_BAR_WIDTH * 59) << "the bar";
    // The weapon panel and the rifle's icon while the scope is up.
    for (const Shot* one : {&wide, &zoomed, &shot}) {
        EXPECT_NE(one->at(112, 304), down.at(112, 304)) << "the panel";
        EXPECT_NE(one->at(0, 256), 0) << "the rifle's icon";
    }
    // The shot's flight shows in the first inset window; it flies out
    // through the doorway and leaves the rest of the view as it was.
    const int inset = shot.differ(zoomed, 72, 10, 212, 80);
    EXPECT_GT(inset, 140 * 70 / 2);
    EXPECT_EQ(shot.differ(zoomed, 0, 0, 600, 360), inset);
}

// The mix's strength at hz over a window of frames from at, as a share of
// the window's power (a lone tone at hz gives about 0.5).
double tone_share(const std::vector<double>& mono, size_t at, size_t frames, double hz) {
    const double k = 2 * std::cos(2 * M_PI * hz / 22050.0);
    double a = 0, b = 0, power = 1;
    for (size_t i = at; i < at + frames; i++) {
        const double v = mono[i] + k * a - b;
        b = a;
        a = v;
        power += mono[i] * mono[i];
    }
    return (a * a + b * b - k * a * b) / power / double(frames);
}

// The loudest share of the breathing's tone (420 Hz) in the mix of a run
// that raises the scope or not, in 40 ms windows where it stands out from
// the music's nearest tones (392 and 440 Hz).
double breathing(bool scope) {
    SampleDataCopy data;
    std::string script = data.root + "/keys.txt", mix = data.root + "/mix.wav";
    KeyScript keys = KeyScript().tap(10, SCRIPT_ENTER).tap(20, KEY_3);
    if (scope) keys.tap(40, KEY_SPACE);
    EXPECT_TRUE(write_text_file(script, keys.text));
    ProgramRun run = run_program("game_soft", data, {"-flagsTL"}, 80, {{"ZEF_TEST_SCRIPT", script}, {"ZEF_TEST_SOUND_RECORD", mix}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string wav = read_host_file(mix);
    const size_t data_at = wav.find("data");
    if (data_at == std::string::npos) return -1;
    std::vector<double> mono;
    auto sample = [&](size_t at) { return double(int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8)); };
    for (size_t i = data_at + 8; i + 4 <= wav.size(); i += 4) mono.push_back((sample(i) + sample(i + 2)) / 2);
    const size_t window = 882, step = 441;  // 40 ms, every 20 ms
    double best = 0;
    for (size_t at = 0; at + window <= mono.size(); at += step) {
        const double share = tone_share(mono, at, window, 420);
        if (share > best && share > 2 * tone_share(mono, at, window, 392) && share > 2 * tone_share(mono, at, window, 440))
            best = share;
    }
    return best;
}

// The sample sounds are tones of their own, the breathing 420 Hz: the
// scope's entry starts it, and nothing else of the level plays it.
TEST(ScopeRun, TheScopeBreathesAsItComesUp) {
    const double with = breathing(true), without = breathing(false);
    EXPECT_GT(with, 0.2);
    EXPECT_LT(without, 0.05);
}

}  // namespace

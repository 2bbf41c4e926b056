// game_d3d_basic with sound on, on the sample data: a new game through the
// free fall into the level, and the stream ride from the developer key S.
// Beside each screenshot the device stand-in writes what is heard then
// (zef_sound_<pass>.txt): the mix since the last shot and its sound buffers.
// The program's own layer makes every sample's buffer at load, static with
// frequency, pan and volume control (0xE2), and a duplicate only for a
// sample played again while it sounds, given back once it ends.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/scriptrun.h"
#include "tools/zefdata/keyscript.h"

namespace {

struct SoundCensus {
    bool read = false;
    long frames = 0, peak = 0;
    int own = 0, own_other_caps = 0, duplicates = 0, duplicates_playing = 0;
};

SoundCensus read_census(const SampleDataCopy& data, int pass) {
    std::istringstream in(read_host_file(data.path("zef_sound_" + std::to_string(pass) + ".txt")));
    SoundCensus c;
    std::string word;
    if (!(in >> word >> c.frames >> c.peak) || word != "mix") return c;
    c.read = true;
    int slot, playing;
    std::string kind, caps;
    while (in >> slot >> kind >> caps >> playing) {
        if (kind == "own") {
            c.own++;
            c.own_other_caps += caps != "E2";
        } else {
            c.duplicates++;
            c.duplicates_playing += playing;
        }
    }
    return c;
}

TracedRun run_basic(const SampleDataCopy& data, const KeyScript& keys, int close_after, const std::string& shots,
                    const std::vector<std::string>& args = {}) {
    std::string script = data.root + "/keys.txt", trace = data.root + "/trace.txt";
    EXPECT_TRUE(write_text_file(script, keys.text));
    TracedRun r;
    r.run = run_program("game_d3d_basic", data, args, close_after,
                        {{"ZEF_TEST_SCRIPT", script}, {"ZEF_TEST_TRACE", trace}, {"ZEF_TEST_SHOTS", shots}});
    std::istringstream in(read_host_file(trace));
    TracePass p;
    while (in >> p.mode >> p.menu >> p.level >> p.quit) r.trace.push_back(p);
    return r;
}

void expect_heard(const SampleDataCopy& data, int pass) {
    SCOPED_TRACE(pass);
    SoundCensus c = read_census(data, pass);
    ASSERT_TRUE(c.read);
    EXPECT_GT(c.frames, 0);
    EXPECT_GT(c.peak, 0) << "the mix is not silent";
    EXPECT_GT(c.own, 0) << "the loaded samples' buffers";
    EXPECT_EQ(c.own_other_caps, 0);
    EXPECT_EQ(c.duplicates, c.duplicates_playing) << "an ended duplicate is given back";
}

constexpr int FALL_PASS = 150, LEVEL_PASS = 1300, RIDE_PASS = 200;
constexpr int KEY_S = 31;

TEST(BasicSound, ANewGameFallsIntoTheLevelWithSound) {
    KeyScript keys;
    keys.tap(10, SCRIPT_ENTER).tap(20, SCRIPT_ENTER).tap(40, SCRIPT_ESC).tap(44, SCRIPT_ESC);
    keys.key_at_pass(300, true, SCRIPT_LEFT).key_at_pass(340, false, SCRIPT_LEFT);
    SampleDataCopy data;
    TracedRun r = run_basic(data, keys, 1400, std::to_string(FALL_PASS) + "," + std::to_string(LEVEL_PASS));
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    ASSERT_GT(r.trace.size(), size_t(LEVEL_PASS));
    EXPECT_EQ(r.trace[FALL_PASS].mode, 2);
    EXPECT_EQ(r.trace[LEVEL_PASS].mode, 3);
    expect_heard(data, FALL_PASS);
    expect_heard(data, LEVEL_PASS);
}

TEST(BasicSound, TheStreamRideIsHeard) {
    KeyScript keys;
    keys.tap(10, SCRIPT_ENTER).tap(20, KEY_S);
    keys.key_at_pass(100, true, SCRIPT_LEFT).key_at_pass(130, false, SCRIPT_LEFT);
    SampleDataCopy data;
    TracedRun r = run_basic(data, keys, 400, std::to_string(RIDE_PASS), {"-flagsTL"});
    ASSERT_EQ(r.run.exit_code, 0) << r.run.err;
    ASSERT_GT(r.trace.size(), size_t(RIDE_PASS));
    EXPECT_EQ(r.trace[RIDE_PASS].mode, 5);
    expect_heard(data, RIDE_PASS);
}

}  // namespace

// The sound manager with positional sound on: which voices go to 3D
// buffers and where, the hero as the listener, what is sent each frame, and
// what the mixer makes of it.
#include <gtest/gtest.h>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/control.h"
#include "main/app/sound.h"
#include "main/level/camera.h"
#include "main/level/damp.h"
#include "platform/dsound.h"
#include "platform/testing.h"
#include "sound3d/w95sound3d.h"
#include "tests/main/app/applog.h"
#include "tools/zefdata/wav.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The fixture of the manager tests. SetUp pins the clock, the settings, the hero and the camera,
// then starts the manager in 3D mode; a test loads tones, starts voices and calls frame() to send
// positions, then reads either the state of the buffers or, through listen(), the mixed output.
// TearDown shuts the manager down and demands that no buffer remains.
struct Manager3d : ::testing::Test {
    AppLogDir logdir{"sound3d"};
    std::deque<Bytes> images;  // must outlive their samples
    // A deque leaves its elements where they are on push_back, so the pointers load() hands to
    // SOUND_Load stay valid when more samples follow; the characters of a short string in a vector
    // could move.
    std::deque<std::string> names;
    // Stays all zero, so the listener position and direction seen in a test cannot have come from
    // it.
    SoundListener camera_axes{};

    void SetUp() override {
        testing_set_clock(5000);
        testing_sound_fail_none();
        config.SoundFX = 100;
        config.SoundMusic = 100;
        config.S3DOn = 1;
        config.S3DDoppler = 0;
        config.S3DFallOff = 0;
        game_timer.factor = 1.0f;
        // The camera outlives a single test: it is allocated once, and its zoom is set anew each
        // time because one test changes it.
        if (!camera) alloc_camera();
        camera->zoom = 2.4f;
        Damp* hero = hero_record();
        hero->position = {0.0f, 0.0f, 0.0f};
        hero->heading = 90.0f;  // looking along +y: +x is to the right
        ASSERT_EQ(SOUND_Init(1), 1);
        ASSERT_EQ(sound3d.mode, 1);
    }
    void TearDown() override {
        SOUND_Shutdown();
        config.S3DOn = 0;
        EXPECT_EQ(testing_sound_buffer_count(), 0);
    }
    // A looping sample: a tone of hz (0: a constant level of peak).
    SoundSample* load(const char* name, double hz, double peak = 0.5, uint32_t flags = SAMPLE_LOOPS) {
        WavSpec spec;
        images.push_back(write_tone_wav(spec, hz, peak, 500));
        names.emplace_back(name);
        return SOUND_Load(names.back().c_str(), images.back().data(), uint32_t(images.back().size()), 32767,
                          flags);
    }
    // SND_FIXED takes its point from the fourth argument, so the two for a followed source and its
    // frame are null.
    SoundVoice* play_at(SoundSample* s, const float* at) {
        return SOUND_Play(nullptr, s, SND_POSITIONAL | SND_FIXED, at, nullptr, nullptr, 32767, 1.0f, 0);
    }
    void frame() { SOUND_Update(&camera_axes); }
    // The output of the next ms after what was read so far.
    std::vector<int16_t> listen(uint32_t ms) {
        // Interleaved stereo, up to one second per read. Old output is drained first so that the
        // result holds only what is mixed after the clock moves; more than 1000 ms would be cut to
        // the first second.
        std::vector<int16_t> skip(2 * DS_MIX_RATE);
        while (testing_sound_read(skip.data(), DS_MIX_RATE) > 0) {
        }
        testing_advance_clock(ms);
        std::vector<int16_t> out(2 * DS_MIX_RATE);
        size_t n = testing_sound_read(out.data(), DS_MIX_RATE);
        out.resize(2 * n);
        return out;
    }
    // Averages the absolute samples of one channel, 0 for left and 1 for right. An empty s would
    // give 0 / 0, which is no number.
    static double mean_level(const std::vector<int16_t>& s, int channel) {
        double sum = 0;
        for (size_t i = channel; i < s.size(); i += 2) sum += std::fabs(double(s[i]));
        return sum / double(s.size() / 2);
    }
    // Counts the sign changes of the left channel, two per cycle: 441 Hz over 200 ms is 88.2
    // cycles, about 176 changes. The ratio of two such counts is the ratio of the pitches.
    static int crossings(const std::vector<int16_t>& s) {
        int n = 0;
        for (size_t i = 2; i < s.size(); i += 2) n += (s[i - 2] < 0) != (s[i] < 0);
        return n;
    }
};

TEST_F(Manager3d, FlatSoundsStayOn2DBuffersAndPositionalOnesStartAtTheirSource) {
    SoundSample* s = load("A", 441);
    SoundVoice* click = SOUND_PlayFlat(s);
    ASSERT_TRUE(click);
    EXPECT_FALSE(click->chain->flags & CHAIN_3D);
    TestingSoundBuffer t;
    ASSERT_TRUE(testing_sound_buffer(click->chain->dsb, &t));
    EXPECT_FALSE(t.is_3d);
    EXPECT_TRUE(t.playing);

    const float fixed[3] = {30.0f, 40.0f, 5.0f};
    const float followed[3] = {-8.0f, 2.0f, 1.0f};
    // Unturned axes, so the attached case is a plain sum: (1, 2, 3) + (-8, 2, 1) = (-7, 4, 4).
    const float frame_m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const float offset[3] = {1.0f, 2.0f, 3.0f};
    struct {
        const char* what;
        uint32_t mode;
        const float *fixed, *origin, *frame;
        float x, y, z;
    } cases[] = {
        {"a fixed point", SND_FIXED, fixed, nullptr, nullptr, 30, 40, 5},
        {"a followed point", SND_POINT, nullptr, followed, nullptr, -8, 2, 1},
        {"a point in a frame", SND_ATTACHED, offset, followed, frame_m, -7, 4, 4},
        {"no source: the origin", 0, nullptr, nullptr, nullptr, 0, 0, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        SoundVoice* v = SOUND_Play(nullptr, s, SND_POSITIONAL | c.mode, c.fixed, c.origin, c.frame, 20000, 1.0f, 0);
        ASSERT_TRUE(v);
        EXPECT_TRUE(v->chain->flags & CHAIN_3D);
        EXPECT_EQ(v->current_volume, 20000) << "no fade-in: the distance does it";
        ASSERT_TRUE(testing_sound_buffer(v->chain->dsb3dsec, &t));
        // The pending values are compared because no frame has run since the play, so nothing has
        // been committed yet.
        EXPECT_FLOAT_EQ(t.pending_position[0], c.x);
        EXPECT_FLOAT_EQ(t.pending_position[1], c.y);
        EXPECT_FLOAT_EQ(t.pending_position[2], c.z);
        EXPECT_EQ(t.volume, w95_volume_to_db(20000));
    }
}

TEST_F(Manager3d, FramesSendPositionsButNeverVolumeOrPan) {
    SoundSample* s = load("A", 441);
    float at[3] = {0.0f, 100.0f, 0.0f};
    // The voice follows the array itself, so at must live as long as the voice plays; changing
    // at[1] is enough to move the source.
    SoundVoice* v = SOUND_Play(nullptr, s, SND_POSITIONAL | SND_POINT, nullptr, at, nullptr, 32767, 1.0f, 0);
    ASSERT_TRUE(v);
    // Reset after the play, so that only what the frames send is counted.
    testing_sound_reset_counts();
    for (int i = 0; i < 5; i++) {
        at[1] -= 5.0f;
        frame();
    }
    EXPECT_EQ(testing_sound_level_log(), "");
    TestingSoundCounts n = testing_sound_counts();
    EXPECT_GE(n.buffer_3d_sets, 5);
    EXPECT_EQ(n.commits, 5);
    // The listener goes first in a frame and commits what the voices sent
    // in the frame before.
    TestingSoundBuffer t;
    // Five steps of 5 take the source from 100 to 75. The fifth frame commits what the fourth
    // sent, 80, and leaves 75 pending.
    ASSERT_TRUE(testing_sound_buffer(v->chain->dsb3dsec, &t));
    EXPECT_FLOAT_EQ(t.position[1], 80.0f);
    EXPECT_FLOAT_EQ(t.pending_position[1], 75.0f);
}

TEST_F(Manager3d, TheHeroIsTheListenerAndTheScopesZoomScalesTheFallOff) {
    Damp* hero = hero_record();
    hero->position = {10.0f, 20.0f, 30.0f};
    hero->heading = 180.0f;
    config.S3DFallOff = 3;
    // The setting was changed after the manager started, so the factors have to be worked out
    // again.
    w95_set_listener_factors();
    camera->zoom = 2.0f;
    frame();
    TestingSoundListener l = testing_sound_listener();
    EXPECT_FLOAT_EQ(l.position[0], 10.0f);
    EXPECT_FLOAT_EQ(l.position[2], 30.0f);
    // A heading of 180 degrees looks along -x. The sine and cosine are rounded, hence the
    // tolerance.
    EXPECT_NEAR(l.front[0], -1.0f, 1e-6);
    EXPECT_NEAR(l.front[1], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(l.rolloff_factor, 3.0f) << "range mode: no scale";
    // The zoom was already 2 in range mode without effect; in view mode it multiplies the factor,
    // 3 * 2 = 6.
    SOUND_SetViewMode();
    frame();
    EXPECT_FLOAT_EQ(testing_sound_listener().rolloff_factor, 6.0f);
    SOUND_SetRangeMode();
    frame();
    EXPECT_FLOAT_EQ(testing_sound_listener().rolloff_factor, 3.0f);
}

TEST_F(Manager3d, ATwoDManagerWhenTheSettingIsOff) {
    // SetUp has already started the manager in 3D mode, so here the setting alone has to send the
    // play to a 2D buffer.
    config.S3DOn = 0;
    SoundSample* s = load("A", 441);
    const float at[3] = {50.0f, 0.0f, 0.0f};
    SoundVoice* v = play_at(s, at);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->chain->flags & CHAIN_3D);
    EXPECT_EQ(v->current_volume, 0) << "the plain manager fades positional voices in";
}

TEST_F(Manager3d, TheMixHearsDirectionDistanceAndApproach) {
    // A constant level has no waveform of its own, so the mean output measures the gain alone.
    SoundSample* level = load("DC", 0, 0.5);
    const float right[3] = {30.0f, 0.0f, 0.0f};
    SoundVoice* v = play_at(level, right);
    ASSERT_TRUE(v);
    // Commits the position the play left pending; without it the mix would not yet have the source
    // at its place.
    frame();
    std::vector<int16_t> out = listen(100);
    ASSERT_GT(out.size(), 1000u);
    double l = mean_level(out, 0), r = mean_level(out, 1);
    EXPECT_GT(r, 0.0);
    EXPECT_NEAR(l / r, 0.5, 0.02) << "the far side at half";
    SOUND_StopVoice(v);
    frame();

    // Ahead at the minimum distance, then at twice it.
    const float near_at[3] = {0.0f, 20.0f, 0.0f}, far_at[3] = {0.0f, 40.0f, 0.0f};
    v = play_at(level, near_at);
    frame();
    double near_level = mean_level(listen(100), 0);
    SOUND_StopVoice(v);
    v = play_at(level, far_at);
    frame();
    double far_level = mean_level(listen(100), 0);
    SOUND_StopVoice(v);
    frame();
    // Beyond the minimum distance of 20 the level falls as minimum over distance: 20 / 40 = 0.5.
    EXPECT_NEAR(far_level / near_level, 0.5, 0.02);

    // A tone coming closer sounds higher than one standing still.
    SoundSample* tone = load("TONE", 441, 0.5);
    float at[3] = {0.0f, 200.0f, 0.0f};
    v = SOUND_Play(nullptr, tone, SND_POSITIONAL | SND_POINT, nullptr, at, nullptr, 32767, 1.0f, 0);
    ASSERT_TRUE(v);
    frame();
    frame();
    int still = crossings(listen(200));
    // Exactly two frames follow. A further one would commit the velocity of a source that no
    // longer moves, and the pitch would fall back.
    at[1] -= 10.0f;
    frame();  // the move is sent
    frame();  // and committed
    int closer = crossings(listen(200));
    TestingSoundBuffer t;
    ASSERT_TRUE(testing_sound_buffer(v->chain->dsb3dsec, &t));
    // A move of 10 in a frame counts as a velocity of 100 units, 30.48 m/s at 0.3048 m each. With
    // sound at 343.3 m/s the pitch rises by 343.3 / 312.82, about 1.097.
    float expected = 343.3f / (343.3f - 100.0f * 0.3048f);
    EXPECT_NEAR(t.pitch, expected, 1e-4);
    EXPECT_NEAR(double(closer) / double(still), expected, 0.02);
}

}  // namespace

// The positional sound layer on the device stand-in: chains and duplicates,
// the owners' end notices, the 2D and 3D modes and the switch between them,
// the deferred 3D values, the positional-audio class and the failures.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "main/app/config.h"
#include "main/app/sound.h"
#include "main/app/winmain.h"
#include "platform/dsound.h"
#include "platform/testing.h"
#include "sound3d/w95sound3d.h"
#include "tests/main/app/applog.h"
#include "tests/support/gamewindow.h"
#include "tools/zefdata/wav.h"

// These tests run as game_d3d.
const ProgramKind program_kind = PROGRAM_D3D;

namespace {

// False as well when the lookup fails, in which case t is not read.
bool playing(DirectSoundBuffer* b) {
    TestingSoundBuffer t;
    return testing_sound_buffer(b, &t) && t.playing;
}

// Unlike playing(), a failed lookup fails the test here. The test still goes on, so t starts
// zeroed to give the later checks defined values.
TestingSoundBuffer info(const DirectSoundBuffer* b) {
    TestingSoundBuffer t{};
    EXPECT_TRUE(testing_sound_buffer(b, &t));
    return t;
}

// The fixture of the layer tests, which work on chains directly, without the manager. SetUp starts
// no mode: a test picks one with w95_sound_initialize_mode, loads a chain and plays it with an
// entry of voices as its owner. 3D values then wait in the buffer until w95_update_listener
// commits them, and ends are read from the owners' mode flags.
struct LayerTest : ::testing::Test {
    AppLogDir logdir{"layer3d"};
    std::vector<uint8_t> pcm;
    SoundVoice voices[4];  // owners: the layer only marks them

    void SetUp() override {
        testing_set_clock(5000);
        testing_sound_fail_none();
        testing_sound_a3d(false, 0);
        config.S3DOn = 1;
        config.S3DDoppler = 0;
        config.S3DFallOff = 0;
        // With every mode at 0, an SND_ENDED seen later was set by the layer.
        memset(voices, 0, sizeof voices);
        WavSpec spec;
        pcm = make_tone_pcm(spec, 441, 0.5, 2205);  // 100 ms
    }
    void TearDown() override {
        // The layer has to release its buffers, the primary one included, before the count below
        // can be 0.
        w95_sound_uninitialize();
        testing_sound_fail_none();
        testing_sound_a3d(false, 0);
        EXPECT_EQ(testing_sound_buffer_count(), 0);
        config.S3DOn = 0;
    }
    // The format is 16 bits, one channel, 22050 Hz, so the 2205 samples last 100 ms and an advance
    // of 200 ms outlasts a play that does not loop.
    SoundChain* load() { return w95_sound_load(pcm.data(), uint32_t(pcm.size()), 16, 1, 22050, 2, 32767); }
    // Between the minimum distance of 20 and the maximum of 400 that the layer sets.
    static constexpr float AT[3] = {100.0f, 0.0f, 0.0f};
};

TEST_F(LayerTest, APlayWhileTheSampleSoundsGoesToADuplicateAndTheFirstCopyIsNotCut) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(w95_sound_initialize_mode(mode), 1);
        SoundChain* c = load();
        ASSERT_TRUE(c);
        // The first play uses the loaded chain itself. The second finds it sounding and has to
        // take another chain, which shares the sample.
        SoundChain* a = w95_sound_play3d(c, 32767, 22050, 0, 0, &voices[0], AT);
        SoundChain* b = w95_sound_play3d(c, 32767, 22050, 0, 0, &voices[1], AT);
        ASSERT_EQ(a, c);
        ASSERT_TRUE(b && b != c);
        EXPECT_TRUE(b->flags & CHAIN_DUPLICATE);
        // The buffer that sounds depends on the mode: dsb3dsec for a positional play in 3D mode,
        // dsb in 2D mode.
        EXPECT_TRUE(playing(mode ? a->dsb3dsec : a->dsb)) << "the first copy still sounds";
        EXPECT_TRUE(playing(mode ? b->dsb3dsec : b->dsb));
        EXPECT_EQ(bool(b->flags & CHAIN_3D), mode == 1);
        // Once both ended, the duplicate is reaped and its owner told.
        testing_advance_clock(200);
        // An end is noticed only when the layer looks at its chains; the clock alone changes no
        // flag.
        w95_reap_chains();
        EXPECT_FALSE(b->flags & CHAIN_IN_USE);
        EXPECT_TRUE(voices[1].mode & SND_ENDED);
        w95_sound_uninitialize();
    }
}

TEST_F(LayerTest, APlayOfAFinishedSampleTellsItsOldOwnerFirst) {
    ASSERT_EQ(w95_sound_initialize_mode(1), 1);
    SoundChain* c = load();
    ASSERT_EQ(w95_sound_play(c, 32767, 22050, 0, 0, &voices[0]), c);
    testing_advance_clock(200);
    EXPECT_FALSE(voices[0].mode & SND_ENDED) << "nobody has looked yet";
    // The new play finds the chain's sound finished, marks the old owner and takes the same chain
    // over instead of making a duplicate. Were the owner replaced first, voices[0] would never
    // learn of its end.
    ASSERT_EQ(w95_sound_play3d(c, 32767, 22050, 0, 0, &voices[1], AT), c);
    EXPECT_TRUE(voices[0].mode & SND_ENDED);
    EXPECT_EQ(c->owner, &voices[1]);
    EXPECT_FALSE(voices[1].mode & SND_ENDED);
}

TEST_F(LayerTest, TheFactorsOfTheOptions) {
    struct {
        int n;
        float factor;
    } cases[] = {{-4, 0.25f}, {0, 1.0f}, {1, 1.0f}, {10, 10.0f}, {-10, 0.1f}, {-1, 1.0f}, {3, 3.0f}};
    // Above 1 the factor is n itself, below -1 it is 1 / -n, so -4 gives 0.25; -1, 0 and 1 all
    // give 1.
    for (auto c : cases) EXPECT_FLOAT_EQ(s3d_factor(c.n), c.factor) << c.n;
    // Settings out of range are held to -10..10 where they are read.
    config.S3DDoppler = 40;
    config.S3DFallOff = -99;
    // The start reads the settings, so they are changed before it. 40 is held to 10, a factor of
    // 10, and -99 to -10, a factor of 0.1.
    ASSERT_EQ(w95_sound_initialize_mode(1), 1);
    float v[3];
    const float p[3] = {0, 0, 0}, f[3] = {1, 0, 0};
    w95_update_listener(p, f, v, 0.0f);
    TestingSoundListener l = testing_sound_listener();
    EXPECT_FLOAT_EQ(l.doppler_factor, 10.0f);
    EXPECT_FLOAT_EQ(l.rolloff_factor, 0.1f);
    // DirectSound takes this as metres per unit; 0.3048 makes a unit one foot.
    EXPECT_FLOAT_EQ(l.distance_factor, 0.3048f);
}

TEST_F(LayerTest, SwitchingTo2DAndBackKeepsOnePrimaryBufferAndCutsTheSounds) {
    ASSERT_EQ(w95_sound_initialize_mode(1), 1);
    EXPECT_EQ(testing_sound_primary_count(), 1);
    SoundChain* c = load();
    // The fifth argument, 1, makes the play loop. With the pause below, the chain carries the
    // looping, paused and 3D flags when the mode changes.
    ASSERT_EQ(w95_sound_play3d(c, 32767, 22050, 0, 1, &voices[0], AT), c);
    w95_sound_pause(c);
    // Here 0 means that nothing was done, not that the start failed: the 3D buffer is still there
    // afterwards.
    EXPECT_EQ(w95_sound_initialize_mode(1), 0) << "the same mode again changes nothing";
    EXPECT_TRUE(c->dsb3dsec);
    EXPECT_EQ(w95_sound_initialize_mode(0), 1);
    EXPECT_TRUE(voices[0].mode & SND_ENDED) << "a switch cuts the sound";
    EXPECT_FALSE(c->dsb3dsec);
    // The chain stays in use with its sample although its buffers are gone, so c remains valid
    // through both switches and can be played again.
    EXPECT_EQ(c->flags, CHAIN_IN_USE) << "paused, looping and 3D go with the buffers";
    // The manager may still resume the voice: no released buffer is played.
    w95_sound_resume(c);
    EXPECT_EQ(testing_sound_buffer_count(), 1) << "only the primary buffer";
    EXPECT_EQ(w95_sound_initialize_mode(1), 1);
    EXPECT_EQ(testing_sound_primary_count(), 1);
    ASSERT_EQ(w95_sound_play3d(c, 32767, 22050, 0, 0, &voices[1], AT), c);
    EXPECT_TRUE(c->dsb3dsec) << "the 3D buffer is made again on the next play";
}

TEST_F(LayerTest, ThreeDValuesTakeEffectOnlyWhenTheListenerCommitsThem) {
    ASSERT_EQ(w95_sound_initialize_mode(1), 1);
    SoundChain* c = load();
    ASSERT_EQ(w95_sound_play3d(c, 32767, 22050, 0, 0, &voices[0], AT), c);
    // After the play the new values only wait: the device still has position 0 and a minimum
    // distance of 1, while 100 and 20 are pending.
    TestingSoundBuffer t = info(c->dsb3dsec);
    EXPECT_FLOAT_EQ(t.pending_position[0], 100.0f);
    EXPECT_FLOAT_EQ(t.position[0], 0.0f);
    EXPECT_FLOAT_EQ(t.pending_min, 20.0f);
    EXPECT_FLOAT_EQ(t.min_distance, 1.0f);
    const float moved[3] = {110.0f, 0.0f, 0.0f};
    w95_sound_update3d(c, moved);
    EXPECT_FLOAT_EQ(info(c->dsb3dsec).position[0], 0.0f);
    // Filled with a wrong value to show that the call overwrites it.
    float v[3] = {99, 99, 99};
    const float p[3] = {0, 0, 0}, f[3] = {0, 1, 0};
    testing_sound_reset_counts();
    w95_update_listener(p, f, v, 0.0f);
    EXPECT_EQ(testing_sound_counts().commits, 1);
    t = info(c->dsb3dsec);
    EXPECT_FLOAT_EQ(t.position[0], 110.0f);
    // The source moved from 100 to 110, and 10 * 10 = 100.
    EXPECT_FLOAT_EQ(t.velocity[0], 100.0f) << "ten times the move of the frame";
    EXPECT_FLOAT_EQ(t.min_distance, 20.0f);
    EXPECT_FLOAT_EQ(t.max_distance, 400.0f);
    EXPECT_FLOAT_EQ(v[0], 0.0f) << "the listener's velocity is worked out, whatever came in";
    EXPECT_FLOAT_EQ(testing_sound_listener().front[1], 1.0f);
    // DirectSound's axes are left-handed and the game's are not. With front along +y, a top of -z
    // puts +x on the right, as the game has it; a top of +z would swap left and right.
    EXPECT_FLOAT_EQ(testing_sound_listener().top[2], -1.0f);
}

TEST_F(LayerTest, UnchangedPositionsAndListenerSendNothing) {
    ASSERT_EQ(w95_sound_initialize_mode(1), 1);
    SoundChain* c = load();
    ASSERT_EQ(w95_sound_play3d(c, 32767, 22050, 0, 1, &voices[0], AT), c);
    const float p[3] = {5, 6, 7}, f[3] = {1, 0, 0};
    float v[3];
    w95_sound_update3d(c, AT);   // no move: velocity 0 as before
    // The first call moves the listener to p and so gives it a velocity; only after the second
    // does the device hold a listener at rest.
    w95_update_listener(p, f, v, 0.0f);
    w95_update_listener(p, f, v, 0.0f);  // the listener's velocity falls back to 0
    // From here on everything equals what was sent last, so each count has to stay 0. The commit
    // is left out too when there is nothing to commit.
    testing_sound_reset_counts();
    w95_sound_update3d(c, AT);
    w95_update_listener(p, f, v, 0.0f);
    TestingSoundCounts n = testing_sound_counts();
    EXPECT_EQ(n.buffer_3d_sets, 0);
    EXPECT_EQ(n.listener_sets, 0);
    EXPECT_EQ(n.commits, 0);
}

TEST_F(LayerTest, ThePositionalAudioClassServesFromCapabilityTwelve) {
    struct {
        uint32_t level;
        bool without_caps;
        int ok;
    } cases[] = {{12, false, 1}, {11, false, 0}, {0, true, 0}};
    // Level 12 is accepted, 11 refused, and so is a device that reports no capabilities. A refused
    // device makes the start fail; the layer does not fall back to the plain one by itself.
    for (auto k : cases) {
        SCOPED_TRACE(k.level);
        testing_sound_a3d(true, k.level, k.without_caps);
        EXPECT_EQ(w95_sound_initialize_mode(1), k.ok);
        TestingA3d a = testing_sound_a3d_state();
        EXPECT_TRUE(a.created);
        // This is 12 for the refused level 11 as well, so the capabilities are asked for before
        // the decision, while the resource mode is set only on an accepted device.
        EXPECT_EQ(a.caps_mode, k.without_caps ? 0u : 12u);
        EXPECT_EQ(a.resource_mode, k.ok ? 3u : 0u);
        EXPECT_EQ(bool(sound3d.a3d), k.ok == 1);
        w95_sound_uninitialize();
        // An unusable device is given back: the plain one can be made.
        DirectSound* ds = nullptr;
        EXPECT_EQ(DirectSoundCreate(&ds), DS_OK);
        DirectSound_Release(ds);
    }
    // Without the class the plain device serves.
    testing_sound_a3d(false, 0);
    EXPECT_EQ(w95_sound_initialize_mode(1), 1);
    EXPECT_FALSE(testing_sound_a3d_state().created);
}

// Exclusive use of the device is asked for the game's window.
TEST_F(LayerTest, TheCooperativeLevelIsTheGameWindows) {
    // The window has to exist before the start, which hands main_window to the device. It closes
    // at the end of the test body, before TearDown stops the layer.
    TestGameWindow window;
    ASSERT_TRUE(window.open);
    ASSERT_EQ(w95_sound_initialize_mode(1), 1);
    EXPECT_EQ(testing_sound_cooperation().level, DSSCL_EXCLUSIVE);
    EXPECT_EQ(testing_sound_cooperation().window, main_window);
}

TEST_F(LayerTest, StartFailuresAreLoggedAndLeaveTheLayerSilent) {
    struct {
        TestingSoundCall call;
        HRESULT result;
        const char* text;
    } cases[] = {
        {SOUNDCALL_CREATE, DSERR_NODRIVER, "DirectSound Init Failed"},
        {SOUNDCALL_COOPERATIVE, DSERR_ALLOCATED, "SoundInit Failed: Resources in Use"},
        {SOUNDCALL_COOPERATIVE, DSERR_INVALIDPARAM, "SoundInit Failed: Invalid Parameter"},
    };
    for (auto k : cases) {
        SCOPED_TRACE(k.text);
        testing_sound_fail(k.call, k.result);
        // A failed start has to leave nothing behind: no chain can be loaded and no buffer is
        // counted. Once the failure is cleared, the same call succeeds, so the failed mode was not
        // remembered as running.
        EXPECT_EQ(w95_sound_initialize_mode(1), 0);
        EXPECT_EQ(load(), nullptr);
        EXPECT_NE(logdir.log().find(k.text), std::string::npos);
        EXPECT_EQ(testing_sound_buffer_count(), 0);
        testing_sound_fail_none();
        EXPECT_EQ(w95_sound_initialize_mode(1), 1) << "the next start tries again";
        w95_sound_uninitialize();
    }
    // Without a primary buffer the start still returns 1, unlike the failures above; the log line
    // is the sign of it.
    testing_sound_fail(SOUNDCALL_CREATE_BUFFER, DSERR_OUTOFMEMORY);
    EXPECT_EQ(w95_sound_initialize_mode(1), 1) << "a 3D start without primary buffer still plays 2D";
    EXPECT_NE(logdir.log().find("Error creating 3D Primary buffer"), std::string::npos);
}

TEST_F(LayerTest, TheTableHolds256Chains) {
    ASSERT_EQ(w95_sound_initialize_mode(1), 1);
    std::vector<SoundChain*> all;
    for (int i = 0; i < SOUND_CHAIN_COUNT; i++) all.push_back(load());
    for (SoundChain* c : all) ASSERT_TRUE(c);
    EXPECT_EQ(load(), nullptr) << "the 257th";
    // The play loops so that all[0] is certain to be sounding at the second play, which then needs
    // a duplicate. With the table full there is none, and the play gives null instead of cutting
    // the first.
    ASSERT_EQ(w95_sound_play3d(all[0], 32767, 22050, 0, 1, &voices[0], AT), all[0]);
    EXPECT_EQ(w95_sound_play3d(all[0], 32767, 22050, 0, 1, &voices[1], AT), nullptr) << "no chain for a duplicate";
    // Entry 7 is now the only free one, so the next load must return exactly that chain.
    w95_sound_free(all[7]);
    EXPECT_EQ(load(), all[7]);
}

TEST_F(LayerTest, ADuplicateThatMakesItsOwnBufferTakesTheSamplesFormat) {
    ASSERT_EQ(w95_sound_initialize_mode(1), 1);
    // The same bytes declared as 8 bits, two channels and 11025 Hz, none of which matches load(),
    // so a duplicate that fell back on the usual format would show.
    SoundChain* c = w95_sound_load(pcm.data(), uint32_t(pcm.size()), 8, 2, 11025, 2, 32767);
    ASSERT_EQ(w95_sound_play(c, 32767, 11025, 0, 0, &voices[0]), c);  // a 2D buffer only
    // The chain has no 3D buffer to copy, so the duplicate has to make one from the format kept in
    // the chain.
    SoundChain* d = w95_sound_play3d(c, 32767, 11025, 0, 0, &voices[1], AT);
    ASSERT_TRUE(d && d != c);
    EXPECT_FALSE(c->dsb3dsec);
    TestingSoundBuffer t = info(d->dsb3dsec);
    EXPECT_TRUE(t.playing);
    EXPECT_EQ(t.frequency, 11025u);
    EXPECT_EQ(d->channels, 2);
    EXPECT_EQ(d->bits, 8);
}

TEST_F(LayerTest, AFailedPlayGivesNullAndItsDuplicateBack) {
    ASSERT_EQ(w95_sound_initialize_mode(1), 1);
    SoundChain* c = load();
    // This sound is still playing during the two failing plays, so each of them first takes a
    // duplicate that must be given back.
    ASSERT_EQ(w95_sound_play3d(c, 32767, 22050, 0, 0, &voices[0], AT), c);
    int buffers = testing_sound_buffer_count();
    testing_sound_fail(SOUNDCALL_PLAY, DSERR_GENERIC);
    EXPECT_EQ(w95_sound_play3d(c, 32767, 22050, 0, 0, &voices[1], AT), nullptr);
    EXPECT_EQ(w95_sound_play(c, 32767, 22050, 0, 0, &voices[1]), nullptr);
    testing_sound_fail_none();
    EXPECT_EQ(testing_sound_buffer_count(), buffers) << "the duplicates' buffers went back";
    int in_use = 0;
    for (const SoundChain& e : dsblist) in_use += (e.flags & CHAIN_IN_USE) != 0;
    // Only c itself is left; a duplicate that kept its flag would use up one of the 256 entries
    // for good.
    EXPECT_EQ(in_use, 1);
    // A lost buffer: the play fails, the buffers go and are made again later.
    testing_advance_clock(200);
    testing_sound_lose_buffer(c->dsb3dsec);
    // The failing play drops the buffers but keeps the chain and its sample, so the play after it
    // can make new ones and return c.
    EXPECT_EQ(w95_sound_play3d(c, 32767, 22050, 0, 0, &voices[2], AT), nullptr);
    EXPECT_FALSE(c->dsb3dsec);
    EXPECT_TRUE(c->flags & CHAIN_IN_USE);
    EXPECT_EQ(w95_sound_play3d(c, 32767, 22050, 0, 0, &voices[3], AT), c);
    EXPECT_TRUE(playing(c->dsb3dsec));
}

TEST_F(LayerTest, APositionalPlayIsAtTheManagersVolumeAndFlatCallsReachBothBuffers) {
    ASSERT_EQ(w95_sound_initialize_mode(1), 1);
    SoundChain* c = load();
    ASSERT_EQ(w95_sound_play3d(c, 16384, 22050, 0, 0, &voices[0], AT), c);
    EXPECT_EQ(info(c->dsb3dsec).volume, w95_volume_to_db(16384));
    // Calls without a position must find the 3D buffer too, since that is the one sounding for
    // this chain.
    w95_set_volume(c, 8192);
    w95_set_frequency(c, 30000);
    EXPECT_EQ(info(c->dsb3dsec).volume, w95_volume_to_db(8192));
    EXPECT_EQ(info(c->dsb3dsec).frequency, 30000u);
    // Masked because the status may hold other bits besides the playing one.
    EXPECT_EQ(w95_sound_get_status(c) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
    w95_sound_pause(c);
    EXPECT_FALSE(playing(c->dsb3dsec));
    w95_sound_resume(c);
    EXPECT_TRUE(playing(c->dsb3dsec));
    w95_sound_stop(c);
    EXPECT_FALSE(playing(c->dsb3dsec));
    EXPECT_EQ(w95_sound_get_status(nullptr), 0u);
}

}  // namespace

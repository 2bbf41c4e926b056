// game_d3d_basic's sound layer on the device stand-in: start, load, plays on
// the sample's own buffer and on duplicates, the end notices, pause and the
// failures, and the failed play through the sound manager.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "d3d/basic/w95sound2d.h"
#include "main/app/config.h"
#include "main/app/sound.h"
#include "platform/dsound.h"
#include "platform/testing.h"
#include "tests/main/app/applog.h"
#include "tests/support/gamewindow.h"
#include "tools/zefdata/wav.h"

namespace {

// The result is a copy taken at the call, so ask again after each step that changes the buffer. An
// unknown buffer fails the test without stopping it, because ASSERT_TRUE needs a function that
// returns void.
TestingSoundBuffer info(const DirectSoundBuffer* b) {
    TestingSoundBuffer t{};
    EXPECT_TRUE(testing_sound_buffer(b, &t));
    return t;
}

// Samples and duplicates both carry CHAIN_IN_USE and both count: a loaded sample with one
// duplicate sounding makes 2.
int chains_in_use() {
    int n = 0;
    for (const SoundChain& e : dsblist) n += (e.flags & CHAIN_IN_USE) != 0;
    return n;
}

// Starting the layer is left to the tests, since the result of the start is itself checked; the
// fixture prepares the clock, the tone and the voices, and stops the layer afterwards.
struct Layer2d : ::testing::Test {
    AppLogDir logdir{"layer2d"};
    std::vector<uint8_t> pcm;
    SoundVoice voices[3];  // owners: the layer only marks them

    void SetUp() override {
        testing_set_clock(5000);
        testing_sound_fail_none();
        memset(voices, 0, sizeof voices);
        pcm = make_tone_pcm(WavSpec{}, 441, 0.5, 2205);  // 100 ms
    }
    // This also runs after a failed ASSERT, so a test that stops halfway does not leave its device
    // to the next one. Some tests have stopped the layer already, so a second
    // w95_sound_uninitialize has to be harmless.
    void TearDown() override {
        w95_sound_uninitialize();
        testing_sound_fail_none();
        EXPECT_EQ(testing_sound_buffer_count(), 0);
    }
    SoundChain* load() { return w95_sound_load(pcm.data(), uint32_t(pcm.size()), 16, 1, 22050, 2, 32767); }
    // The fifth argument is the loop flag, 0 here; the pause case passes 1 itself and then finds
    // the buffer looping.
    SoundChain* play(SoundChain* c, SoundVoice* v) { return w95_sound_play(c, 32767, 22050, 0, 0, v); }
};

using Case = void (*)(Layer2d&);

// The lambdas capture nothing, so they convert to plain function pointers and reach the fixture
// through their argument. A failed ASSERT returns from its lambda alone, and the remaining cases
// still run.
const struct {
    const char* what;
    Case run;
} layer_cases[] = {
    {"the 3D start gives the 2D layer, a second start changes nothing",
     [](Layer2d&) {
         ASSERT_EQ(w95_sound_initialize3d(), 1);
         DirectSound* ds = sound2d.ds;
         // A start on a running layer returns 0, the same value as a failed start, so the
         // unchanged device pointer and ok flag are what tell the two apart.
         EXPECT_EQ(w95_sound_initialize2d(), 0);
         EXPECT_EQ(w95_sound_initialize(), 0);
         EXPECT_EQ(sound2d.ds, ds);
         EXPECT_EQ(sound2d.ok, 1);
         EXPECT_EQ(testing_sound_primary_count(), 0) << "no 3D side";
     }},
    {"a load makes one static buffer with frequency, pan and volume control",
     [](Layer2d& t) {
         ASSERT_EQ(w95_sound_initialize2d(), 1);
         SoundChain* c = t.load();
         ASSERT_TRUE(c && c->dsb);
         EXPECT_EQ(testing_sound_buffer_count(), 1);
         // 0xE2 is the static flag 0x02 with the frequency, pan and volume controls 0x20, 0x40 and
         // 0x80.
         EXPECT_EQ(info(c->dsb).caps, 0xE2u);
         EXPECT_EQ(c->flags, CHAIN_IN_USE);
         w95_set_pan(c, -32767);
         EXPECT_EQ(info(c->dsb).pan, -10000);
     }},
    {"a play while the sample sounds uses a duplicate, released with its chain when it ends",
     [](Layer2d& t) {
         ASSERT_EQ(w95_sound_initialize2d(), 1);
         SoundChain* c = t.load();
         ASSERT_EQ(t.play(c, &t.voices[0]), c);
         SoundChain* d = t.play(c, &t.voices[1]);
         ASSERT_TRUE(d && d != c);
         EXPECT_EQ(d->flags, CHAIN_IN_USE | CHAIN_DUPLICATE | CHAIN_NOTIFY);
         EXPECT_TRUE(info(c->dsb).playing) << "the first copy is not cut";
         EXPECT_EQ(testing_sound_buffer_count(), 2);
         // 200 ms outlasts the 100 ms tone, so both copies have run out when the reap looks at
         // them.
         testing_advance_clock(200);
         w95_reap_chains();
         EXPECT_TRUE(t.voices[0].mode & SND_ENDED);
         EXPECT_TRUE(t.voices[1].mode & SND_ENDED);
         EXPECT_EQ(d->flags, 0);
         EXPECT_EQ(d->dsb, nullptr);
         EXPECT_EQ(c->flags, CHAIN_IN_USE) << "the sample's own chain stays, without its notice";
         EXPECT_EQ(testing_sound_buffer_count(), 1);
     }},
    {"pausing a chain never played under a voice does nothing",
     [](Layer2d& t) {
         ASSERT_EQ(w95_sound_initialize2d(), 1);
         SoundChain* c = t.load();
         w95_sound_pause(c);
         EXPECT_EQ(c->flags, CHAIN_IN_USE);
         // Played, paused and resumed it goes on where it stopped.
         ASSERT_EQ(w95_sound_play(c, 32767, 22050, 0, 1, &t.voices[0]), c);
         w95_sound_pause(c);
         EXPECT_TRUE(c->flags & CHAIN_PAUSED);
         EXPECT_FALSE(info(c->dsb).playing);
         w95_sound_resume(c);
         EXPECT_FALSE(c->flags & CHAIN_PAUSED);
         // Resuming has to restart the buffer as a loop, or a looped sound would end after its
         // first pass.
         EXPECT_TRUE(info(c->dsb).playing && info(c->dsb).looping);
     }},
    {"a failed duplicate gives its chain back",
     [](Layer2d& t) {
         ASSERT_EQ(w95_sound_initialize2d(), 1);
         SoundChain* c = t.load();
         ASSERT_EQ(t.play(c, &t.voices[0]), c);
         testing_sound_fail(SOUNDCALL_DUPLICATE, DSERR_OUTOFMEMORY);
         EXPECT_EQ(t.play(c, &t.voices[1]), nullptr);
         EXPECT_EQ(chains_in_use(), 1);
         EXPECT_EQ(c->owner, &t.voices[0]) << "the sounding copy keeps its owner";
     }},
    {"a failed play returns null; a duplicate made for it goes back",
     [](Layer2d& t) {
         ASSERT_EQ(w95_sound_initialize2d(), 1);
         SoundChain* c = t.load();
         testing_sound_fail(SOUNDCALL_PLAY, DSERR_BUFFERLOST);
         EXPECT_EQ(t.play(c, &t.voices[0]), nullptr);
         // Equality with CHAIN_IN_USE alone shows that CHAIN_NOTIFY is off again after the
         // failure.
         EXPECT_EQ(c->flags, CHAIN_IN_USE) << "no notice will come";
         testing_sound_fail(SOUNDCALL_PLAY, DS_OK);
         ASSERT_EQ(t.play(c, &t.voices[0]), c);
         testing_sound_fail(SOUNDCALL_PLAY, DSERR_BUFFERLOST);
         // The first copy is sounding now, so this play fails on a duplicate; both counts of 1
         // below are the sample's own chain and buffer.
         EXPECT_EQ(t.play(c, &t.voices[1]), nullptr);
         EXPECT_EQ(chains_in_use(), 1);
         EXPECT_EQ(testing_sound_buffer_count(), 1);
     }},
    {"a buffer that could not be made at load is made by the next play",
     [](Layer2d& t) {
         ASSERT_EQ(w95_sound_initialize2d(), 1);
         testing_sound_fail(SOUNDCALL_CREATE_BUFFER, DSERR_OUTOFMEMORY);
         SoundChain* c = t.load();
         ASSERT_TRUE(c);
         EXPECT_EQ(c->dsb, nullptr);
         EXPECT_EQ(t.play(c, &t.voices[0]), nullptr);
         testing_sound_fail(SOUNDCALL_CREATE_BUFFER, DS_OK);
         // The buffer is made from the sample long after the load returned, which is why the chain
         // is kept even when its dsb is null.
         ASSERT_EQ(t.play(c, &t.voices[0]), c);
         EXPECT_TRUE(info(c->dsb).playing);
     }},
    {"the 257th load returns null and touches no chain",
     [](Layer2d& t) {
         ASSERT_EQ(w95_sound_initialize2d(), 1);
         // Duplicates take their chains from the same list as loads, so filling it with samples
         // also stops a second copy of a sounding one.
         for (int i = 0; i < SOUND_CHAIN_COUNT; i++) ASSERT_TRUE(t.load()) << i;
         EXPECT_EQ(t.load(), nullptr);
         EXPECT_EQ(chains_in_use(), SOUND_CHAIN_COUNT);
         EXPECT_EQ(testing_sound_buffer_count(), SOUND_CHAIN_COUNT);
         // No chain left for a duplicate either.
         ASSERT_EQ(t.play(&dsblist[0], &t.voices[0]), &dsblist[0]);
         EXPECT_EQ(t.play(&dsblist[0], &t.voices[1]), nullptr);
     }},
    {"volumes and pans through the setters",
     [](Layer2d& t) {
         ASSERT_EQ(w95_sound_initialize2d(), 1);
         SoundChain* c = t.load();
         // Device volumes are hundredths of a decibel, and these lie on a straight line from -2500
         // to 0: 16384 * 2500 / 32767 is 1250, giving -1250. Volume 0 is therefore 25 dB down, not
         // silence.
         const struct { int volume, db; } volumes[] = {{0, -2500}, {16384, -1250}, {32767, 0}};
         for (auto v : volumes) {
             w95_set_volume(c, v.volume);
             EXPECT_EQ(info(c->dsb).volume, v.db) << v.volume;
         }
         // The ends are not symmetric. The values fit pan * 10000 / 32768 rounded down: 9999.7
         // becomes 9999, and -9999.7 becomes -10000.
         const struct { int pan, device; } pans[] = {{-32767, -10000}, {32767, 9999}};
         for (auto p : pans) {
             w95_set_pan(c, p.pan);
             EXPECT_EQ(info(c->dsb).pan, p.device) << p.pan;
         }
         w95_set_frequency(c, 11025);
         EXPECT_EQ(info(c->dsb).frequency, 11025u);
     }},
};

// All cases share one fixture, so the loop undoes what each leaves behind. Voices are zeroed
// because an old SND_ENDED would satisfy the next case's check. The clock is not set back, so a
// case may count on elapsed time but not on the time itself.
TEST_F(Layer2d, Behaviours) {
    for (const auto& c : layer_cases) {
        SCOPED_TRACE(c.what);
        c.run(*this);
        w95_sound_uninitialize();
        testing_sound_fail_none();
        memset(voices, 0, sizeof voices);
        EXPECT_EQ(testing_sound_buffer_count(), 0);
    }
}

TEST_F(Layer2d, TheCooperativeLevelIsTheGameWindows) {
    // The window has to exist before the start, which hands main_window to the device.
    TestGameWindow window;
    ASSERT_TRUE(window.open);
    ASSERT_EQ(w95_sound_initialize(), 1);
    EXPECT_EQ(testing_sound_cooperation().level, DSSCL_NORMAL);
    EXPECT_EQ(testing_sound_cooperation().window, main_window);
}

TEST_F(Layer2d, CooperativeLevelFailuresAreLoggedAndTheDeviceReleased) {
    const struct {
        HRESULT result;
        const char* log;
    } cases[] = {
        {DSERR_ALLOCATED, "SoundInit Failed: Resources in Use\nDirectSound Init Failed\n"},
        {DSERR_INVALIDPARAM, "SoundInit Failed: Invalid Parameter\nDirectSound Init Failed\n"},
        {DSERR_GENERIC, "DirectSound Init Failed\n"},
    };
    for (auto c : cases) {
        // A log directory for each case keeps the comparison to that case's own lines.
        AppLogDir dir{"layer2d_level"};
        testing_sound_fail(SOUNDCALL_COOPERATIVE, c.result);
        EXPECT_EQ(w95_sound_initialize3d(), 0);
        EXPECT_EQ(dir.log(), c.log);
        EXPECT_EQ(sound2d.ds, nullptr);
        EXPECT_EQ(w95_sound_load(pcm.data(), uint32_t(pcm.size()), 16, 1, 22050, 2, 0), nullptr);
        // The stand-in holds one device at a time: a new start works only
        // when the failed one was given back.
        testing_sound_fail_none();
        EXPECT_EQ(w95_sound_initialize2d(), 1);
        w95_sound_uninitialize();
    }
}

// Here the sound manager sits on top of the layer: it must turn the layer's null chain into a null
// voice, log the sample's name and leave the voice free for the next play.
TEST_F(Layer2d, AFailedPlayFreesTheVoiceWithItsMessage) {
    config.SoundFX = 100;
    ASSERT_EQ(SOUND_Init(1), 1);
    std::vector<uint8_t> wav = write_tone_wav(WavSpec{}, 441, 0.5, 100);
    SoundSample* s = SOUND_Load("ZAP", wav.data(), uint32_t(wav.size()), 32767, 0);
    ASSERT_TRUE(s);
    testing_sound_fail(SOUNDCALL_PLAY, DSERR_BUFFERLOST);
    EXPECT_EQ(SOUND_PlayFlat(s), nullptr);
    EXPECT_EQ(logdir.log(), "SndPlay failed for ZAP\n");
    testing_sound_fail(SOUNDCALL_PLAY, DS_OK);
    SoundVoice* v = SOUND_PlayFlat(s);
    ASSERT_TRUE(v);
    EXPECT_TRUE(info(dsblist[0].dsb).playing) << "the voice freed before is taken again and plays";
    SOUND_Shutdown();
}

}  // namespace

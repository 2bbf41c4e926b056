/*
 * Drives the sound manager and the device layer below it through a DirectSound whose clock,
 * failures and mixed output the tests control. A WAV image becomes a sample with a master buffer;
 * a play takes a voice from a fixed pool and gives it the master or, while that is busy, a
 * duplicate. Ended voices are noticed by lookups and returned to the pool by SOUND_Update, which
 * also works out volume, pan and pitch from the listener and the source. A test therefore plays,
 * moves the clock or the source, updates, and compares the voice with its device buffer. The
 * settings, the frame factor and the view or range mode are global and are set before they are
 * relied on.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "main/app/clock.h"
#include "main/app/config.h"
#include "main/app/sound.h"
#include "main/app/w95chain.h"
#include "main/level/camera.h"
#include "platform/dsound.h"
#include "platform/testing.h"
#include "tests/main/app/applog.h"
#include "tests/support/gamewindow.h"
#include "tools/zefdata/fti.h"
#include "tools/zefdata/sounds.h"
#include "tools/zefdata/wav.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A camera looking along +y from the origin: x to the right, z up. The rows
// are the side, down and back axes with their translations.
SoundListener camera_at(float ex, float ey, float ez) {
    // Each translation is minus the eye's position along that row's axis, so a point at the eye
    // maps to zero. Seen from the origin, (0, 100, 0) gets -100 on the back axis: what lies ahead
    // is negative there.
    SoundListener l = {{1, 0, 0, -ex, 0, 0, -1, ez, 0, -1, 0, ey}};
    return l;
}

// The device's attenuation in hundredths of a decibel, where 0 is the full level. The starting 1
// lies outside that range and so exposes a call that stored nothing.
int32_t buffer_volume(const SoundVoice* v) {
    int32_t db = 1;
    DSBuffer_GetVolume(v->chain->buffer, &db);
    return db;
}
int32_t buffer_pan(const SoundVoice* v) {
    int32_t p = 1;
    DSBuffer_GetPan(v->chain->buffer, &p);
    return p;
}
uint32_t buffer_freq(const SoundVoice* v) {
    uint32_t hz = 0;
    DSBuffer_GetFrequency(v->chain->buffer, &hz);
    return hz;
}
// Asks the device buffer and not the manager's flags, so a sound that has run out counts as
// stopped even before it is reaped. A null chain or buffer counts as not playing.
bool buffer_playing(const SoundChain* e) {
    uint32_t st = 0;
    return e && e->buffer && DSBuffer_GetStatus(e->buffer, &st) == DS_OK && (st & DSBSTATUS_PLAYING);
}
// Masters and duplicates both count, so a loaded sample that is silent still contributes one.
int chains_in_use() {
    int n = 0;
    for (const SoundChain& e : sound_chains) n += (e.flags & CHAIN_IN_USE) != 0;
    return n;
}

// The images and names live in the fixture because samples are loaded from pointers into them. The
// base class destroys nothing before TearDown has shut the manager down.
struct SoundTest : ::testing::Test {
    AppLogDir logdir{"sound"};
    std::vector<Bytes> images;  // must outlive their samples
    std::vector<std::string> names;

    void SetUp() override {
        testing_set_clock(5000);
        testing_sound_fail_none();
        config.SoundFX = 70;
        config.SoundMusic = 100;
        game_timer.factor = 1.0f;
        ASSERT_EQ(SOUND_Init(1), 1);
        images.reserve(200);
        // Growing the vector would move its strings, and a short std::string keeps its characters
        // inside the object, so a pointer already given to SOUND_Load would go stale. The reserve
        // prevents this for up to 200 loads.
        names.reserve(200);
    }
    void TearDown() override {
        // The shutdown has to come before the count, which then acts as a leak check for the tests
        // of this fixture.
        SOUND_Shutdown();
        testing_sound_fail_none();
        EXPECT_EQ(testing_sound_buffer_count(), 0);
    }
    // A sample of a 441 Hz tone lasting ms at 22050 Hz.
    SoundSample* load(const char* name, uint32_t ms = 100, int volume = 32767, uint32_t flags = 0,
                      double peak = 0.5) {
        WavSpec spec;
        // The image is stored first and the pointer taken from the stored copy, so SOUND_Load
        // never sees the temporary.
        images.push_back(write_tone_wav(spec, 441, peak, ms));
        names.emplace_back(name);
        return SOUND_Load(names.back().c_str(), images.back().data(), uint32_t(images.back().size()), volume,
                          flags);
    }
};

TEST(SoundLayer, VolumeAndPanConversion) {
    // The scale is linear in the volume, and the product is truncated before 2500 is taken off:
    // 22936 * 2500 / 32767 = 1749, which gives -751 and not -750.
    struct { int in, db; } volumes[] = {{0, -2500}, {32767, 0}, {16384, -1250}, {22936, -751}};
    for (auto c : volumes) EXPECT_EQ(w95_volume_to_db(c.in), c.db) << c.in;
    // The values follow in * 10000 / 32768 rounded down, not towards zero. Full right, 32767,
    // gives 9999 while full left, -32767, gives -10000, and even -1 gives -1.
    struct { int in, pan; } pans[] = {{-32767, -10000}, {32767, 9999}, {0, 0}, {16384, 5000}, {-1, -1}};
    for (auto c : pans) EXPECT_EQ(w95_pan_to_device(c.in), c.pan) << c.in;
}

TEST(SoundInit, TheCooperativeLevelIsTheGameWindows) {
    // The window has to be open before SOUND_Init, which passes main_window on to the device.
    TestGameWindow window;
    ASSERT_TRUE(window.open);
    ASSERT_EQ(SOUND_Init(1), 1);
    EXPECT_EQ(testing_sound_cooperation().level, DSSCL_NORMAL);
    EXPECT_EQ(testing_sound_cooperation().window, main_window);
    SOUND_Shutdown();
}

TEST(SoundInit, FailuresOfTheDeviceLeaveSoundOff) {
    // A busy device and an invalid parameter get a line of their own before the general message; a
    // missing driver and a generic error log the general message alone.
    struct {
        TestingSoundCall call;
        HRESULT result;
        const char* log;
    } cases[] = {
        {SOUNDCALL_CREATE, DSERR_NODRIVER, "DirectSound Init Failed\n"},
        {SOUNDCALL_COOPERATIVE, DSERR_ALLOCATED, "SoundInit Failed: Resources in Use\nDirectSound Init Failed\n"},
        {SOUNDCALL_COOPERATIVE, DSERR_INVALIDPARAM,
         "SoundInit Failed: Invalid Parameter\nDirectSound Init Failed\n"},
        {SOUNDCALL_COOPERATIVE, DSERR_GENERIC, "DirectSound Init Failed\n"},
    };
    for (auto& c : cases) {
        // A fresh log for each case keeps the earlier cases' messages out of the exact comparison
        // below.
        AppLogDir logdir("soundinit");
        testing_sound_fail(c.call, c.result);
        EXPECT_EQ(SOUND_Init(1), 0);
        // The failure is lifted before the device is created again below; otherwise that check
        // would meet the injected error and not the state the failed start left behind.
        testing_sound_fail_none();
        EXPECT_EQ(logdir.log(), c.log);
        EXPECT_EQ(SOUND_State(), 0u);
        EXPECT_EQ(testing_sound_buffer_count(), 0);
        Bytes wav = write_tone_wav(WavSpec{}, 441, 0.5, 10);
        EXPECT_EQ(SOUND_Load("X", wav.data(), uint32_t(wav.size()), 32767, 0), nullptr);
        // After a failed start the game still makes these calls, so both have to cope with a
        // manager that never came up.
        SOUND_Update(nullptr);
        SOUND_Shutdown();
        // The device is free again for the next start.
        DirectSound* ds = nullptr;
        ASSERT_EQ(DirectSoundCreate(&ds), DS_OK);
        DirectSound_Release(ds);
    }
    EXPECT_EQ(SOUND_Init(0), 0) << "sound switched off";
    EXPECT_EQ(SOUND_State(), 0u);
    SOUND_Shutdown();
}

TEST_F(SoundTest, StartsInRangeModeWithDeferredFree) {
    // The two modes exclude each other: the switch replaces 0x100 by 0x200 and leaves the low
    // bits, 0x003, as they were.
    EXPECT_EQ(SOUND_State(), 0x103u);
    SOUND_SetViewMode();
    EXPECT_EQ(SOUND_State(), 0x203u);
    SOUND_SetRangeMode();
    EXPECT_EQ(SOUND_State(), 0x103u);
}

TEST_F(SoundTest, QuickPlaysMakeDuplicatesThatTheReapFrees) {
    SoundSample* s = load("SHOT", 100);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(testing_sound_buffer_count(), 1);
    SoundVoice* a = SOUND_PlayFlat(s);
    SoundVoice* b = SOUND_PlayFlat(s);
    SoundVoice* c = SOUND_PlayFlat(s);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->chain, s->chain) << "the first play uses the master";
    EXPECT_NE(b->chain, s->chain);
    EXPECT_NE(c->chain, b->chain);
    EXPECT_TRUE(b->chain->flags & CHAIN_DUPLICATE);
    EXPECT_EQ(testing_sound_buffer_count(), 3);
    EXPECT_EQ(chains_in_use(), 3);
    for (SoundVoice* v : {a, b, c}) EXPECT_TRUE(buffer_playing(v->chain));

    // The tone lasts 100 ms: at 99 it still plays, and 2 more take it past the end.
    testing_advance_clock(99);
    EXPECT_EQ(SOUND_FindVoice(s), c) << "still playing: the newest voice comes first";
    testing_advance_clock(2);
    EXPECT_EQ(SOUND_FindVoice(s), nullptr);  // the lookup reaps
    EXPECT_EQ(testing_sound_buffer_count(), 1) << "the duplicates are released, the master stays";
    EXPECT_EQ(chains_in_use(), 1);
    // The ended voices are inspected before SOUND_Update, because that call puts them back in the
    // pool for reuse.
    for (SoundVoice* v : {a, b, c}) EXPECT_EQ(v->mode & (SND_ENDED | SND_STOPPED), SND_ENDED | SND_STOPPED);
    SOUND_Update(nullptr);  // frees the ended voices
    // The clock stands still during the loop, so no voice ends and the number of successful plays
    // is the size of the pool.
    std::vector<SoundVoice*> all;
    while (SoundVoice* v = SOUND_PlayFlat(s)) all.push_back(v);
    EXPECT_EQ(all.size(), size_t(SOUND_VOICE_COUNT)) << "all voices came back to the pool";
}

TEST_F(SoundTest, SixtyThreeVoicesThenNoneWithoutAMessage) {
    // A looping sample does not run out, so the voices can only come back through a stop.
    SoundSample* s = load("LOOP", 100, 32767, SAMPLE_LOOPS);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < SOUND_VOICE_COUNT; i++) ASSERT_NE(SOUND_PlayFlat(s), nullptr) << i;
    EXPECT_EQ(SOUND_PlayFlat(s), nullptr);
    // The first voice uses the master and each later one a duplicate, so chains and voices match
    // in number. Stopping them releases the duplicates and leaves the master.
    EXPECT_EQ(chains_in_use(), SOUND_VOICE_COUNT);
    EXPECT_EQ(logdir.log(), "");
    SOUND_StopAll();
    EXPECT_EQ(chains_in_use(), 1);
    EXPECT_NE(SOUND_PlayFlat(s), nullptr);
}

TEST_F(SoundTest, OwnerVariableFollowsTheVoice) {
    SoundSample* s = load("STEP", 50);
    // SOUND_Play stores the voice here and the manager writes to the variable again when the voice
    // ends, so it has to live as long as the voice does.
    ref32<SoundVoice> owner = nullptr;
    SoundVoice* v = SOUND_Play(&owner, s, SND_FULL_VOLUME, nullptr, nullptr, nullptr, 32767, 1.0f, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(owner.get(), v);
    // 60 ms is past the end of the 50 ms sample. The lookup after the update then delivers the end
    // notice that clears the owner.
    testing_advance_clock(60);
    SOUND_Update(nullptr);
    SOUND_FindVoice(s);
    EXPECT_EQ(owner, nullptr) << "cleared by the end notice";

    v = SOUND_Play(&owner, s, SND_FULL_VOLUME, nullptr, nullptr, nullptr, 32767, 1.0f, 0);
    SOUND_StopVoice(v);
    EXPECT_EQ(owner, nullptr) << "cleared by the stop";
    // A newer voice in the same variable survives the old voice's late notice.
    SoundVoice* w = SOUND_Play(&owner, s, SND_FULL_VOLUME, nullptr, nullptr, nullptr, 32767, 1.0f, 0);
    // The notice may clear the variable only while it still holds v. An unconditional clear would
    // drop w, which is still playing, and its owner could no longer stop it.
    SOUND_FinishedCallback(v);
    EXPECT_EQ(owner.get(), w);
}

TEST_F(SoundTest, PlayOnceReusesOrRestarts) {
    SoundSample* s = load("BREATH", 500);
    SoundVoice* v = SOUND_PlayOnce(s, 0);
    ASSERT_NE(v, nullptr);
    testing_advance_clock(100);
    EXPECT_EQ(SOUND_PlayOnce(s, 0), v) << "the live voice, no second start";
    EXPECT_EQ(testing_sound_buffer_count(), 1);
    // With 1 the live voice is stopped and a new one starts; with 0, as above, it is returned
    // untouched.
    SoundVoice* w = SOUND_PlayOnce(s, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w, v);
    EXPECT_TRUE(v->mode & SND_STOPPED);
    EXPECT_EQ(SOUND_FindVoice(s), w);
    // Starting from 1 makes sure that the 0 below was really reported by the buffer.
    uint32_t play = 1;
    DSBuffer_GetCurrentPosition(w->chain->buffer, &play, nullptr);
    EXPECT_EQ(play, 0u) << "restarted from the beginning";

    // The frequency form: a live voice just takes the new frequency.
    EXPECT_EQ(SOUND_PlayFreqOnce(s, 0, 11025), w);
    EXPECT_EQ(buffer_freq(w), 11025u);
    SoundVoice* x = SOUND_PlayFreqOnce(s, 1, 44100);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(buffer_freq(x), 44100u);
    EXPECT_EQ(SOUND_IsPlaying(s), 1);
    SOUND_StopSample(s);
    EXPECT_EQ(SOUND_IsPlaying(s), 0);
}

TEST_F(SoundTest, VolumesAreScaledBySettings) {
    SoundSample* fx = load("FX");
    SoundSample* music = load("SONG", 100, 32767, SAMPLE_MUSIC);
    EXPECT_EQ(SOUND_ScaleVolume(0, 32767), 22936);  // SoundFX 70
    EXPECT_EQ(SOUND_ScaleVolume(SAMPLE_MUSIC, 32767), 32767);  // SoundMusic 100
    SoundVoice* a = SOUND_PlayFlat(fx);
    SoundVoice* b = SOUND_PlayFlat(music);
    EXPECT_EQ(buffer_volume(a), w95_volume_to_db(22936));
    EXPECT_EQ(buffer_volume(b), 0);
    // The voice keeps the unscaled volume and only the buffer gets the scaled one, 16384 * 70 /
    // 100 = 11468. That lets SOUND_ApplyVolumes recompute from the original after a change of
    // settings, without scaling twice.
    SOUND_SetVolume(a, 16384);
    EXPECT_EQ(a->base_volume, 16384);
    EXPECT_EQ(buffer_volume(a), w95_volume_to_db(16384 * 70 / 100));

    // The product is divided by 100 and truncated, so 99 at 30 gives 29. SAMPLE_MUSIC chooses the
    // music setting, and SAMPLE_LOOPS has no influence on the choice.
    struct { int fx, music, volume, flags, sent; } cases[] = {
        {70, 100, 32767, 0, 22936}, {0, 100, 32767, 0, 0}, {100, 50, 32767, SAMPLE_MUSIC, 16383},
        {50, 0, 1000, SAMPLE_MUSIC | SAMPLE_LOOPS, 0}, {30, 100, 99, SAMPLE_LOOPS, 29},
        // Settings far out of range, as a hand-edited file may hold them: the
        // volume stays inside the sound layer's range.
        {101, 100, 32767, 0, 32767}, {150, 100, 20000, 0, 30000},
        {100000, 100, 32767, 0, 32767}, {70, 100000, 32767, SAMPLE_MUSIC, 32767},
        {INT32_MAX, 100, 32767, 0, 32767}, {INT32_MIN, 100, 32767, 0, 0}, {-20, 100, 32767, 0, 0},
    };
    for (auto c : cases) {
        config.SoundFX = c.fx;
        config.SoundMusic = c.music;
        // INT32_MAX times 32767 does not fit in 32 bits, so the scaling must not multiply in int.
        // Results above 32767 are capped and negative settings give silence.
        EXPECT_EQ(SOUND_ScaleVolume(uint32_t(c.flags), c.volume), c.sent) << c.fx << "/" << c.music;
    }
    // A changed setting reaches the playing voices with the next apply.
    config.SoundFX = 100;
    config.SoundMusic = 50;
    // Voice a goes from its stored 16384 at 100 to 16384, and b from 32767 at 50 to 16383.
    SOUND_ApplyVolumes();
    EXPECT_EQ(buffer_volume(a), w95_volume_to_db(16384));
    EXPECT_EQ(buffer_volume(b), w95_volume_to_db(16383));
    // Above 100 % a voice plays at full volume, not at the level its buffer
    // had before.
    config.SoundFX = 150;
    SoundVoice* loud = SOUND_PlayFlat(fx);
    ASSERT_NE(loud, nullptr);
    EXPECT_EQ(buffer_volume(loud), 0);
}

TEST_F(SoundTest, LoadRefusesDuplicatesFullPoolAndBadImages) {
    SoundSample* first = load("SAME");
    ASSERT_NE(first, nullptr);
    // Names identify samples. The second load is refused and the first sample stays the one that
    // is found.
    EXPECT_EQ(load("SAME"), nullptr);
    EXPECT_EQ(SOUND_Find("SAME"), first);
    EXPECT_EQ(logdir.log(), "Duplicate sound SAME\n");

    Bytes good = write_tone_wav(WavSpec{}, 441, 0.5, 10);
    // A size of 0 stands for the whole image. The two other sizes claim less than the image needs:
    // one byte short of its data, and 30 bytes where the header alone takes 44.
    struct Case {
        const char* what;
        Bytes image;
        uint32_t size;
    } cases[] = {
        {"not PCM", write_tone_wav(WavSpec{1, 16, 22050, 16, false, 2}, 441, .5, 10), 0},
        {"three channels", write_tone_wav(WavSpec{3, 16, 22050, 16, false, 1}, 441, .5, 10), 0},
        {"12 bits", write_tone_wav(WavSpec{1, 12, 22050, 16, false, 1}, 441, .5, 10), 0},
        {"data past the item", good, uint32_t(good.size() - 1)},
        {"shorter than a header", good, 30},
        {"no data", write_wav(WavSpec{}, {}), 0},
        {"rate the device refuses", write_tone_wav(WavSpec{1, 16, 50, 16, false, 1}, 0, .5, 1000), 0},
    };
    for (Case& c : cases) {
        AppLogDir caselog("soundload");
        uint32_t size = c.size ? c.size : uint32_t(c.image.size());
        EXPECT_EQ(SOUND_Load("BAD", c.image.data(), size, 32767, 0), nullptr) << c.what;
        EXPECT_EQ(caselog.log(), "SndLoad failed\n") << c.what;
        // The one chain is the master of SAME. The rate case matters most here, as its image
        // parses and the refusal comes from the device.
        EXPECT_EQ(chains_in_use(), 1) << c.what << ": no chain stays taken";
    }

    AppLogDir full("soundload");
    // Counting starts at 1 because SAME already holds one sample. The temporary string is fine as
    // an argument, since load copies it into names first.
    for (int i = 1; i < SOUND_SAMPLE_COUNT; i++) ASSERT_NE(load(("S" + std::to_string(i)).c_str(), 5), nullptr);
    EXPECT_EQ(load("ONEMORE", 5), nullptr);
    EXPECT_EQ(full.log(), "Out of sound samples\n");
    SOUND_Free(SOUND_Find("S7"));
    // One freed sample makes room again. The refused load must not have registered its name, or
    // this one would be turned away as a duplicate.
    EXPECT_NE(load("ONEMORE", 5), nullptr);
}

TEST_F(SoundTest, WavHeadersOfEveryLayout) {
    // The data starts at 28 plus the size of the format chunk, so 16 gives 44 and 18 gives 46. The
    // flag in the third row adds another 12 bytes, hence 58, and a parser has to step over them
    // instead of assuming a fixed offset.
    struct Case {
        WavSpec spec;
        uint32_t data_at;
    } cases[] = {
        {{1, 16, 22050, 16, false, 1}, 44},
        {{2, 8, 11025, 18, false, 1}, 46},
        {{1, 8, 22050, 18, true, 1}, 58},
        {{2, 16, 44100, 16, false, 1}, 44},
    };
    for (const Case& c : cases) {
        Bytes pcm = make_tone_pcm(c.spec, 300, 0.5, 101);
        Bytes image = write_wav(c.spec, pcm);
        SoundWav w{};
        ASSERT_TRUE(SOUND_ParseWav(image.data(), uint32_t(image.size()), &w)) << c.data_at;
        // The parsed data pointer points into the image itself, so the image has to stay alive
        // while it is used.
        EXPECT_EQ(w.data - image.data(), ptrdiff_t(c.data_at));
        EXPECT_EQ(w.length, pcm.size());
        EXPECT_EQ(w.channels, c.spec.channels);
        EXPECT_EQ(w.bits, c.spec.bits);
        EXPECT_EQ(w.rate, c.spec.rate);
        EXPECT_EQ(w.block_align, c.spec.channels * c.spec.bits / 8);
        EXPECT_EQ(memcmp(w.data, pcm.data(), pcm.size()), 0);
    }
}

TEST_F(SoundTest, FailedPlayIsReportedAndFreesTheVoice) {
    SoundSample* s = load("ZAP", 100);
    // This voice keeps the master busy, which forces the failing play below to make a duplicate
    // that then has to be given back.
    SoundVoice* first = SOUND_PlayFlat(s);
    ASSERT_NE(first, nullptr);
    testing_sound_fail(SOUNDCALL_PLAY, DSERR_BUFFERLOST);
    ref32<SoundVoice> owner = nullptr;
    EXPECT_EQ(SOUND_Play(&owner, s, SND_FULL_VOLUME, nullptr, nullptr, nullptr, 32767, 1.0f, 0), nullptr);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(logdir.log(), "SndPlay failed for ZAP\n");
    EXPECT_EQ(chains_in_use(), 1) << "the duplicate made for the play went back";
    // An injected failure stays until it is reset, here with DS_OK, so that the next play gets as
    // far as the failing duplication.
    testing_sound_fail(SOUNDCALL_PLAY, DS_OK);
    testing_sound_fail(SOUNDCALL_DUPLICATE, DSERR_OUTOFMEMORY);
    EXPECT_EQ(SOUND_PlayFlat(s), nullptr);
    EXPECT_EQ(chains_in_use(), 1);
    testing_sound_fail_none();
    // Starts at 1 for the first voice, which still plays because the clock has not moved. A voice
    // lost in either failure would make the total too small.
    int n = 1;
    while (SOUND_PlayFlat(s)) n++;
    EXPECT_EQ(n, SOUND_VOICE_COUNT) << "no voice leaked";
}

TEST_F(SoundTest, PauseAndResume) {
    SoundSample* fx = load("FX", 200);
    SoundSample* song = load("SONG", 200, 32767, SAMPLE_MUSIC | SAMPLE_LOOPS);
    SoundVoice* a = SOUND_PlayFlat(fx);
    SoundVoice* m = SOUND_PlayFlat(song);
    testing_advance_clock(50);
    SOUND_PauseEffects();
    EXPECT_TRUE(a->mode & SND_PAUSED);
    EXPECT_FALSE(m->mode & SND_PAUSED) << "music plays on";
    EXPECT_FALSE(buffer_playing(a->chain));
    EXPECT_TRUE(buffer_playing(m->chain));
    // Far longer than the sample, so a pause that let time run on would end the voice here.
    testing_advance_clock(1000);
    SOUND_Update(nullptr);
    EXPECT_EQ(SOUND_FindVoice(fx), a) << "a paused voice is not reaped";
    // The effect is already paused at this point and only the music changes. The resume then has
    // to start both and keep the music looping.
    SOUND_PauseAll();
    EXPECT_FALSE(buffer_playing(m->chain));
    SOUND_ResumeAll();
    EXPECT_TRUE(buffer_playing(a->chain));
    EXPECT_TRUE(m->chain->flags & CHAIN_LOOPING);
    // 50 of the 200 ms were played before the pause, so 150 remain: 149 leave the voice alive and
    // 2 more end it.
    testing_advance_clock(149);
    EXPECT_EQ(SOUND_FindVoice(fx), a) << "goes on from where it was paused";
    testing_advance_clock(2);
    EXPECT_EQ(SOUND_FindVoice(fx), nullptr);

    // Pausing a voice whose buffer has already ended does nothing.
    SoundVoice* b = SOUND_PlayFlat(fx);
    testing_advance_clock(300);
    // The buffer ran out at 200 ms but no lookup has reaped it yet. The pause has to notice this
    // itself and mark the voice as ended; a paused mark would keep a finished voice from being
    // reaped.
    w95_sound_pause(b->chain);
    EXPECT_FALSE(b->chain->flags & CHAIN_PAUSED);
    EXPECT_TRUE(b->mode & SND_ENDED);
}

TEST_F(SoundTest, FreeStopsTheSampleFirst) {
    SoundSample* s = load("ENGINE", 100, 32767, SAMPLE_LOOPS);
    ref32<SoundVoice> o1 = nullptr, o2 = nullptr;
    SOUND_Play(&o1, s, SND_FULL_VOLUME, nullptr, nullptr, nullptr, 32767, 1.0f, 0);
    SOUND_Play(&o2, s, SND_FULL_VOLUME, nullptr, nullptr, nullptr, 32767, 1.0f, 0);
    // One voice plays on the master and one on a duplicate, so the free has to reach both and
    // clear both owners.
    EXPECT_EQ(testing_sound_buffer_count(), 2);
    SOUND_Free(s);
    EXPECT_EQ(o1, nullptr);
    EXPECT_EQ(o2, nullptr);
    EXPECT_EQ(testing_sound_buffer_count(), 0) << "no duplicate keeps playing a freed sample";
    EXPECT_EQ(chains_in_use(), 0);
    EXPECT_EQ(SOUND_Find("ENGINE"), nullptr);
    SOUND_Update(nullptr);
    EXPECT_NE(load("ENGINE"), nullptr);
}

TEST_F(SoundTest, LayerTableFullRefusesLoadsAndDuplicates) {
    // This test works directly on the lower layer, so the manager gives up the device first. It is
    // started again at the end because TearDown shuts it down.
    SOUND_Shutdown();
    ASSERT_EQ(w95_sound_initialize(), 1);
    Bytes pcm(400, 0);
    std::vector<SoundChain*> all;
    for (int i = 0; i < SOUND_CHAIN_COUNT; i++) {
        SoundChain* e = w95_sound_load(pcm.data(), 400, 16, 1, 22050, 2, 32767);
        ASSERT_NE(e, nullptr);
        all.push_back(e);
    }
    EXPECT_EQ(w95_sound_load(pcm.data(), 400, 16, 1, 22050, 2, 32767), nullptr);
    // An idle master plays in its own entry and needs no free one. The second play finds it busy,
    // needs an entry for a duplicate and gets none.
    ASSERT_EQ(w95_sound_play(all[0], 32767, 22050, 0, 1, nullptr), all[0]);
    EXPECT_EQ(w95_sound_play(all[0], 32767, 22050, 0, 1, nullptr), nullptr) << "no entry for a duplicate";
    EXPECT_EQ(testing_sound_buffer_count(), SOUND_CHAIN_COUNT);
    for (SoundChain* e : all) EXPECT_EQ(e->flags & CHAIN_IN_USE, CHAIN_IN_USE);
    // A failed buffer creation gives its entry back.
    w95_sound_free(all[5]);
    testing_sound_fail(SOUNDCALL_CREATE_BUFFER, DSERR_OUTOFMEMORY);
    EXPECT_EQ(w95_sound_load(pcm.data(), 400, 16, 1, 22050, 2, 32767), nullptr);
    testing_sound_fail(SOUNDCALL_CREATE_BUFFER, DS_OK);
    // The lock comes after the buffer exists, so this failure has to release the buffer as well as
    // the entry.
    testing_sound_fail(SOUNDCALL_LOCK, DSERR_GENERIC);
    EXPECT_EQ(w95_sound_load(pcm.data(), 400, 16, 1, 22050, 2, 32767), nullptr);
    testing_sound_fail_none();
    EXPECT_EQ(w95_sound_load(pcm.data(), 400, 16, 1, 22050, 2, 32767), all[5]);
    w95_sound_uninitialize();
    ASSERT_EQ(SOUND_Init(1), 1);
}

// ---- positional models ----

struct PositionalTest : SoundTest {
    // The manager gets a pointer to this array and reads it at each update, so a test moves the
    // source by writing to it.
    float where[3] = {0, 0, 0};
    SoundSample* s = nullptr;
    void SetUp() override {
        SoundTest::SetUp();
        // A long, looping sample keeps the voices alive, so only the updates change them.
        s = load("ALIEN", 5000, 32767, SAMPLE_LOOPS);
        ASSERT_NE(s, nullptr);
    }
    SoundVoice* play_at(float x, float y, float z, uint32_t bits, int volume = 30000) {
        where[0] = x;
        where[1] = y;
        where[2] = z;
        return SOUND_Play(nullptr, s, bits | SND_POINT, nullptr, where, nullptr, volume, 1.0f, 0);
    }
};

TEST_F(PositionalTest, RangeModelVolumeByDistance) {
    SoundListener cam = camera_at(0, 0, 0);
    // Full up to 20 units, silent from 250, and linear between: at 135 the factor is (250 - 135) /
    // 230 = 0.5, and at 242 it is 8 / 230, which gives 1043.
    struct { float dist; int volume; } cases[] = {
        {10, 30000}, {19.9f, 30000}, {135, 15000}, {250, 0}, {300, 0}, {20, 30000}, {242, 1043},
    };
    for (auto c : cases) {
        SoundVoice* v = play_at(0, c.dist, 0, SND_DISTANCE);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->current_volume, 0) << "starts silent without mode bit 1";
        EXPECT_EQ(buffer_volume(v), -2500);
        // The first update has no earlier distance to compare with, so it works out the voice's
        // volume without sending it. The buffer stays silent until the second update.
        SOUND_Update(&cam);
        EXPECT_EQ(v->current_volume, c.volume) << c.dist;
        EXPECT_EQ(buffer_volume(v), -2500) << "the first update only records the distance";
        EXPECT_FLOAT_EQ(v->last_distance, c.dist);
        SOUND_Update(&cam);
        EXPECT_EQ(buffer_volume(v), w95_volume_to_db(SOUND_ScaleVolume(0, c.volume))) << c.dist;
        SOUND_StopVoice(v);
        SOUND_Update(&cam);
    }
}

TEST_F(PositionalTest, RangeModelPanByDirection) {
    SoundListener cam = camera_at(0, 0, 0);
    // The pan is 32767 times the sideways part of the direction: (30, 40) is 50 away, so 30 / 50 =
    // 0.6 gives 19660. A source at the eye has no direction and gets the centre, without a
    // division by zero.
    struct { float x, y; int pan; } cases[] = {
        {50, 0, 32767}, {-50, 0, -32767}, {0, 50, 0}, {30, 40, 19660}, {0, 0, 0},
    };
    for (auto c : cases) {
        SoundVoice* v = play_at(c.x, c.y, 0, SND_PAN | SND_FULL_VOLUME);
        SOUND_Update(&cam);
        SOUND_Update(&cam);
        EXPECT_EQ(v->pan, c.pan) << c.x << "," << c.y;
        EXPECT_EQ(buffer_pan(v), w95_pan_to_device(c.pan));
        SOUND_StopVoice(v);
    }
}

TEST_F(PositionalTest, DopplerIsClamped) {
    SoundListener cam = camera_at(0, 0, 0);
    // The factor is 1 plus the units closed per frame * 30 / 1100, held between 0.25 and 3. From
    // 200 to 10 it would be 6.18 and from 10 to 200 it would be -4.18, so both limits are reached.
    struct { float from, to; double factor; } cases[] = {
        {100, 100, 1.0},
        {100, 89, 1.3},          // 11 units closer in a frame: 1 + 11 * 30 / 1100
        {200, 10, 3.0},          // approaching fast
        {10, 200, 0.25},         // leaving fast
        {100, 111, 0.7},
    };
    for (auto c : cases) {
        SoundVoice* v = play_at(0, c.from, 0, SND_DOPPLER | SND_FULL_VOLUME);
        SOUND_Update(&cam);
        EXPECT_EQ(buffer_freq(v), 22050u) << "no pitch before a distance is known";
        where[1] = c.to;
        SOUND_Update(&cam);
        EXPECT_NEAR(double(buffer_freq(v)), 22050 * c.factor, 1.0) << c.from << "->" << c.to;
        EXPECT_EQ(uint32_t(v->frequency), buffer_freq(v));
        SOUND_StopVoice(v);
    }
    // A frame factor of 0 (a clock wrap, a frame below one tick) gives no
    // Doppler at all instead of a division by zero.
    for (float factor : {0.0f, -1.0f}) {
        game_timer.factor = factor;
        SoundVoice* v = play_at(0, 200, 0, SND_DOPPLER | SND_FULL_VOLUME);
        SOUND_Update(&cam);
        where[1] = 100;
        SOUND_Update(&cam);
        EXPECT_EQ(buffer_freq(v), 22050u) << factor;
        SOUND_StopVoice(v);
    }
    game_timer.factor = 2.0f;  // a long frame: the same approach is half as fast
    SoundVoice* slow = play_at(0, 100, 0, SND_DOPPLER | SND_FULL_VOLUME);
    SOUND_Update(&cam);
    where[1] = 89;
    SOUND_Update(&cam);
    // The frame factor divides the speed: 11 units closer in a frame of factor 2 give 1 + 0.3 / 2
    // = 1.15.
    EXPECT_NEAR(double(buffer_freq(slow)), 22050 * 1.15, 1.0);
    SOUND_StopVoice(slow);
    game_timer.factor = 1.0f;

    // A source gone to infinity: the lowest pitch, then (infinity less
    // infinity) no pitch change rather than a NaN.
    SoundVoice* v = play_at(0, 50, 0, SND_DOPPLER | SND_FULL_VOLUME);
    SOUND_Update(&cam);
    where[1] = 1e30f;  // its square overflows: the distance is infinite
    SOUND_Update(&cam);
    // The lower limit applies: 22050 * 0.25 = 5512.5, truncated.
    EXPECT_EQ(buffer_freq(v), 5512u);
    SOUND_Update(&cam);
    EXPECT_EQ(buffer_freq(v), 22050u);
}

TEST_F(PositionalTest, SettledVoicesKeepTheirSecondUpdate) {
    SoundListener cam = camera_at(0, 0, 0);
    SoundVoice* v = play_at(40, 0, 0, SND_SETTLE | SND_DISTANCE | SND_PAN | SND_DOPPLER);
    SOUND_Update(&cam);
    where[0] = 135;
    // The second update is the first that can send values, so it is the one whose result a
    // settling voice keeps.
    SOUND_Update(&cam);
    int32_t vol = buffer_volume(v), pan = buffer_pan(v);
    uint32_t hz = buffer_freq(v);
    EXPECT_EQ(v->current_volume, 15000);
    EXPECT_EQ(pan, 9999);
    EXPECT_LT(hz, 22050u);
    // Settling replaces the positional bits by SND_FULL_VOLUME, so later updates leave the voice
    // alone. The move to the left below would otherwise change pan, volume and pitch.
    EXPECT_EQ(v->mode & (SND_SETTLE | SND_POSITIONAL | SND_FULL_VOLUME), SND_FULL_VOLUME);
    where[0] = -10;
    for (int i = 0; i < 3; i++) SOUND_Update(&cam);
    EXPECT_EQ(buffer_volume(v), vol);
    EXPECT_EQ(buffer_pan(v), pan);
    EXPECT_EQ(buffer_freq(v), hz);
}

TEST_F(PositionalTest, AttachedAndFixedSources) {
    SoundListener cam = camera_at(0, 0, 0);
    // An object at (0, 100, 0) turned a quarter: its +x offset of 35 points
    // along world +y, so the source is 135 away.
    float frame[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    float origin[3] = {0, 100, 0};
    float offset[3] = {35, 0, 0};
    // The offset is turned by the frame and added to the origin. Its first column is (0, 1, 0), so
    // (35, 0, 0) becomes (0, 35, 0) and the source lies at (0, 135, 0).
    SoundVoice* a = SOUND_Play(nullptr, s, SND_ATTACHED | SND_DISTANCE, offset, origin, frame, 30000, 1.0f, 0);
    float fixed[3] = {0, -135, 0};
    // A fixed source takes its world position from the offset argument. It lies behind the camera,
    // which makes no difference to the volume in the range model.
    SoundVoice* f = SOUND_Play(nullptr, s, SND_FIXED | SND_DISTANCE, fixed, nullptr, nullptr, 30000, 1.0f, 0);
    SoundVoice* o = SOUND_Play(nullptr, s, SND_DISTANCE, nullptr, nullptr, nullptr, 30000, 1.0f, 0);
    SoundListener far_cam = camera_at(0, -200, 0);
    SOUND_Update(&cam);
    EXPECT_EQ(a->current_volume, 15000);
    EXPECT_EQ(f->current_volume, 15000);
    EXPECT_EQ(o->current_volume, 30000) << "no position bits: the world origin";
    SOUND_Update(&far_cam);
    EXPECT_EQ(o->current_volume, 6521) << "200 away: 30000 x 50 / 230";
}

TEST_F(PositionalTest, ViewModelFollowsTheScope) {
    SOUND_SetViewMode();
    SoundListener cam = camera_at(0, 0, 0);
    SoundVoice* ahead = play_at(0, 100, 0, SND_DISTANCE);
    // One update is enough where only current_volume is compared, as that is computed at once; the
    // buffer would need a second.
    SOUND_Update(&cam);
    EXPECT_EQ(ahead->current_volume, 32767) << "30000 x 1.3 capped";
    SOUND_StopVoice(ahead);
    SoundVoice* far = play_at(0, 1000, 0, SND_DISTANCE);
    SOUND_Update(&cam);
    // With 2.4 as the zoom, 400 / 2.4 * 0.75 is 125; over 1000 units that is 0.125, and 1.3 times
    // this gives about 4875. The tolerance of 1 allows for float rounding.
    EXPECT_NEAR(far->current_volume, int(30000 * (400 / 2.4f) * 0.75f / 1000 * 1.3f), 1);
    SOUND_StopVoice(far);
    SoundVoice* aside = play_at(100, 100, 0, SND_DISTANCE);
    SOUND_Update(&cam);
    // x = (100 - 2) * 2 / 2.4 = 81.67; 1.3 - 0.8167 = 0.4833
    EXPECT_NEAR(aside->current_volume, 30000 * 0.48333, 3);
    SOUND_StopVoice(aside);
    SoundVoice* behind = play_at(0, -100, 0, SND_DISTANCE);
    SOUND_Update(&cam);
    EXPECT_EQ(behind->current_volume, 0);
    SOUND_StopVoice(behind);
    SoundVoice* here = play_at(0, 0, 0, SND_DISTANCE | SND_DOPPLER);
    SOUND_Update(&cam);
    // The second update is the first with a known distance, so only here could a Doppler factor
    // reach the buffer.
    SOUND_Update(&cam);
    EXPECT_EQ(here->current_volume, 32767) << "a source at the eye is heard, not NaN";
    EXPECT_EQ(buffer_freq(here), 22050u);
    SOUND_StopVoice(here);
    SoundVoice* side = play_at(10, 0, 0, SND_DISTANCE);
    SOUND_Update(&cam);
    EXPECT_EQ(side->current_volume, 0) << "beside the eye, in its plane";
    SOUND_StopVoice(side);

    // The scope's zoom is the level camera's: zoomed in twice as far, a far
    // source is heard at half the level.
    Camera scope{};
    scope.zoom = 4.8f;
    camera = &scope;
    SoundVoice* zoomed = play_at(0, 1000, 0, SND_DISTANCE);
    SOUND_Update(&cam);
    // The global points at a local object, so it is cleared before the test returns.
    camera = nullptr;
    EXPECT_NEAR(zoomed->current_volume, int(30000 * (400 / 4.8f) * 0.75f / 1000 * 1.3f), 1);
}

// A script or a computation can hand the manager a position or a listener
// that is not finite: both models leave the voice as the last finite update
// left it (pan, volume, pitch, distance), and take it up again once the
// values are finite.
TEST_F(PositionalTest, NonFiniteSourcesAndListenersChangeNothing) {
    const float values[] = {NAN, INFINITY, -INFINITY};
    // One of the two numbers is -1 in each row, so a single value is spoiled at a time, either in
    // the source or in the listener matrix.
    struct Target {
        const char* what;
        int source_axis;    // -1: a listener word
        int listener_word;
    } targets[] = {
        {"source x", 0, -1}, {"source y", 1, -1}, {"source z", 2, -1},
        {"listener x translation", -1, 3}, {"listener side row", -1, 0},
        {"listener back row x", -1, 8}, {"listener back row y", -1, 9}, {"listener depth", -1, 11},
    };
    for (int view = 0; view < 2; view++) {
        if (view) SOUND_SetViewMode();
        for (const Target& t : targets)
            for (float bad : values) {
                SCOPED_TRACE(std::string(view ? "view: " : "range: ") + t.what + " " + std::to_string(bad));
                SoundListener cam = camera_at(0, 0, 0);
                // The source lies off to one side and within hearing, so a lost pan or volume
                // would be noticed; silence in the middle would hide it.
                SoundVoice* v = play_at(60, 120, 0, SND_POSITIONAL);
                ASSERT_NE(v, nullptr);
                SOUND_Update(&cam);
                // Two updates are needed before the device buffer holds the computed values and
                // can serve as a reference.
                SOUND_Update(&cam);
                const int32_t pan = v->pan, volume = v->current_volume, hz = v->frequency;
                const int32_t device_volume = buffer_volume(v), device_pan = buffer_pan(v);
                const float distance = v->last_distance;
                ASSERT_GT(volume, 0);
                SoundListener bad_cam = cam;
                if (t.source_axis >= 0)
                    where[t.source_axis] = bad;
                else
                    bad_cam.m[t.listener_word] = bad;
                SOUND_Update(&bad_cam);
                EXPECT_EQ(v->pan, pan);
                EXPECT_EQ(v->current_volume, volume);
                EXPECT_EQ(v->frequency, hz);
                // The stored distance must stay finite too, since the next Doppler step subtracts
                // from it.
                EXPECT_EQ(v->last_distance, distance);
                EXPECT_EQ(buffer_volume(v), device_volume);
                EXPECT_EQ(buffer_pan(v), device_pan);
                EXPECT_EQ(buffer_freq(v), uint32_t(hz));
                where[0] = 60, where[1] = 120, where[2] = 0;
                SOUND_Update(&cam);
                EXPECT_EQ(v->current_volume, volume) << "finite again: heard as before";
                EXPECT_EQ(v->pan, pan);
                SOUND_StopVoice(v);
                // This update returns the stopped voice to the pool, so the 48 combinations do not
                // use up the voices.
                SOUND_Update(&cam);
            }
    }
}

// ---- what is heard ----

TEST_F(SoundTest, MixedToneHasTheLevelAndPanOfItsVoice) {
    SoundSample* s = load("TONE", 2000, 32767, 0, 0.5);
    std::vector<int16_t> out(2 * DS_MIX_RATE);
    // Reads off what is pending before the play, so that the next read covers the 200 ms of the
    // voice alone.
    testing_sound_read(out.data(), DS_MIX_RATE);
    float where[3] = {60, 0, 0};  // to the right of the camera
    SoundVoice* v = SOUND_Play(nullptr, s, SND_FULL_VOLUME | SND_PAN | SND_POINT, nullptr, where, nullptr,
                               32767, 1.0f, 0);
    SoundListener cam = camera_at(0, 0, 0);
    SOUND_Update(&cam);
    testing_advance_clock(200);
    size_t n = testing_sound_read(out.data(), DS_MIX_RATE);
    // 200 ms at 22050 frames a second are 4410 frames, each with a left and a right sample.
    ASSERT_EQ(n, 4410u);
    SOUND_Update(&cam);  // the pan arrives with the second update
    testing_advance_clock(200);
    std::vector<int16_t> panned(2 * DS_MIX_RATE);
    ASSERT_EQ(testing_sound_read(panned.data(), DS_MIX_RATE), 4410u);
    auto rms = [](const std::vector<int16_t>& b, size_t frames, int ch) {
        double sum = 0;
        for (size_t i = 0; i < frames; i++) sum += double(b[2 * i + ch]) * b[2 * i + ch];
        return sqrt(sum / frames);
    };
    // SoundFX 70: 22936, sent as -751 hundredths of a decibel.
    double level = 0.5 * 32767 / sqrt(2.0) * pow(10.0, -751 / 2000.0);
    EXPECT_NEAR(rms(out, n, 0), level, level * 0.01);
    EXPECT_NEAR(rms(out, n, 1), level, level * 0.01);
    EXPECT_NEAR(rms(panned, n, 1), level, level * 0.01);
    EXPECT_LT(rms(panned, n, 0), level * 0.001) << "the far side is attenuated by 99.99 dB";
    EXPECT_EQ(buffer_pan(v), 9999);
}

}  // namespace


namespace {

// The menu click of the sample text table registers and plays.
TEST_F(SoundTest, SampleMenuClickLoads) {
    Bytes click;
    for (const FtiItem& item : sample_fti_items())
        if (item.key == "SND_PUSH") click = item.bytes;
    ASSERT_FALSE(click.empty());
    EXPECT_EQ(click, sample_click_wav());
    SoundSample* s = SOUND_Load("SND_PUSH", click.data(), uint32_t(click.size()), 32767, 0);
    ASSERT_NE(s, nullptr);
    // The rate comes from the WAV header and differs from the 22050 Hz of the tones the fixture
    // loads.
    EXPECT_EQ(s->frequency, 11025);
    ASSERT_NE(SOUND_PlayOnce(s, 1), nullptr);
    testing_advance_clock(59);
    EXPECT_EQ(SOUND_IsPlaying(s), 1);
    testing_advance_clock(2);
    EXPECT_EQ(SOUND_IsPlaying(s), 0) << "a click of 60 ms";
}

}  // namespace

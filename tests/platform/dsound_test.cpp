/*
 * Exercises a DirectSound-style device and its software mixer against a clock the tests move by
 * hand, so cursor positions and mixed samples can be predicted to within a few frames. The fixture
 * opens the device, builds buffers from PCM data and drains the mixed stereo stream; releasing the
 * device is expected to free the buffers a test leaves behind. A mixing test discards old output,
 * starts a buffer, advances the clock and then measures what was mixed. The last test does without
 * the fixture and sends the stream through SDL's dummy audio driver.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "platform/dsound.h"
#include "platform/host_audio.h"
#include "platform/testing.h"

namespace {

// A buffer refuses volume, pan or frequency changes with DSERR_CONTROLUNAVAIL unless it was made
// with the matching flag, so the helper asks for all three by default.
constexpr uint32_t ALL_CTRL = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;

struct DeviceTest : ::testing::Test {
    DirectSound* ds = nullptr;
    void SetUp() override {
        testing_set_clock(100000);
        testing_sound_fail_none();
        ASSERT_EQ(DirectSoundCreate(&ds), DS_OK);
        ASSERT_EQ(DirectSound_SetCooperativeLevel(ds, nullptr, DSSCL_NORMAL), DS_OK);
    }
    void TearDown() override {
        testing_sound_fail_none();
        DirectSound_Release(ds);
        EXPECT_EQ(testing_sound_buffer_count(), 0);
    }

    DirectSoundBuffer* make(const void* pcm, uint32_t bytes, uint16_t channels, uint16_t bits, uint32_t rate,
                            uint32_t caps = ALL_CTRL) {
        // The block size and byte rate follow from the other fields: mono 16-bit at 22050 Hz gives
        // 2 bytes a frame and 44100 bytes a second.
        WaveFormat f{WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8, uint16_t(channels * bits / 8), bits};
        DSBufferDesc d{caps, bytes, &f};
        DirectSoundBuffer* b = nullptr;
        EXPECT_EQ(DirectSound_CreateSoundBuffer(ds, &d, &b), DS_OK);
        if (!b) return nullptr;
        void *p1, *p2;
        uint32_t n1, n2;
        EXPECT_EQ(DSBuffer_Lock(b, 0, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        // A lock of the full size from offset 0 does not wrap, so the first region holds the
        // entire buffer and pcm must supply that many bytes.
        memcpy(p1, pcm, n1);
        EXPECT_EQ(DSBuffer_Unlock(b, p1, n1, p2, n2), DS_OK);
        return b;
    }
    // A mono 16-bit sine of the given frequency and peak at 22050 Hz.
    DirectSoundBuffer* sine(double hz, double peak, uint32_t frames) {
        std::vector<int16_t> s(frames);
        for (uint32_t i = 0; i < frames; i++) s[i] = int16_t(lround(peak * sin(2 * M_PI * hz * i / 22050.0)));
        return make(s.data(), frames * 2, 1, 16, 22050);
    }
    bool playing(DirectSoundBuffer* b) {
        uint32_t st = 0;
        EXPECT_EQ(DSBuffer_GetStatus(b, &st), DS_OK);
        return st & DSBSTATUS_PLAYING;
    }
    std::vector<int16_t> read_all() {
        // Room for DS_MIX_RATE frames of two samples; the reader returns frames, hence the
        // doubling. Tests also call this just to drop earlier output, so that the next read starts
        // at the current clock time.
        std::vector<int16_t> out(2 * DS_MIX_RATE);
        out.resize(2 * testing_sound_read(out.data(), DS_MIX_RATE));
        return out;
    }
};

// Summing in double keeps the squares from overflowing an integer. The samples alternate left and
// right, ch picks the side, and an empty stream gives 0 instead of dividing by zero.
double rms(const std::vector<int16_t>& s, int ch) {
    double sum = 0;
    size_t n = s.size() / 2;
    for (size_t i = 0; i < n; i++) sum += double(s[2 * i + ch]) * s[2 * i + ch];
    return n ? sqrt(sum / n) : 0;
}

// Zero is grouped with the positive samples, so a tone that touches zero without going below it
// adds nothing. A sine crosses twice per cycle, so the count is about twice the number of cycles.
int zero_crossings(const std::vector<int16_t>& s, int ch) {
    int n = 0;
    for (size_t i = 1; i < s.size() / 2; i++)
        if ((s[2 * i - 2 + ch] < 0) != (s[2 * i + ch] < 0)) n++;
    return n;
}

TEST_F(DeviceTest, CapsGiveTheFlagsAndTheBytesAsMade) {
    std::vector<uint8_t> pcm(1001, 0x80);
    DirectSoundBuffer* b = make(pcm.data(), 1001, 1, 8, 11025, DSBCAPS_CTRLVOLUME);
    DSBCaps caps{};
    ASSERT_EQ(DSBuffer_GetCaps(b, &caps), DS_OK);
    EXPECT_EQ(caps.flags, DSBCAPS_CTRLVOLUME);
    EXPECT_EQ(caps.buffer_bytes, 1001u);
    EXPECT_EQ(DSBuffer_GetCaps(b, nullptr), DSERR_INVALIDPARAM);
    DSBuffer_Release(b);
    EXPECT_EQ(DSBuffer_GetCaps(b, &caps), DSERR_INVALIDPARAM);
}

TEST_F(DeviceTest, OneDeviceAtATimeAndNamedResults) {
    DirectSound* second = nullptr;
    EXPECT_EQ(DirectSoundCreate(&second), DSERR_ALLOCATED);
    EXPECT_EQ(second, nullptr);
    EXPECT_STREQ(ds_result_name(DSERR_ALLOCATED), "DSERR_ALLOCATED");
    EXPECT_STREQ(ds_result_name(DSERR_INVALIDPARAM), "DSERR_INVALIDPARAM");
    EXPECT_STREQ(ds_result_name(DS_OK), "DS_OK");
}

TEST_F(DeviceTest, SettersKeepRangesAndRefuseTheRest) {
    int16_t pcm[64] = {};
    DirectSoundBuffer* b = make(pcm, sizeof pcm, 1, 16, 22050);
    // The rows share one buffer and run in order: after is the value read back, so a refused
    // setting must show the one accepted before it. Volume 1, for example, is refused and leaves
    // the -10000 set just before.
    struct Case { const char* what; int32_t value; HRESULT want; int32_t after; } cases[] = {
        {"volume", 0, DS_OK, 0},          {"volume", -10000, DS_OK, -10000},
        {"volume", 1, DSERR_INVALIDPARAM, -10000}, {"volume", -10001, DSERR_INVALIDPARAM, -10000},
        {"pan", -10000, DS_OK, -10000},   {"pan", 10000, DS_OK, 10000},
        {"pan", 10001, DSERR_INVALIDPARAM, 10000}, {"pan", -10001, DSERR_INVALIDPARAM, 10000},
        {"freq", 100, DS_OK, 100},        {"freq", 100000, DS_OK, 100000},
        {"freq", 99, DSERR_INVALIDPARAM, 100000},  {"freq", 100001, DSERR_INVALIDPARAM, 100000},
        {"freq", 0, DSERR_INVALIDPARAM, 100000},
    };
    for (const Case& c : cases) {
        int32_t got = 0;
        if (!strcmp(c.what, "volume")) {
            EXPECT_EQ(DSBuffer_SetVolume(b, c.value), c.want) << c.what << " " << c.value;
            DSBuffer_GetVolume(b, &got);
        } else if (!strcmp(c.what, "pan")) {
            EXPECT_EQ(DSBuffer_SetPan(b, c.value), c.want) << c.what << " " << c.value;
            DSBuffer_GetPan(b, &got);
        } else {
            EXPECT_EQ(DSBuffer_SetFrequency(b, uint32_t(c.value)), c.want) << c.what << " " << c.value;
            uint32_t hz = 0;
            DSBuffer_GetFrequency(b, &hz);
            got = int32_t(hz);
        }
        EXPECT_EQ(got, c.after) << c.what << " " << c.value;
    }
    DirectSoundBuffer* plain = make(pcm, sizeof pcm, 1, 16, 22050, DSBCAPS_STATIC);
    EXPECT_EQ(DSBuffer_SetVolume(plain, -100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(DSBuffer_SetPan(plain, 100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(DSBuffer_SetFrequency(plain, 11025), DSERR_CONTROLUNAVAIL);
}

TEST_F(DeviceTest, RefusesFormatsItCannotPlay) {
    struct Case { uint16_t tag, ch, bits, align; uint32_t rate, bytes; HRESULT want; } cases[] = {
        {WAVE_FORMAT_PCM, 1, 16, 2, 22050, 100, DS_OK},
        {WAVE_FORMAT_PCM, 2, 8, 2, 11025, 100, DS_OK},
        {2, 1, 16, 2, 22050, 100, DSERR_BADFORMAT},             // not PCM
        {WAVE_FORMAT_PCM, 3, 16, 6, 22050, 96, DSERR_BADFORMAT},  // three channels
        {WAVE_FORMAT_PCM, 1, 12, 2, 22050, 100, DSERR_BADFORMAT},
        {WAVE_FORMAT_PCM, 2, 16, 2, 22050, 100, DSERR_BADFORMAT}, // alignment does not fit
        {WAVE_FORMAT_PCM, 1, 16, 2, 50, 100, DSERR_BADFORMAT},
        {WAVE_FORMAT_PCM, 1, 16, 2, 22050, 2, DSERR_INVALIDPARAM}, // below the smallest size
        {WAVE_FORMAT_PCM, 1, 16, 2, 22050, 101, DS_OK},  // a part frame at the end is kept
    };
    for (const Case& c : cases) {
        WaveFormat f{c.tag, c.ch, c.rate, c.rate * c.align, c.align, c.bits};
        DSBufferDesc d{ALL_CTRL, c.bytes, &f};
        DirectSoundBuffer* b = nullptr;
        EXPECT_EQ(DirectSound_CreateSoundBuffer(ds, &d, &b), c.want) << c.ch << "ch " << c.bits << "bit";
        EXPECT_EQ(b != nullptr, c.want == DS_OK);
        // Refused rows pass a null buffer here, so releasing null has to be harmless.
        DSBuffer_Release(b);
    }
}

TEST_F(DeviceTest, PlayCursorFollowsTheClock) {
    std::vector<int16_t> pcm(2205);  // 100 ms at 22050 Hz
    DirectSoundBuffer* b = make(pcm.data(), 4410, 1, 16, 22050);
    EXPECT_FALSE(playing(b));
    ASSERT_EQ(DSBuffer_Play(b, 0), DS_OK);
    EXPECT_TRUE(playing(b));
    // Half of 2205 frames is 1102.5, or 2205 bytes at 2 bytes a frame; the tolerance of 4 bytes
    // allows two frames either way.
    testing_advance_clock(50);
    uint32_t play = 0, write = 0;
    ASSERT_EQ(DSBuffer_GetCurrentPosition(b, &play, &write), DS_OK);
    EXPECT_NEAR(double(play), 2205.0, 4.0);  // half-way, in bytes
    testing_advance_clock(49);
    EXPECT_TRUE(playing(b));
    testing_advance_clock(1);
    EXPECT_FALSE(playing(b)) << "a one-shot buffer stops at its end";

    // Looping never ends; stop keeps the position, play goes on from it.
    ASSERT_EQ(DSBuffer_Play(b, DSBPLAY_LOOPING), DS_OK);
    // Ten full passes of 100 ms and 30 ms more, or 661.5 frames, which is byte 1323. That also
    // shows that playing a finished one-shot buffer again starts from the beginning.
    testing_advance_clock(1030);
    uint32_t st = 0;
    DSBuffer_GetStatus(b, &st);
    EXPECT_EQ(st, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    ASSERT_EQ(DSBuffer_Stop(b), DS_OK);
    DSBuffer_GetCurrentPosition(b, &play, &write);
    EXPECT_NEAR(double(play), 1323.0, 4.0);  // 30 ms into the loop
    testing_advance_clock(500);
    uint32_t still = 0;
    DSBuffer_GetCurrentPosition(b, &still, nullptr);
    EXPECT_EQ(still, play);
    ASSERT_EQ(DSBuffer_Play(b, 0), DS_OK);
    testing_advance_clock(69);
    EXPECT_TRUE(playing(b));
    testing_advance_clock(2);  // the 70 ms left, give or take a frame
    EXPECT_FALSE(playing(b));

    // Twice the frequency: half the time.
    ASSERT_EQ(DSBuffer_SetCurrentPosition(b, 0), DS_OK);
    ASSERT_EQ(DSBuffer_SetFrequency(b, 44100), DS_OK);
    ASSERT_EQ(DSBuffer_Play(b, 0), DS_OK);
    testing_advance_clock(49);
    EXPECT_TRUE(playing(b));
    testing_advance_clock(2);
    EXPECT_FALSE(playing(b));
    EXPECT_EQ(DSBuffer_SetCurrentPosition(b, 4410), DSERR_INVALIDPARAM);
}

TEST_F(DeviceTest, DuplicatesShareDataAndOutliveTheirMaster) {
    std::vector<int16_t> pcm(2205, 1000);
    DirectSoundBuffer* master = make(pcm.data(), 4410, 1, 16, 22050);
    DSBuffer_SetVolume(master, -300);
    DirectSoundBuffer* dup = nullptr;
    ASSERT_EQ(DirectSound_DuplicateSoundBuffer(ds, master, &dup), DS_OK);
    EXPECT_EQ(testing_sound_buffer_count(), 2);
    int32_t v = 0;
    DSBuffer_GetVolume(dup, &v);
    EXPECT_EQ(v, -300);
    EXPECT_FALSE(playing(dup));

    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(DSBuffer_Lock(master, 0, 2, &p1, &n1, &p2, &n2, 0), DS_OK);
    *static_cast<int16_t*>(p1) = 1234;
    DSBuffer_Unlock(master, p1, n1, p2, n2);
    ASSERT_EQ(DSBuffer_Lock(dup, 0, 2, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(*static_cast<int16_t*>(p1), 1234) << "one copy of the samples";
    DSBuffer_Unlock(dup, p1, n1, p2, n2);

    read_all();
    // The duplicate took the master's -300 when it was made but has its own setting from then on.
    // At volume 0 the samples reach the output unchanged, which the check for 1000 needs.
    ASSERT_EQ(DSBuffer_SetVolume(dup, 0), DS_OK);
    ASSERT_EQ(DSBuffer_Play(dup, 0), DS_OK);
    DSBuffer_Release(master);
    EXPECT_EQ(testing_sound_buffer_count(), 1);
    testing_advance_clock(50);
    std::vector<int16_t> out = read_all();
    ASSERT_GT(out.size(), 100u);
    // Index 300 is the left side of frame 150, well past the first sample, which was overwritten
    // with 1234.
    EXPECT_EQ(out[300], 1000) << "the duplicate still plays the shared samples";
    DSBuffer_Release(dup);
}

TEST_F(DeviceTest, LockWrapsAroundTheEnd) {
    std::vector<uint8_t> pcm(400, 0);
    DirectSoundBuffer* b = make(pcm.data(), 400, 1, 16, 22050);
    void *p1, *p2;
    uint32_t n1, n2;
    // Bytes 300 to 399 form the first region and bytes 0 to 99 the second, so p1 lies 300 bytes
    // after p2.
    ASSERT_EQ(DSBuffer_Lock(b, 300, 200, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(n2, 100u);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 300);
    EXPECT_EQ(DSBuffer_Unlock(b, p1, n1, p2, n2), DS_OK);
    EXPECT_EQ(DSBuffer_Lock(b, 0, 401, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // The flag overrides the offset 123 and the size 0. The whole buffer comes back in one piece,
    // so no second region is asked for.
    ASSERT_EQ(DSBuffer_Lock(b, 123, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 400u);
}

TEST_F(DeviceTest, InjectedFailuresChangeNothing) {
    int16_t pcm[64] = {};
    DirectSoundBuffer* b = make(pcm, sizeof pcm, 1, 16, 22050);
    testing_sound_fail(SOUNDCALL_PLAY, DSERR_BUFFERLOST);
    EXPECT_EQ(DSBuffer_Play(b, 0), DSERR_BUFFERLOST);
    EXPECT_FALSE(playing(b));
    testing_sound_fail(SOUNDCALL_PLAY, DS_OK);
    EXPECT_EQ(DSBuffer_Play(b, 0), DS_OK);
    testing_sound_fail(SOUNDCALL_FREQUENCY, DSERR_GENERIC);
    EXPECT_EQ(DSBuffer_SetFrequency(b, 11025), DSERR_GENERIC);
    uint32_t hz = 0;
    DSBuffer_GetFrequency(b, &hz);
    EXPECT_EQ(hz, 22050u);
    testing_sound_fail(SOUNDCALL_DUPLICATE, DSERR_OUTOFMEMORY);
    DirectSoundBuffer* dup = nullptr;
    EXPECT_EQ(DirectSound_DuplicateSoundBuffer(ds, b, &dup), DSERR_OUTOFMEMORY);
    EXPECT_EQ(dup, nullptr);
    EXPECT_EQ(testing_sound_buffer_count(), 1);
}

TEST(DeviceCreate, InjectedCreateFailure) {
    testing_sound_fail(SOUNDCALL_CREATE, DSERR_NODRIVER);
    // Starts from a non-null value so that the check proves a failed creation writes null; the
    // pointer is never followed.
    DirectSound* ds = reinterpret_cast<DirectSound*>(1);
    EXPECT_EQ(DirectSoundCreate(&ds), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    testing_sound_fail_none();
}

// The level of a full-scale-ish tone at each volume and pan, measured on the
// mixed output: the volume attenuates both sides, the pan the far side.
TEST_F(DeviceTest, MixedLevelFollowsVolumeAndPan) {
    // Volume and pan are in hundredths of a decibel. A positive pan lowers the left side and a
    // negative one the right, on top of the volume: -300 with pan 300 gives -6 dB left and -3 dB
    // right. The -200 entries stand for silence, which has no finite decibel value.
    struct Case { int32_t volume, pan; double left_db, right_db; } cases[] = {
        {0, 0, 0, 0},
        {-600, 0, -6, -6},
        {-2000, 0, -20, -20},
        {0, -600, 0, -6},
        {0, 1200, -12, 0},
        {-300, 300, -6, -3},
        {0, 10000, -200, 0},   // far side silent
        {-10000, 0, -200, -200},
    };
    DirectSoundBuffer* b = sine(441, 16000, 2205);
    double full = 16000 / sqrt(2.0);
    for (const Case& c : cases) {
        ASSERT_EQ(DSBuffer_SetVolume(b, c.volume), DS_OK);
        ASSERT_EQ(DSBuffer_SetPan(b, c.pan), DS_OK);
        read_all();
        ASSERT_EQ(DSBuffer_Play(b, DSBPLAY_LOOPING), DS_OK);
        // 100 ms is exactly one pass of the 2205-frame loop, so each sample is heard once wherever
        // the previous case left the cursor, and the level can be compared with the full sine.
        testing_advance_clock(100);
        std::vector<int16_t> out = read_all();
        DSBuffer_Stop(b);
        ASSERT_EQ(out.size(), 2u * 2205);
        for (int ch = 0; ch < 2; ch++) {
            double want_db = ch ? c.right_db : c.left_db;
            double got = rms(out, ch);
            if (want_db < -150)
                EXPECT_LT(got, 1.0) << c.volume << "/" << c.pan << " ch " << ch;
            else
                EXPECT_NEAR(20 * log10(got / full), want_db, 0.1) << c.volume << "/" << c.pan << " ch " << ch;
        }
    }
}

TEST_F(DeviceTest, MixerResamplesSumsAndSaturates) {
    // A 441 Hz tone played at twice its rate comes out at 882 Hz.
    DirectSoundBuffer* b = sine(441, 8000, 22050);
    read_all();
    DSBuffer_SetFrequency(b, 44100);
    DSBuffer_Play(b, DSBPLAY_LOOPING);
    testing_advance_clock(100);
    std::vector<int16_t> out = read_all();
    // In 100 ms at 44100 Hz the mixer consumes 4410 source frames, or 88.2 cycles of 50 frames,
    // with two crossings each.
    EXPECT_NEAR(zero_crossings(out, 0), 2 * 88.2, 2);
    EXPECT_NEAR(rms(out, 0), 8000 / sqrt(2.0), 60);
    DSBuffer_Stop(b);

    // Two loud constant buffers clip at the top of the range; 8-bit stereo
    // samples keep their sides.
    std::vector<int16_t> loud(200, 30000);
    DirectSoundBuffer* x = make(loud.data(), 400, 1, 16, 22050);
    DirectSoundBuffer* y = make(loud.data(), 400, 1, 16, 22050);
    uint8_t st8[200];
    for (int i = 0; i < 100; i++) {
        st8[2 * i] = 128 + 64;  // left +16384
        st8[2 * i + 1] = 128 - 64;
    }
    DirectSoundBuffer* z = make(st8, 200, 2, 8, 22050);
    read_all();
    DSBuffer_Play(x, DSBPLAY_LOOPING);
    DSBuffer_Play(y, DSBPLAY_LOOPING);
    testing_advance_clock(10);
    out = read_all();
    ASSERT_FALSE(out.empty());
    // The sum 30000 + 30000 is 60000, which would wrap to a negative 16-bit value if it were not
    // clamped.
    EXPECT_EQ(out[100], 32767);
    DSBuffer_Stop(x);
    DSBuffer_Stop(y);
    read_all();
    DSBuffer_Play(z, DSBPLAY_LOOPING);
    testing_advance_clock(10);
    out = read_all();
    ASSERT_FALSE(out.empty());
    // 8-bit samples are unsigned around 128: 192 becomes 64 * 256 = 16384 and 64 becomes -64 * 256
    // = -16384. Even indexes are left, odd ones right.
    EXPECT_EQ(out[100], 16384);
    EXPECT_EQ(out[101], -16384);
}

TEST_F(DeviceTest, StreamHoldsEachChangeAtItsMoment) {
    std::vector<int16_t> pcm(22050, 10000);
    DirectSoundBuffer* b = make(pcm.data(), 44100, 1, 16, 22050);
    read_all();
    testing_advance_clock(10);
    DSBuffer_Play(b, 0);
    testing_advance_clock(10);
    DSBuffer_Stop(b);
    testing_advance_clock(10);
    // The stream is read only once, after the stop, so the mixer must have placed play and stop at
    // their own times. 10 ms is 220.5 frames, which puts the tone at about frames 220 to 441; the
    // frames checked below, 100, 330 and 600, lie well inside the three stretches.
    std::vector<int16_t> out = read_all();
    ASSERT_NEAR(double(out.size()) / 2, 661.5, 1.0);
    int loud = 0;
    for (size_t i = 0; i < out.size() / 2; i++) loud += out[2 * i] == 10000;
    EXPECT_NEAR(loud, 220.5, 1.0) << "the 10 ms between play and stop, read after both";
    EXPECT_EQ(out[2 * 100], 0);
    EXPECT_EQ(out[2 * 330], 10000);
    EXPECT_EQ(out[2 * 600], 0);
}

TEST_F(DeviceTest, RecordsTheStreamAsWav) {
    std::string dir = testing_temp_dir("dsound");
    std::string path = dir + "/out.wav";
    std::vector<int16_t> pcm(2205, 5000);
    DirectSoundBuffer* b = make(pcm.data(), 4410, 1, 16, 22050);
    read_all();
    ASSERT_TRUE(testing_sound_record(path.c_str()));
    DSBuffer_Play(b, 0);
    testing_advance_clock(200);
    read_all();
    // A null path ends the recording, which must happen before the file is read so that its size
    // and header are complete.
    ASSERT_TRUE(testing_sound_record(nullptr));
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(100000);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    // A 44-byte header, then 200 ms at 22050 Hz, which is 4410 frames of 4 bytes. The data length
    // sits at offset 40, just before the samples.
    ASSERT_EQ(bytes.size(), 44u + 4410 * 4);
    EXPECT_EQ(memcmp(bytes.data(), "RIFF", 4), 0);
    uint32_t data_len;
    memcpy(&data_len, &bytes[40], 4);
    EXPECT_EQ(data_len, 4410u * 4);
    int16_t first;
    memcpy(&first, &bytes[44], 2);
    EXPECT_EQ(first, 5000);
}

}  // namespace

namespace {

// The real output path on SDL's dummy driver: the host's pump takes the
// mixed stream.
TEST(HostAudio, PumpHandsTheStreamToTheDevice) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Headless mode is switched off for the creation of the device alone. It is restored before
    // the skip or an assertion can end the test early.
    setenv("ZEF_HEADLESS", "0", 1);
    testing_set_clock(7000);
    DirectSound* ds = nullptr;
    HRESULT r = DirectSoundCreate(&ds);
    setenv("ZEF_HEADLESS", "1", 1);
    if (r == DSERR_NODRIVER) GTEST_SKIP() << "no SDL audio here";
    ASSERT_EQ(r, DS_OK);
    std::vector<int16_t> pcm(2205, 3000);
    WaveFormat f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16};
    DSBufferDesc d{DSBCAPS_CTRLVOLUME, 4410, &f};
    DirectSoundBuffer* b = nullptr;
    ASSERT_EQ(DirectSound_CreateSoundBuffer(ds, &d, &b), DS_OK);
    DSBuffer_Play(b, DSBPLAY_LOOPING);
    testing_advance_clock(100);
    host_audio_pump();
    int16_t out[64];
    EXPECT_EQ(testing_sound_read(out, 32), 0u) << "the pump took everything mixed";
    testing_advance_clock(10);
    host_audio_pump();
    // The second pump finds nothing newly mixed, as the clock has not moved, and must cope with
    // that.
    host_audio_pump();
    // The buffer is still looping here; releasing the device must free it all the same.
    DirectSound_Release(ds);
    EXPECT_EQ(testing_sound_buffer_count(), 0);
}

}  // namespace

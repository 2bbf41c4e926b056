// The frame clock and the movie's audio on the sound stand-in and the
// virtual clock.
#include "tests/movie/movie_fixture.h"

namespace {

TEST_F(MovieTest, TimerPeriodIsRateTimesSubdivisionInMilliseconds) {
    struct Case {
        uint32_t rate;
        uint16_t sub;
        int status;
        int32_t period;
    } cases[] = {
        {66667, 1, MOVIE_OK, -67},
        {8333, 8, MOVIE_OK, -67},
        {499, 1, MOVIE_OK, 0},
        {500, 1, MOVIE_OK, -1},
        {0xFFFFFFFFu, 1, MOVIE_OK, -4294967},        // past 32 bits before the division
        {100000, 0xFFFF, MOVIE_OK, -6553500},        // the product past 32 bits
        {0xFFFFFFFFu, 0xFFFF, MOVIE_ERR_TIMER, 0},
        {2147483647u, 1000, MOVIE_OK, -2147483647},
        {2147483647u, 1001, MOVIE_ERR_TIMER, 0},
    };
    for (const Case& c : cases) {
        g_movie.clock_running = false;
        g_movie.period = 0;
        EXPECT_EQ(CreateMovieTimer(c.rate, c.sub), c.status) << c.rate << " x " << c.sub;
        if (c.status == MOVIE_OK) {
            EXPECT_EQ(g_movie.period, c.period) << c.rate << " x " << c.sub;
            EXPECT_EQ(GetMovieClock(), c.period);
        }
    }
    // A timer past 31 bits ends the movie.
    ASSERT_EQ(prep(movie_of({{mve_create_timer(2147483647u, 1001), mve_show_frame(0, 0, 0)}})), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_ERR_TIMER);
}

TEST_F(MovieTest, SecondTimerRestartsOnlyForAnotherPeriod) {
    ASSERT_EQ(CreateMovieTimer(100000, 1), MOVIE_OK);
    testing_advance_clock(30);
    EXPECT_EQ(GetMovieClock(), -70);
    ASSERT_EQ(CreateMovieTimer(50000, 2), MOVIE_OK);   // the same 100 ms
    EXPECT_EQ(GetMovieClock(), -70);
    ASSERT_EQ(CreateMovieTimer(40000, 1), MOVIE_OK);
    EXPECT_EQ(GetMovieClock(), -40);
    StopMovieClock();
    EXPECT_EQ(GetMovieClock(), 0);
    EXPECT_EQ(WaitMovieFrame(-10), 0);
}

TEST_F(MovieTest, FrameWaitEndsAQuarterPeriodPastZeroAndMovesOnOnePeriod) {
    ASSERT_EQ(CreateMovieTimer(100000, 1), MOVIE_OK);
    uint32_t t0 = timeGetTime();
    EXPECT_EQ(WaitMovieFrame(g_movie.period >> 2), 0);
    EXPECT_EQ(timeGetTime() - t0, 125u);
    EXPECT_EQ(GetMovieClock(), -75);
    EXPECT_EQ(WaitMovieFrame(g_movie.period >> 2), 0);
    EXPECT_EQ(timeGetTime() - t0, 225u);
    testing_advance_clock(300);
    EXPECT_EQ(WaitMovieFrame(g_movie.period >> 2), 200);   // late: no wait
    EXPECT_EQ(timeGetTime() - t0, 525u);
    DelayMovieClock();
    EXPECT_EQ(GetMovieClock(), 25);
}

// A damaged file's hour-long frame: waited whole while nothing comes, and
// cut short by a close waiting for the window, which stays queued for the
// movie's message loop.
TEST_F(MovieTest, AnHourLongFrameWaitsWholeUnlessACloseWaits) {
    ASSERT_EQ(CreateMovieTimer(3600000000u, 1), MOVIE_OK);
    uint32_t t0 = timeGetTime();
    EXPECT_EQ(WaitMovieFrame(g_movie.period >> 2), 0);
    EXPECT_EQ(timeGetTime() - t0, 4500000u);
    ASSERT_TRUE(win_post_message(nullptr, WM_CLOSE, 0, 0));
    t0 = timeGetTime();
    EXPECT_LT(WaitMovieFrame(g_movie.period >> 2), 0);
    EXPECT_EQ(timeGetTime() - t0, 0u);
    WinMsg m;
    EXPECT_TRUE(win_peek_message(&m, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE));
}

TEST_F(MovieTest, LateFramesAreSkippedButNeverTwoInARow) {
    ASSERT_EQ(CreateMovieTimer(100000, 1), MOVIE_OK);
    struct Step {
        uint32_t late_by;   // ms the clock moves on before the frame's wait
        int count;          // palette entries the frame hands over
        bool late, skipped;
    } steps[] = {
        {0, 0, false, false},
        {200, 0, true, true},     // more than half a period late
        {200, 0, false, false},   // the frame after a skip is never skipped
        {200, 0, true, true},
        {0, 0, false, false},
        {200, 3, true, false},    // a palette change is always shown
        {200, 0, true, true},
        {40, 0, false, false},    // within half a period
    };
    uint32_t skipped_before = 0;
    for (const Step& s : steps) {
        testing_advance_clock(s.late_by);
        ServiceMovieAudio();
        EXPECT_EQ(g_movie.late_flag, s.late) << s.late_by;
        MovieShowStep(0, s.count, 0);
        EXPECT_EQ(g_movie.frame_skipped, s.skipped);
        EXPECT_EQ(g_movie.skipped - skipped_before, s.skipped ? 1u : 0u);
        skipped_before = g_movie.skipped;
        // Waits that come late stay late: start each frame on time again.
        StartMovieClock(g_movie.period);
    }
}

// ---- the sound buffer ----

struct AudioTest : MovieTest {
    std::vector<uint8_t> buffer_bytes() {
        void *p1, *p2;
        uint32_t n1, n2;
        std::vector<uint8_t> out;
        if (DSBuffer_Lock(g_movie.audio, 0, g_movie.audio_bytes, &p1, &n1, &p2, &n2, 0) != DS_OK) return out;
        out.assign(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
        DSBuffer_Unlock(g_movie.audio, p1, n1, p2, n2);
        return out;
    }
    bool playing() {
        uint32_t st = 0;
        DSBuffer_GetStatus(g_movie.audio, &st);
        return st & DSBSTATUS_PLAYING;
    }
    uint32_t cursor() {
        uint32_t p = 0;
        DSBuffer_GetCurrentPosition(g_movie.audio, &p, nullptr);
        return p;
    }
};

TEST_F(AudioTest, BufferIsOneAndAHalfTimesTheLengthInWholeWords) {
    ASSERT_EQ(CreateMovieAudio(1001, 1, 22050, 1, 1), 1);
    EXPECT_EQ(g_movie.audio_bytes, 1500u);
    DSBCaps caps{};
    ASSERT_EQ(DSBuffer_GetCaps(g_movie.audio, &caps), DS_OK);
    EXPECT_EQ(caps.flags, 0xE0u);
    EXPECT_TRUE(g_movie.stereo && g_movie.bits16 && g_movie.compressed);
    ReleaseMovieAudio();
    testing_sound_fail(SOUNDCALL_CREATE_BUFFER, DSERR_OUTOFMEMORY);
    EXPECT_EQ(CreateMovieAudio(1000, 0, 22050, 1, 0), 0);
    testing_sound_fail_none();
    SetMovieSound(nullptr);
    EXPECT_EQ(CreateMovieAudio(1000, 0, 22050, 1, 0), 1);   // plays silently
    EXPECT_EQ(g_movie.audio, nullptr);
    // The opcode's failure ends the movie.
    SetMovieSound(ds);
    testing_sound_fail(SOUNDCALL_CREATE_BUFFER, DSERR_OUTOFMEMORY);
    ASSERT_EQ(prep(movie_of({{mve_audio_buffers(0, 0, 22050, 1000), mve_show_frame(0, 0, 0)}})), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_ERR_SOUND);
}

TEST_F(AudioTest, SilenceIs0x80InEightBitAnd0x00InSixteenBit) {
    for (int bits16 = 0; bits16 < 2; bits16++) {
        ASSERT_EQ(CreateMovieAudio(400, 0, 22050, bits16, 0), 1);
        void *p1, *p2;
        uint32_t n1, n2;
        ASSERT_EQ(DSBuffer_Lock(g_movie.audio, 0, 600, &p1, &n1, &p2, &n2, 0), DS_OK);
        memset(p1, 0x55, n1);
        DSBuffer_Unlock(g_movie.audio, p1, n1, p2, n2);
        QueueMovieAudio(nullptr, 100);
        std::vector<uint8_t> b = buffer_bytes();
        for (int i = 0; i < 100; i++) ASSERT_EQ(b[i], bits16 ? 0x00 : 0x80) << i;
        EXPECT_EQ(b[100], 0x55);
        EXPECT_EQ(g_movie.write_pos, 100u);
        ReleaseMovieAudio();
    }
}

TEST_F(AudioTest, TheSixtiethQueuedFrameIsDroppedButItsLengthKept) {
    ASSERT_EQ(CreateMovieAudio(40000, 0, 22050, 1, 0), 1);
    for (int i = 0; i < 59; i++) QueueMovieAudio(nullptr, 100);
    EXPECT_EQ(g_movie.ring_write, 59);
    EXPECT_EQ(g_movie.write_pos, 5900u);
    EXPECT_EQ(g_movie.ring[58], 5800u);
    QueueMovieAudio(nullptr, 36);
    EXPECT_EQ(g_movie.ring_write, 59);
    EXPECT_EQ(g_movie.write_pos, 5900u);
    EXPECT_EQ(g_movie.last_length, 36u);
}

TEST_F(AudioTest, DpcmDeltasAndTheSixteenBitWrap) {
    struct Case {
        uint8_t delta;
        int16_t value;
    } cases[] = {{0, 0},     {1, 1},      {43, 43},     {44, 47},    {45, 51},     {100, 6202},
                 {120, -29973}, {126, -5481}, {127, -1}, {128, 1},   {129, 1},     {130, 5481},
                 {211, -51},  {212, -47},  {213, -43},  {255, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(MovieDpcmTable[c.delta], c.value) << int(c.delta);
        EXPECT_EQ(mve_dpcm_delta(c.delta), c.value) << int(c.delta);   // the writer's own table agrees
    }
    uint8_t out[4];
    const uint8_t up[2] = {1, 119};   // +1, then +32589
    EXPECT_EQ(DecodeDpcmMono(out, up, 2, 32767), uint16_t(32767 + 1 + 32589));
    EXPECT_EQ(out[0] | (out[1] << 8), 0x8000);
    const uint8_t pair[2] = {255, 1};
    EXPECT_EQ(DecodeDpcmStereo(out, pair, 1, 0x7FFF0000u), 0x8000FFFFu);
    EXPECT_EQ(out[0] | (out[1] << 8), 0xFFFF);
    EXPECT_EQ(out[2] | (out[3] << 8), 0x8000);
}

TEST_F(AudioTest, CompressedFrameWrappingAtTheEndKeepsItsPredictor) {
    // Mono: 1000 samples of a ramp, queued where the buffer's end cuts it.
    std::vector<int16_t> s(1000);
    for (int i = 0; i < 1000; i++) s[i] = int16_t(i * 37 - 15000);
    Bytes coded = mve_dpcm_mono(s.data(), s.size());
    ASSERT_EQ(CreateMovieAudio(2000, 0, 22050, 1, 1), 1);   // S = 3000
    QueueMovieAudio(nullptr, 2200);
    QueueMovieAudio(coded.data(), 2000);
    EXPECT_EQ(g_movie.write_pos, 1200u);
    std::vector<uint8_t> b = buffer_bytes();
    for (int i = 0; i < 1000; i++) {
        uint32_t at = (2200 + 2 * i) % 3000;
        int16_t got = int16_t(b[at] | (b[at + 1] << 8));
        ASSERT_NEAR(got, s[i], 40) << i;
    }
    EXPECT_EQ(MovieAudioSourceBytes(2000), coded.size());
}

TEST_F(AudioTest, CompressedSourceKeepsInStepWithTheOutputBytes) {
    // One delta byte for every two output bytes past the clear start, also
    // for a piece that ends inside a stereo pair (a cut at the buffer's end
    // after a frame of odd length): the next piece then starts on the delta
    // of its own first sample.
    struct Case {
        int stereo, first;
        uint32_t n, advance;
    } cases[] = {
        {0, 1, 10, 2 + 4}, {0, 0, 10, 5}, {1, 1, 12, 4 + 4}, {1, 1, 10, 4 + 3}, {1, 0, 10, 5}, {1, 0, 6, 3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(CreateMovieAudio(1000, c.stereo, 22050, 1, 1), 1);
        uint8_t src[32] = {}, out[32];
        const uint8_t* p = src;
        WriteMovieAudio(out, &p, c.n, 0, c.first);
        EXPECT_EQ(uint32_t(p - src), c.advance) << "stereo " << c.stereo << " first " << c.first << " n " << c.n;
        ReleaseMovieAudio();
    }
}

TEST_F(AudioTest, ServiceStartsStopsAndCatchesUp) {
    // A period of 100 ms; the clock is held still so only the sound's own
    // waits move time. A frame is 4400 bytes (100 ms), the buffer six of them.
    ASSERT_EQ(CreateMovieTimer(100000, 1), MOVIE_OK);
    ASSERT_EQ(CreateMovieAudio(17600, 0, 22050, 1, 0), 1);
    ASSERT_EQ(g_movie.audio_bytes, 26400u);
    for (int i = 0; i < 3; i++) QueueMovieAudio(nullptr, 4400);
    StopMovieClock();
    // Not playing, the frame written: it starts at the frame's start.
    ServiceMovieAudio();
    EXPECT_TRUE(playing());
    EXPECT_EQ(cursor(), 0u);
    EXPECT_EQ(g_movie.ring_read, 1);
    EXPECT_EQ(GetMovieClock(), -100);

    // The sound lags behind: the frames wait until the cursor passes the
    // previous frame's start (0), 400 bytes on.
    StopMovieClock();
    ASSERT_EQ(DSBuffer_SetCurrentPosition(g_movie.audio, 26000), DS_OK);
    uint32_t t0 = timeGetTime();
    ServiceMovieAudio();
    uint32_t waited = timeGetTime() - t0;
    EXPECT_GE(waited, 9u);
    EXPECT_LE(waited, 11u);
    EXPECT_EQ(GetMovieClock(), -125);
    EXPECT_TRUE(playing());
    EXPECT_EQ(g_movie.ring_read, 2);

    // Far behind: the wait gives up after a period; the cursor is then
    // outside what was written and the sound stops.
    StopMovieClock();
    ASSERT_EQ(DSBuffer_SetCurrentPosition(g_movie.audio, 20000), DS_OK);
    t0 = timeGetTime();
    ServiceMovieAudio();
    waited = timeGetTime() - t0;
    EXPECT_GE(waited, 100u);
    EXPECT_LE(waited, 101u);
    EXPECT_FALSE(playing());
    EXPECT_EQ(g_movie.ring_read, 3);

    // Stopped with the next frame written: it starts again at that frame.
    QueueMovieAudio(nullptr, 4400);
    StopMovieClock();
    ServiceMovieAudio();
    EXPECT_TRUE(playing());
    EXPECT_EQ(cursor(), 13200u);
    EXPECT_EQ(g_movie.ring_read, 4);
}

}  // namespace

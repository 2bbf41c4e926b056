#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "main/app/clock.h"
#include "main/app/winmain.h"
#include "main/frontend/savegame.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/main/app/applog.h"
#include "tools/zefdata/bytes.h"
#include "tools/zefdata/packetfile.h"

namespace {

struct ClockTest : ::testing::Test {
    void SetUp() override {
        testing_set_clock(100000);
        frame_last_time = 0;
        frame_deadline = 0;
        playback_game_ticks = playback_real_ticks = 0;
        playback_skips = 0;
        draw_this_frame = 1;
        game_state.frame_wait_enabled = 1;
        demo_playing = demo_recording = 0;
        reset_frame_timer(&game_timer);
        reset_frame_timer(&playback_timer);
    }
    void TearDown() override {
        savegame_end_demo();
        game_state.frame_wait_enabled = 1;
    }
    // Starts the clock with a first frame at the current time.
    void start() { wait_frame(&game_timer); }
};

TEST_F(ClockTest, TicksBecomeTurnsRemainderAndSmoothedFactor) {
    struct Case {
        int32_t ticks;
        float factor, smoothed;
        int32_t turns, remainder;
    } cases[] = {
        {1, 0.25f, 0.8125f, 1, 0},   // 10 ms: raised to one turn, the tick dropped
        {4, 1.0f, 1.0f, 1, 0},       // 34 ms
        {6, 1.5f, 1.125f, 1, 2},     // 50 ms: two ticks carried
        {16, 4.0f, 1.75f, 4, 0},
        {17, 4.25f, 1.8125f, 4, 1},  // four turns and one tick carried
        {20, 5.0f, 4.0f, 4, 0},      // five turns: clamped, smoothing given up
        {48, 12.0f, 4.0f, 4, 0},     // 400 ms
        {0, 0.0f, 0.75f, 1, 0},
        {-5, -1.25f, 0.4375f, 1, 0},       // a bad recording
        {0x7FFFFFFF, 536870912.0f, 4.0f, 4, 0},
    };
    for (const Case& c : cases) {
        FrameTimer t;
        reset_frame_timer(&t);
        t.ticks = c.ticks;
        update_frame_rate(&t);
        SCOPED_TRACE(c.ticks);
        EXPECT_FLOAT_EQ(t.factor, c.factor);
        EXPECT_FLOAT_EQ(t.smoothed_factor, c.smoothed);
        EXPECT_FLOAT_EQ(t.seconds, c.smoothed * (1.0f / 30.0f));
        EXPECT_EQ(t.turns, c.turns);
        EXPECT_EQ(t.remainder, c.remainder);
    }
}

TEST_F(ClockTest, CarriedTicksMakeTheNextTurnAndAHighAverageClamps) {
    FrameTimer t;
    reset_frame_timer(&t);
    t.ticks = 6;
    update_frame_rate(&t);
    t.ticks = 2;
    update_frame_rate(&t);
    EXPECT_EQ(t.turns, 1);
    EXPECT_EQ(t.remainder, 0);
    // An average above 4 clamps even at four turns, dropping the carry.
    t.smoothed_factor = 4.0f;
    t.ticks = 17;
    update_frame_rate(&t);
    EXPECT_EQ(t.turns, 4);
    EXPECT_EQ(t.remainder, 0);
    EXPECT_FLOAT_EQ(t.smoothed_factor, 4.0f);
    EXPECT_FLOAT_EQ(t.seconds, 0.13333334f);
}

TEST_F(ClockTest, ResetGivesOneTurnOfFourTicks) {
    FrameTimer t{9.0f, 3, 7, 2.0f, 1.0f, 3};
    reset_frame_timer(&t);
    EXPECT_FLOAT_EQ(t.factor, 1.0f);
    EXPECT_EQ(t.turns, 1);
    EXPECT_EQ(t.ticks, 4);
    EXPECT_FLOAT_EQ(t.smoothed_factor, 1.0f);
    EXPECT_FLOAT_EQ(t.seconds, 0.033333335f);
    EXPECT_EQ(t.remainder, 0);
}

TEST_F(ClockTest, FirstWaitStartsTheClock) {
    game_timer.ticks = 99;
    wait_frame(&game_timer);
    EXPECT_EQ(frame_last_time, 100000u);
    EXPECT_EQ(frame_deadline, 100034u);
    EXPECT_EQ(game_timer.ticks, 4);
    EXPECT_EQ(timeGetTime(), 100000u);  // no hold on the first call
}

TEST_F(ClockTest, FrameLengthsBecomeTicksWithTheFractionCarried) {
    // Frame lengths in ms after the hold, the ticks counted and the mark's
    // advance: whole ticks times 8.3333333, truncated.
    struct Case {
        uint32_t ms;
        int32_t ticks;
        uint32_t mark_advance;
    } cases[] = {
        {34, 4, 33}, {50, 6, 49}, {42, 5, 41}, {25, 3, 24}, {100, 12, 99}, {400, 48, 399},
    };
    for (const Case& c : cases) {
        SetUp();
        start();
        // The hold makes up the difference to 34 ms itself.
        testing_advance_clock(c.ms > 34 ? c.ms : 0);
        if (c.ms < 34) {
            frame_deadline = frame_last_time + c.ms;  // hold for exactly this frame length
        }
        wait_frame(&game_timer);
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(game_timer.ticks, c.ticks);
        EXPECT_EQ(frame_last_time, 100000u + c.mark_advance);
        EXPECT_EQ(frame_deadline, frame_last_time + 34);
    }
}

TEST_F(ClockTest, HoldMakesEveryFrameAtLeast34Ms) {
    start();
    uint32_t prev = timeGetTime();
    for (int i = 0; i < 30; i++) {
        testing_advance_clock(i % 3 == 0 ? 5 : 0);  // frames that took 0 or 5 ms
        wait_frame(&game_timer);
        // 34 ms after the last whole tick counted, which lags by the part of
        // a tick carried over.
        uint32_t step = timeGetTime() - prev;
        EXPECT_TRUE(step == 33 || step == 34) << i << " " << step;
        EXPECT_EQ(timeGetTime(), frame_last_time + 1);
        prev = timeGetTime();
        EXPECT_EQ(game_timer.ticks, 4);
        EXPECT_EQ(game_timer.turns, 1);
    }
}

TEST_F(ClockTest, HoldOffStillMovesTheVirtualClockEachFrame) {
    game_state.frame_wait_enabled = 0;
    start();
    // 34 ms a frame is 4.08 ticks: the smoothed factor stays near 1, never
    // decaying towards 0.
    for (int i = 0; i < 400; i++) {
        wait_frame(&game_timer);
        ASSERT_GE(game_timer.ticks, 4);
        ASSERT_NEAR(game_timer.smoothed_factor, 1.02f, 0.05f);
    }
    // Menus and fades still pace at 34 ms.
    uint32_t deadline = frame_deadline;
    ASSERT_GT(deadline, timeGetTime());
    wait_one_frame();
    EXPECT_EQ(timeGetTime(), deadline);
    EXPECT_EQ(game_state.frame_wait_enabled, 0);
}

TEST_F(ClockTest, WaitOneFrameHoldsEvenWhenDrawingIsSkipped) {
    start();
    draw_this_frame = 0;
    game_state.frame_wait_enabled = 0;
    uint32_t deadline = frame_deadline;
    wait_one_frame();
    EXPECT_EQ(timeGetTime(), deadline);
    EXPECT_EQ(draw_this_frame, 0);
    EXPECT_EQ(game_state.frame_wait_enabled, 0);
}

TEST_F(ClockTest, BackwardJumpCostsAtMostOneFrame) {
    struct Case {
        uint32_t back_ms;
        uint32_t wait_ms;  // the hold on the frame after the jump
    } cases[] = {
        {5000, 0},     // deadline far ahead: dropped
        {1000, 1034},  // within 2000 ms: held to the old deadline
    };
    for (const Case& c : cases) {
        SetUp();
        start();
        testing_set_clock(100000 - c.back_ms);
        wait_frame(&game_timer);
        SCOPED_TRACE(c.back_ms);
        EXPECT_EQ(timeGetTime(), 100000 - c.back_ms + c.wait_ms);
        EXPECT_GE(game_timer.turns, 1);
        // The next frame is an ordinary one.
        uint32_t before = timeGetTime();
        wait_frame(&game_timer);
        EXPECT_LE(timeGetTime() - before, 34u);
        EXPECT_EQ(game_timer.turns, 1);
    }
}

TEST_F(ClockTest, ClockWrapLosesNoMoreThanOneFrame) {
    testing_set_clock(0xFFFFFFFFu - 100);
    start();
    uint32_t waited = 0;
    int zero_tick_frames = 0;
    for (int i = 0; i < 10; i++) {
        uint32_t before = timeGetTime();
        wait_frame(&game_timer);
        uint32_t step = timeGetTime() - before;
        EXPECT_LE(step, 34u) << i;
        waited += step;
        if (game_timer.ticks == 0) zero_tick_frames++;
        EXPECT_NE(frame_last_time, 0u);
        EXPECT_GE(game_timer.turns, 1);
    }
    EXPECT_LE(zero_tick_frames, 1);
    EXPECT_GE(waited, 9 * 33u);
    EXPECT_LT(timeGetTime(), 1000u);  // came round through the wrap
}

// A recording of RATE packets, played through sync_frame.
struct PlaybackTest : ClockTest {
    std::string path;
    void open_recording(const std::vector<uint32_t>& rates) {
        std::vector<PacketSpec> packets;
        for (uint32_t r : rates) packets.push_back(rate_packet(r));
        path = testing_temp_dir("playback") + "/demo.dem";
        ASSERT_TRUE(write_file(path, write_packet_file(packets)));
        ASSERT_TRUE(savegame_open(path.c_str()));
        demo_playing = 1;
        wait_frame(&playback_timer);  // the clock already runs when a demo starts
    }
};

TEST_F(PlaybackTest, CatchUpSkipsDrawingWhileALittleBehind) {
    struct Case {
        const char* name;
        uint32_t recorded;  // ticks per frame in the recording
        uint32_t real_ms;   // real time each frame takes
        int frames;
        int draw[6], skips[6];
    } cases[] = {
        {"in_step", 4, 34, 4, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {"ahead", 8, 34, 4, {1, 1, 1, 1}, {0, 0, 0, 0}},
        // 6 real ticks a frame against 4: four frames undrawn, then the
        // real sum is set back and drawing resumes.
        {"behind", 4, 50, 6, {0, 0, 0, 0, 1, 0}, {1, 2, 3, 4, 0, 1}},
        {"far_behind", 4, 500, 3, {1, 1, 1}, {0, 0, 0}},
        // RATE is unsigned: a huge count is a long frame (clamped to the
        // timer's int), never a negative one.
        {"rate_2_31", 0x80000000u, 34, 2, {1, 1}, {0, 0}},
        {"rate_max", 0xFFFFFFFFu, 34, 2, {1, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SetUp();
        open_recording(std::vector<uint32_t>(size_t(c.frames), c.recorded));
        for (int i = 0; i < c.frames; i++) {
            testing_advance_clock(c.real_ms);
            sync_frame();
            SCOPED_TRACE(std::string(c.name) + " frame " + std::to_string(i));
            EXPECT_EQ(draw_this_frame, c.draw[i]);
            EXPECT_EQ(playback_skips, c.skips[i]);
            EXPECT_EQ(game_timer.ticks, int32_t(std::min<uint32_t>(c.recorded, INT32_MAX)));
            if (c.recorded > uint32_t(INT32_MAX)) {
                EXPECT_EQ(game_timer.turns, 4);
                EXPECT_EQ(game_timer.smoothed_factor, 4.0f);
            }
            EXPECT_LE(playback_real_ticks - playback_game_ticks, PLAYBACK_MAX_LAG);
        }
        savegame_end_demo();
    }
}

TEST_F(PlaybackTest, FrameAfterASkipIsNotHeld) {
    open_recording({4, 4, 4});
    testing_advance_clock(50);
    sync_frame();
    ASSERT_EQ(draw_this_frame, 0);
    uint32_t before = timeGetTime();
    sync_frame();  // no time passes in this frame: no hold either
    EXPECT_EQ(timeGetTime(), before);
    EXPECT_EQ(playback_timer.ticks, 0);
}

TEST_F(PlaybackTest, MissingRateRunsTheFrameOnRealTime) {
    AppLogDir logdir("playback");
    open_recording({4});
    testing_advance_clock(34);
    sync_frame();
    testing_advance_clock(100);
    sync_frame();
    EXPECT_EQ(logdir.log(), "FATAL - cannot find framerate\n");
    EXPECT_EQ(game_timer.ticks, 12);
    EXPECT_EQ(game_timer.turns, playback_timer.turns);
    EXPECT_EQ(draw_this_frame, 1);
}

TEST_F(ClockTest, RecordingWritesEachFramesTicks) {
    std::string path = testing_temp_dir("record") + "/rec.dem";
    ASSERT_TRUE(savegame_create(path.c_str()));
    demo_recording = 1;
    sync_frame();  // starts the clock: 4 ticks
    testing_advance_clock(50);
    sync_frame();
    testing_advance_clock(100);
    sync_frame();
    savegame_end_demo();
    std::vector<uint8_t> want = write_packet_file({rate_packet(4), rate_packet(6), rate_packet(12)});
    EXPECT_EQ(read_text_file(path), std::string(want.begin(), want.end()));
}

}  // namespace

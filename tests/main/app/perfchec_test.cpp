// The start-up speed check against a scripted clock, and the test grid.
#include "main/app/perfchec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "main/app/clock.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/textdata.h"

namespace {

class SpeedCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_text_view();
        table_.use(sample_fti_items());
        saved_hold_ = game_state.frame_wait_enabled;
        game_state.frame_wait_enabled = 1;
        frame_last_time = 0;
        reset_frame_timer(&game_timer);
    }
    void TearDown() override {
        testing_set_frame_steps(nullptr, 0);
        game_state.frame_wait_enabled = saved_hold_;
    }
    // Runs the check with the frames the steps make and counts its frames.
    float run(const std::vector<uint32_t>& steps, int* frames) {
        testing_set_frame_steps(steps.data(), int(steps.size()));
        uint32_t start = timeGetTime();
        float result = measure_speed();
        uint32_t spent = timeGetTime() - start;
        *frames = 0;
        for (uint32_t sum = 0; sum < spent; (*frames)++)
            sum += steps[size_t(*frames) % steps.size()];
        return result;
    }

    TextTableFixture table_;
    int saved_hold_ = 0;
};

// 30 frames a second is one game turn a frame: about 125; 15 frames, about
// 62. A steady rate stops at the first second after three.
TEST_F(SpeedCheck, TheFigureFollowsTheFrameRate) {
    struct Case {
        std::vector<uint32_t> steps;
        float figure;
        int min_frames, max_frames;
    } cases[] = {
        {{33, 33, 34}, 125.0f, 85, 100},
        {{66, 67, 67}, 62.5f, 42, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps[0]);
        frame_last_time = 0;
        reset_frame_timer(&game_timer);
        int frames = 0;
        EXPECT_NEAR(run(c.steps, &frames), c.figure, 2.0f);
        EXPECT_GE(frames, c.min_frames);
        EXPECT_LE(frames, c.max_frames);
        EXPECT_EQ(game_state.frame_wait_enabled, 1);  // the hold comes back
    }
}

// Frames that keep getting slower never settle: ten seconds end the check.
TEST_F(SpeedCheck, TenSecondsEndIt) {
    std::vector<uint32_t> steps;
    double ms = 200.0;
    for (int i = 0; i < 110; i++, ms *= 1.1)
        steps.push_back(uint32_t(ms));
    int frames = 0;
    float figure = run(steps, &frames);
    EXPECT_LT(figure, 30.0f);
    // 2/15 s a frame once the smoothed factor is at its cap of 4.
    EXPECT_GE(frames, 72);
    EXPECT_LE(frames, 80);
}

// The grid: 96 rotating triangles of the test texture in the lower view,
// turning by 3 degrees a call.
TEST_F(SpeedCheck, TheGridDrawsTheTestTextureBelowTheText) {
    // The material as the check sets it up.
    auto* texels = static_cast<uint8_t*>(space_alloc(256 * 256));
    for (int r = 0; r < 256; r++)
        for (int c = 0; c < 256; c++)
            texels[r * 256 + c] = uint8_t(0xF0 + (3 * r + 7 * c) % 16);
    Material& m = speed_test_material;
    m = Material{};
    m.log2_width = 8;
    m.width = m.height = 256;
    m.u_mask = 255;
    m.v_mask = 0xFF00;
    m.u_high_mask = -256;
    m.persp_depth = 1.0e16f;
    m.texels = texels;

    std::vector<uint8_t> first;
    for (int call = 0; call < 2; call++) {
        memset(ViewBuffer, 1, VIEW_BYTES);
        draw_speed_test_grid();
        int drawn = 0;
        for (int y = 0; y < VIEW_HEIGHT; y++)
            for (int x = 0; x < VIEW_WIDTH; x++) {
                uint8_t p = ViewBuffer[y * VIEW_PITCH + x];
                if (p == 1)
                    continue;
                drawn++;
                ASSERT_GE(p, 0xF0) << x << "," << y;
                ASSERT_TRUE(y >= 210 && y < 356 && x >= 10 && x <= 590) << x << "," << y;
            }
        EXPECT_GT(drawn, 96 * 500);
        std::vector<uint8_t> view(ViewBuffer, ViewBuffer + VIEW_BYTES);
        if (call == 0)
            first = view;
        else
            EXPECT_NE(view, first);
    }
    speed_test_material.texels = nullptr;
    space_free(texels);
}

}  // namespace

// The stream's background surface: made from the stream's picture through
// its palette, scrolled by the camera's turn and blitted into the view in
// the pieces that wrap it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d/device/streambg.h"
#include "main/level/camera.h"
#include "main/level/streamtube.h"
#include "main/render/stereo.h"
#include "tests/d3d/device/d3dworld.h"

namespace {

// Checks how the stream background gets from a palettised picture to the screen. SetUp puts a
// zeroed camera, a known palette and a 600 by 360 picture into the globals, and the tests open the
// device before they make the surface. From then on turn sets the two sets of axes,
// draw_stream_background moves the scroll by their difference, and the scroll picks the rectangles
// that are copied. The tests look at the result as scroll values, as logged copies and as pixels
// read back.
struct StreamBackground : D3dWorld {
    Camera* kept_camera = nullptr;

    void SetUp() override {
        D3dWorld::SetUp();
        kept_camera = camera;
        camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
        memset(static_cast<void*>(&stream), 0, sizeof stream);
        stream_view = StreamView{};
        // Red of index c is 21c modulo 256, and 21 is odd, so the 256 indices have 256 different
        // red bytes before packing.
        for (int i = 0; i < 768; i++) stream.palette[i] = uint8_t(i * 7);
        // Picture pixel (x, y) is (x + y) & 255.
        uint8_t* p = static_cast<uint8_t*>(space_calloc(600 * 360));
        for (int y = 0; y < 360; y++)
            for (int x = 0; x < 600; x++) p[y * 600 + x] = uint8_t(x + y);
        stream.bg = StreamPicture{600, 360, 600 * 360, p};
    }
    void TearDown() override {
        // Goes before the base TearDown, while the world the surface was made in is still up.
        free_stream_bg_surface();
        camera = kept_camera;
        D3dWorld::TearDown();
    }
    static std::vector<TestingDdOp> ops() {
        return std::vector<TestingDdOp>(testing_dd_ops(), testing_dd_ops() + testing_dd_op_count());
    }
    // Previous axes the identity, the current ones turned so that the
    // scroll changes by du and dv before truncation.
    static void turn(float du, float dv) {
        Matrix identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
        stream_view.previous_axes = identity;
        Matrix m = identity;
        // The divisors are half the picture's width and height, so du and dv are in picture
        // pixels: a du of 20 puts -20/300 here.
        m.m[4] = -du / 300.0f;
        m.m[6] = dv / 180.0f;
        camera->axes = m;
    }
};

TEST_F(StreamBackground, TheSurfaceHoldsThePictureInScreenPixels) {
    ASSERT_TRUE(open());
    make_stream_bg_surface();
    ASSERT_NE(stream_bg_surface, nullptr);
    std::vector<uint16_t> px = read_surface16(stream_bg_surface, 600, 360);
    // The first pixel, the end of the first row, (17, 200) inside and the last pixel. The last one
    // has index (599 + 359) & 255 = 190, so the byte's wrap is covered too.
    for (int at : {0, 599, 600 * 200 + 17, 600 * 359 + 599}) {
        const uint8_t* c = stream.palette + 3 * uint8_t(at % 600 + at / 600);
        EXPECT_EQ(px[size_t(at)], pack_pixel(c[0], c[1], c[2])) << at;
    }
    // TearDown calls this again, so it must also cope with a surface that is already gone.
    free_stream_bg_surface();
    EXPECT_EQ(stream_bg_surface, nullptr);
}

TEST_F(StreamBackground, TheScrollWrapsAndIsTruncatedAsAWhole) {
    ASSERT_TRUE(open());
    make_stream_bg_surface();
    struct Case {
        // Start scroll, change, eye shift and expected scroll. From 5, a change of -0.5 gives 4.5
        // and so 4; truncating the change alone would leave 5. From 300, a change of 100 gives 400
        // - 360 = 40.
        int32_t u, v;
        float du, dv;
        int32_t stereo_shift;  // 0: the plain view
        int32_t to_u, to_v;
    } cases[] = {
        {0, 0, -1.0f, 0.0f, 0, 599, 0},     // one column left wraps to the last
        {0, 0, -600.0f, 0.0f, 0, 0, 0},     // a whole width wraps to 0
        {0, 5, 0.0f, -0.5f, 0, 0, 4},       // 4.5 truncated
        {0, 5, 0.0f, 0.5f, 0, 0, 5},        // 5.5 truncated
        {10, 300, 20.0f, 100.0f, 0, 30, 40},
        {50, 0, 0.5f, 0.0f, 10, 40, 0},     // the eye's shift after the truncation
        {5, 0, 0.0f, 0.0f, 10, 595, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << "," << c.v << " by " << c.du << "," << c.dv);
        game_state.stereo_view = c.stereo_shift != 0;
        eye_pixel_shift = c.stereo_shift;
        // Each case sets its own start, so no result carries over from the case before.
        stream_view.bg_u = c.u;
        stream_view.bg_v = c.v;
        turn(c.du, c.dv);
        draw_stream_background();
        EXPECT_EQ(stream_view.bg_u, c.to_u);
        EXPECT_EQ(stream_view.bg_v, c.to_v);
        // The axes of this frame are the next one's previous.
        EXPECT_EQ(memcmp(&stream_view.previous_axes, &camera->axes, sizeof(Matrix)), 0);
    }
    // Both are globals that this fixture's TearDown does not reset.
    game_state.stereo_view = 0;
    eye_pixel_shift = 0;
}

TEST_F(StreamBackground, ThePiecesThatWrapThePicture) {
    ASSERT_TRUE(open());
    make_stream_bg_surface();
    struct Blit {
        DdRect src;
        int32_t x, y;
    };
    // Copies are listed in the order they must be made. The view starts at (20, 60), which centres
    // 600 by 360 in 640 by 480. With a scroll of (100, 40) the first piece is 500 by 320, so the
    // others start at x = 20 + 500 = 520 and y = 60 + 320 = 380.
    struct Case {
        int32_t u, v;
        std::vector<Blit> blits;
    } cases[] = {
        {0, 0, {{{0, 0, 600, 360}, 20, 60}}},
        {0, 40, {{{0, 40, 600, 360}, 20, 60}, {{0, 0, 600, 40}, 20, 380}}},
        {100, 0, {{{100, 0, 600, 360}, 20, 60}, {{0, 0, 100, 360}, 520, 60}}},
        {100, 40,
         {{{100, 40, 600, 360}, 20, 60},
          {{100, 0, 600, 40}, 20, 380},
          {{0, 40, 100, 360}, 520, 60},
          {{0, 0, 100, 40}, 520, 380}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
        stream_view.bg_u = c.u;
        stream_view.bg_v = c.v;
        // Equal axes leave the scroll at the case's values, so the rectangles depend on those
        // alone.
        turn(0.0f, 0.0f);
        // The log has to start empty for each case, or the counts compared below would add up.
        testing_dd_log_ops(true);
        draw_stream_background();
        std::vector<TestingDdOp> done = ops();
        // Stops the test on a different count, since the loop indexes both lists by the same i.
        ASSERT_EQ(done.size(), c.blits.size());
        for (size_t i = 0; i < done.size(); i++) {
            const TestingDdOp& op = done[i];
            const Blit& b = c.blits[i];
            EXPECT_EQ(op.kind, TESTING_DD_OP_COPY) << i;
            EXPECT_EQ(op.src, stream_bg_surface) << i;
            EXPECT_EQ(op.dst, d3d_display.objects.draw_surface) << i;
            EXPECT_EQ(op.src_rect.left, b.src.left) << i;
            EXPECT_EQ(op.src_rect.top, b.src.top) << i;
            EXPECT_EQ(op.src_rect.right, b.src.right) << i;
            EXPECT_EQ(op.src_rect.bottom, b.src.bottom) << i;
            EXPECT_EQ(op.dst_rect.left, b.x) << i;
            EXPECT_EQ(op.dst_rect.top, b.y) << i;
            EXPECT_EQ(op.dst_rect.right - op.dst_rect.left, b.src.right - b.src.left) << i;
        }
    }
    // Together they are the picture from (100, 40) on, wrapped.
    std::vector<uint16_t> screen = read_surface16(d3d_display.objects.draw_surface, 640, 480);
    // The screen still holds the last case. Its seams lie at x = 600 - 100 = 500 and y = 360 - 40
    // = 320, so these points sit on both sides of each seam and at the view's edges.
    for (int y : {0, 319, 320, 359})
        for (int x : {0, 499, 500, 599}) {
            const uint8_t* c = stream.palette + 3 * uint8_t((x + 100) % 600 + (y + 40) % 360);
            EXPECT_EQ(screen[size_t(y + 60) * 640 + size_t(x + 20)], pack_pixel(c[0], c[1], c[2])) << x << "," << y;
        }
}

TEST_F(StreamBackground, WithoutASurfaceNothingIsBlitted) {
    struct Case {
        TestingDdCall call;
    } cases[] = {{TESTING_DD_CREATE_SURFACE}, {TESTING_DD_LOCK}};
    ASSERT_TRUE(open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Without this the message of the first case would satisfy the search in the second.
        delete_debug_log();
        testing_dd_fail(c.call, DDERR_OUTOFMEMORY, 1);
        make_stream_bg_surface();
        // When the lock fails a surface has already been created, yet the pointer must end up null
        // as if there had been none.
        EXPECT_EQ(stream_bg_surface, nullptr);
        EXPECT_NE(log_text().find("Error making bg surface\nDDERR_OUTOFMEMORY"), std::string::npos) << log_text();
        stream_view.bg_u = 100;
        stream_view.bg_v = 40;
        turn(5.0f, 0.0f);
        testing_dd_log_ops(true);
        draw_stream_background();
        EXPECT_EQ(testing_dd_op_count(), 0);
        EXPECT_EQ(stream_view.bg_u, 105) << "the scroll goes on";
    }
}

}  // namespace

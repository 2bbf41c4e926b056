// The hardware free fall's picture on the 16-bit screen, in the plain and
// the stereo view.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d/hw/screen16.h"
#include "main/app/winmain.h"
#include "main/level/fall_3d.h"
#include "main/render/stereo.h"
#include "tests/d3d/device/d3dworld.h"

namespace {

struct FallPicture : D3dWorld {
    void SetUp() override {
        D3dWorld::SetUp();
        fall_state = FallState{};
        uint8_t* p = static_cast<uint8_t*>(space_calloc(600 * 360));
        // Codes wrap at 256, and a step of 3 per column gives neighbouring columns different
        // codes, so a picture turned by the wrong amount shows at the sampled pixels.
        for (int y = 0; y < 360; y++)
            for (int x = 0; x < 600; x++) p[y * 600 + x] = uint8_t(x * 3 + y);
        fall_state.space = FallImage{600, 360, p};
    }
    void TearDown() override {
        // These globals outlive the test, so the stereo switch, the shift and the picture pointer
        // are reset before the base fixture is torn down.
        game_state.stereo_view = 0;
        eye_pixel_shift = 0;
        fall_state = FallState{};
        D3dWorld::TearDown();
    }
    // Cuts the 600 x 360 view out of the 640 x 480 surface, whose top-left corner lies at column
    // 20, row 60; view pixel (x, y) becomes element y * 600 + x.
    static std::vector<uint16_t> view() {
        std::vector<uint16_t> s = read_surface16(d3d_display.objects.draw_surface, 640, 480);
        std::vector<uint16_t> v;
        for (int y = 0; y < 360; y++)
            v.insert(v.end(), s.begin() + (y + 60) * 640 + 20, s.begin() + (y + 60) * 640 + 620);
        return v;
    }
};

TEST_F(FallPicture, TheStereoViewTurnsEveryRowByTheEyeShift) {
    ASSERT_TRUE(open());
    uint8_t palette[768];
    for (int i = 0; i < 768; i++) palette[i] = uint8_t(i * 11);
    set_palette(0, 256, palette);
    struct Case {
        // The plain view must ignore its shift of 10; -10 and 610 check wrapping below zero and
        // past the row's width.
        int stereo, shift;
    } cases[] = {{0, 10}, {1, 0}, {1, 10}, {1, -10}, {1, 610}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stereo << " " << c.shift);
        game_state.stereo_view = c.stereo;
        eye_pixel_shift = c.shift;
        draw_fall_picture();
        std::vector<uint16_t> v = view();
        // C++ remainders keep the sign, hence the second modulo: -10 becomes 590, and 610 becomes
        // 10.
        const int s = c.stereo ? ((c.shift % 600) + 600) % 600 : 0;
        // The columns straddle the seam, which falls between 9 and 10 for a turn of 10 and between
        // 589 and 590 for one of 590.
        for (int y : {0, 100, 359})
            for (int x : {0, 9, 10, 589, 590, 599}) {
                // With s = 10, column 0 shows picture column 590, whose code in row 0 is 1770 mod
                // 256 = 234.
                const int column = ((x - s) % 600 + 600) % 600;
                EXPECT_EQ(v[size_t(y) * 600 + size_t(x)], screen_colours[uint8_t(column * 3 + y)]) << x << "," << y;
            }
    }
}

// The beam and the trails are drawn in translucent codes whose entries the
// fall itself must set, whatever the last level or menu left in them.
TEST_F(FallPicture, TheFallSetsTheTranslucentColoursOfItsBeamsAndTrails) {
    ASSERT_TRUE(open());
    // A marker unlike every expected colour, so an entry left unset is caught.
    for (int e = 0; e < TRANSLUCENT_COLOURS; e++) translucent_colours[e] = 0x12345678;
    enter_fall_display();
    struct Case {
        int entry;
        uint32_t colour;   // 0xAARRGGBB
    } cases[] = {{0, 0x3000FF00},  {4, 0x8000FF00},  {5, 0x00FFFFFF},  {13, 0x03FFFFFF},
                 {28, 0xFFFFFFFF}, {29, 0xD7FFFFFF}, {36, 0xFAFFFF1F}};
    for (const Case& c : cases) EXPECT_EQ(translucent_colours[c.entry], c.colour) << c.entry;
    EXPECT_EQ(translucent_colours[37], 0x12345678u);   // the fall owns no more
    leave_fall_display();
}

}  // namespace

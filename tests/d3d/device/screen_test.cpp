// The 16-bit screen: packers and brightness, the palette setters, the flash,
// row conversions, presents with the shake's strips, pictures in both
// buffers and the view clears.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d/device/screen.h"
#include "main/app/palette.h"
#include "main/app/viewbuf.h"
#include "main/level/hud.h"
#include "tests/d3d/device/d3dworld.h"

namespace {

// Low bits are cut off, not rounded: (7, 3, 7) packs to 0 in both forms. (8, 4, 8) shows the
// difference in green: 4 >> 2 is 1 in 565 and sets bit 5, while 4 >> 3 is 0 in 555, which gives
// 0x0821 against 0x0401.
TEST(Packers, TruncateEachComponentToItsBits) {
    struct Case {
        uint8_t r, g, b;
        uint16_t p565, p555;
    } cases[] = {
        {0, 0, 0, 0x0000, 0x0000},       {255, 255, 255, 0xFFFF, 0x7FFF}, {255, 0, 0, 0xF800, 0x7C00},
        {0, 255, 0, 0x07E0, 0x03E0},     {0, 0, 255, 0x001F, 0x001F},     {7, 3, 7, 0x0000, 0x0000},
        {8, 4, 8, 0x0821, 0x0401},       {0x12, 0x34, 0x56, 0x11AA, 0x08CA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack_rgb565(c.r, c.g, c.b), c.p565) << int(c.r) << " " << int(c.g) << " " << int(c.b);
        EXPECT_EQ(pack_rgb555(c.r, c.g, c.b), c.p555) << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
}

// Each converter adds 16 per brightness step and clamps at 255 before it packs. With 7 the first
// colour goes from (200, 100, 0) to (255, 212, 112), as 200 + 112 = 312 is held at 255.
TEST(Packers, BrightnessClampsBeforeTheConverters) {
    const uint8_t rgb[6] = {200, 100, 0, 255, 255, 255};
    uint16_t t565[2], t555[2], t4444[2];
    uint8_t pal32[8];
    // The fill lets the check on pal32[3] tell an unwritten fourth byte from one written as 0.
    memset(pal32, 0xEE, sizeof pal32);
    config.Brightness = 7;   // +112, clamped at 255
    palette_to_565(t565, 2, rgb);
    palette_to_555(t555, 2, rgb);
    palette_to_4444(t4444, 2, rgb);
    make_texture_palette_32(pal32, 2, rgb);
    EXPECT_EQ(t565[0], pack_rgb565(255, 212, 112));
    // The red field alone: a sum of 312 cut to a byte would be 56 and give 7 here instead of 0x1F.
    EXPECT_EQ(t565[0] >> 11, 0x1F);
    EXPECT_EQ(t555[0] >> 10, 0x1F);
    EXPECT_EQ(t4444[1], 0x0FFF);   // white: the alpha bits stay 0
    EXPECT_EQ(pal32[0], 255);
    EXPECT_EQ(pal32[1], 212);
    EXPECT_EQ(pal32[2], 112);
    EXPECT_EQ(pal32[3], 0xEE);   // the fourth byte is not written
    // The Direct3D colour is 0x00RRGGBB with brightness added: FF, D4 = 212, 70 = 112.
    EXPECT_EQ(make_d3d_colour(200, 100, 0), 0x00FFD470u);
    // Brightness is read at the call, so the same input now packs to its raw components.
    config.Brightness = 0;
    palette_to_565(t565, 2, rgb);
    EXPECT_EQ(t565[0], pack_rgb565(200, 100, 0));
    EXPECT_EQ(make_d3d_colour(200, 100, 0), 0x00C86400u);
    uint16_t w;
    palette_to_4444(&w, 1, rgb + 3);
    EXPECT_EQ(w, 0x0FFF);
}

// Five pixels take one group of four and one single, so both loops run. A count of 0 must write
// nothing.
TEST(RowConversions, FourAtATimeThenOneByOne) {
    for (int i = 0; i < 256; i++) screen_colours[i] = uint16_t(0x1000 + i);
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    for (int count : {0, 5}) {
        // Slots past the count keep 0xBEEF, which shows a write beyond the row's end.
        uint16_t dst[8];
        for (uint16_t& d : dst) d = 0xBEEF;
        convert_row_16(dst, src, count);
        for (int i = 0; i < 8; i++) EXPECT_EQ(dst[i], i < count ? 0x1000 + src[i] : 0xBEEF) << count << " " << i;
    }
    uint16_t row[4] = {0, 0, 0, 0xBEEF};
    // The fill looks index 7 up in the colour table and returns the position after the last pixel
    // written, from which a caller can go on.
    EXPECT_EQ(fill_row_16(row, 7, 3), row + 3);
    EXPECT_EQ(row[2], 0x1007);
    EXPECT_EQ(row[3], 0xBEEF);
}

using Screen = D3dWorld;

// The table holds 16-bit colours ready for drawing, while the raw copy keeps the 8-bit components.
// They are checked apart because brightness may enter the first and not the second.
TEST_F(Screen, PaletteSettersFillTheColourTableAndTheRawCopy) {
    ASSERT_TRUE(open());
    config.Brightness = 2;   // +32
    const uint8_t rgb[6] = {100, 50, 0, 250, 240, 230};
    set_palette(10, 2, rgb);
    EXPECT_EQ(screen_colours[10], pack_rgb565(132, 82, 32));
    // 250, 240 and 230 each pass 255 once 32 is added, so the entry turns white.
    EXPECT_EQ(screen_colours[11], pack_rgb565(255, 255, 255));
    uint8_t back[768];
    get_palette(back);
    // Entry 10 starts at byte 30, three bytes an entry.
    EXPECT_EQ(memcmp(back + 30, rgb, 6), 0) << "the raw colours, without brightness";
    // Without brightness, as they stand.
    set_palette_entries(20, 2, rgb);
    EXPECT_EQ(screen_colours[20], pack_rgb565(100, 50, 0));
    set_palette_range(30, 2, rgb);
    EXPECT_EQ(screen_colours[31], pack_rgb565(250, 240, 230));
    // The setter notes which entries changed until update_palette takes the note. A second range
    // set before that, here 40 after 30..31, makes it the whole table, 0 and 256.
    EXPECT_EQ(pending_palette_range.first, 30);
    EXPECT_EQ(pending_palette_range.count, 2);
    set_palette_range(40, 1, rgb);
    EXPECT_EQ(pending_palette_range.first, 0);
    EXPECT_EQ(pending_palette_range.count, 256);
    uint16_t kept = screen_colours[40];
    update_palette();
    EXPECT_EQ(pending_palette_range.count, 0);
    EXPECT_EQ(screen_colours[40], kept) << "update_palette leaves the table alone";
    // Cut to the 256 entries.
    set_palette(255, 2, rgb);
    // Two entries from 255 leave room for one, so the first triple lands there and the second is
    // dropped.
    EXPECT_EQ(screen_colours[255], pack_rgb565(132, 82, 32));
    set_palette(-1, 2, rgb);
    // From -1 the first triple falls before the table and is skipped with its bytes: entry 0 gets
    // the second triple, white after brightness.
    EXPECT_EQ(screen_colours[0], pack_rgb565(255, 255, 255));
}

// The flash is 0xAARRGGBB. Alpha is a + b held at 255, red stays full, and green and blue shrink
// as b takes a larger part: 128 and 64 give alpha 192 = 0xC0 and 255 x 128 / 192 = 170 = 0xAA.
// With both 0 it is white at alpha 0.
TEST_F(Screen, TintPaletteSetsTheFlashAndForgetsThePendingRange) {
    struct Case {
        int a, b;
        uint32_t flash;
    } cases[] = {
        {40, 0, 0x28FFFFFF}, {100, 300, 0xFFFF4040}, {0, 0, 0x00FFFFFF}, {300, 0, 0xFFFFFFFF}, {128, 64, 0xC0FFAAAA},
    };
    for (const Case& c : cases) {
        const uint8_t rgb[3] = {1, 2, 3};
        // A range is made pending anew for each case, so the count of 0 below is tint_palette's
        // doing.
        set_palette_range(5, 1, rgb);
        tint_palette(c.a, c.b);
        EXPECT_EQ(flash_colour, c.flash) << c.a << " " << c.b;
        EXPECT_EQ(pending_palette_range.count, 0);
    }
}

// c is where the view is now and q where it was before. Moving right by 3 uncovers a strip at the
// left from q.x - 1 = 19 to c.x = 23, over the new view's rows 60..420. A vertical move adds a
// second strip across the width of both views. Strips reach one pixel past the old view, and right
// and bottom are exclusive.
TEST_F(Screen, PresentViewAtFillsTheStripsTheOldViewLeft) {
    ASSERT_TRUE(open());
    struct Case {
        const char* what;
        ScreenPoint c, q;
        std::vector<DdRect> fills;
    } cases[] = {
        {"no shake", {20, 60}, {20, 60}, {}},
        {"right by 3", {23, 60}, {20, 60}, {{19, 60, 23, 420}}},
        {"right by 3 and down by 2", {23, 62}, {20, 60}, {{19, 62, 23, 422}, {20, 59, 624, 62}}},
        {"left by 4 and up by 1", {16, 59}, {20, 60}, {{616, 59, 621, 419}, {16, 419, 621, 421}}},
        {"up only", {20, 58}, {20, 60}, {{20, 418, 620, 421}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both origins are set by hand, so no case depends on what the one before left behind.
        view_origin = c.c;
        previous_view_origin = c.q;
        testing_dd_log_ops(true);
        int flips = testing_dd_counts().flips;
        // The strips come from the origins set above. The arguments become the current and
        // previous origins after the flip, ready for the next frame.
        present_view_at(30, 70, 25, 65);
        std::vector<DdRect> fills;
        for (int i = 0; i < testing_dd_op_count(); i++) {
            const TestingDdOp& op = testing_dd_ops()[i];
            if (op.kind == TESTING_DD_OP_FILL) {
                EXPECT_EQ(op.colour, 0u);
                EXPECT_EQ(op.dst, d3d_display.objects.draw_surface);
                fills.push_back(op.dst_rect);
            }
        }
        // The sizes must agree before the loop, which indexes both lists by the count of the
        // first.
        ASSERT_EQ(fills.size(), c.fills.size());
        for (size_t i = 0; i < fills.size(); i++) {
            EXPECT_EQ(fills[i].left, c.fills[i].left) << i;
            EXPECT_EQ(fills[i].top, c.fills[i].top) << i;
            EXPECT_EQ(fills[i].right, c.fills[i].right) << i;
            EXPECT_EQ(fills[i].bottom, c.fills[i].bottom) << i;
        }
        EXPECT_EQ(testing_dd_counts().flips, flips + 1);
        EXPECT_EQ(view_origin.x, 30);
        EXPECT_EQ(view_origin.y, 70);
        EXPECT_EQ(previous_view_origin.x, 25);
        EXPECT_EQ(previous_view_origin.y, 65);
    }
    // present_view makes the current origin the previous one and puts the view back at its resting
    // place, (20, 60), which centres 600 x 360 in 640 x 480.
    view_origin = ScreenPoint{33, 44};
    present_view();
    EXPECT_EQ(previous_view_origin.x, 33);
    EXPECT_EQ(view_origin.x, 20);
    EXPECT_EQ(view_origin.y, 60);
}

TEST_F(Screen, APictureFillsBothBuffersAndClearsFillTheView) {
    // With padded rows, code that steps by 1280 bytes instead of the surface's pitch puts its rows
    // in the wrong place.
    testing_dd_set_pitch_padding(8);
    ASSERT_TRUE(open());
    // Multiplying by 257 repeats the index in both bytes, so each index has its own colour and the
    // top one, 255 x 257 = 65535, still fits.
    for (int i = 0; i < 256; i++) screen_colours[i] = uint16_t(i * 257);
    std::vector<uint8_t> picture(640 * 480);
    for (size_t i = 0; i < picture.size(); i++) picture[i] = uint8_t(i * 7 + i / 640);
    // A shaken origin shows that presenting a picture also moves the origins on: 25 becomes the
    // previous x and the view rests at 20 again.
    view_origin = ScreenPoint{25, 65};
    present_picture(picture.data());
    EXPECT_EQ(view_origin.x, 20);
    EXPECT_EQ(previous_view_origin.x, 25);
    std::vector<uint16_t> front(640 * 480), back(640 * 480);
    ASSERT_TRUE(testing_read_screen(reinterpret_cast<uint8_t*>(front.data())));
    ASSERT_TRUE(testing_read_back_buffer(reinterpret_cast<uint8_t*>(back.data())));
    EXPECT_EQ(front, back);
    for (size_t i : {size_t(0), size_t(641), size_t(640 * 480 - 1)}) EXPECT_EQ(front[i], picture[i] * 257) << i;

    // A failed lock leaves both as they were.
    std::vector<uint8_t> other(640 * 480, 3);
    testing_dd_fail(TESTING_DD_LOCK, DDERR_SURFACELOST, 1);
    present_picture(other.data());
    ASSERT_TRUE(testing_read_screen(reinterpret_cast<uint8_t*>(front.data())));
    // The vector back was read before the failed call, so it still stands for the old picture.
    EXPECT_EQ(front, back);

    // The view is cleared to the colour of index 16, looked up in the table, by a single fill of
    // the view's rectangle.
    screen_colours[16] = 0xABCD;
    testing_dd_log_ops(true);
    clear_view_16();
    ASSERT_EQ(testing_dd_op_count(), 1);
    const TestingDdOp& op = testing_dd_ops()[0];
    EXPECT_EQ(op.colour, 0xABCDu);
    EXPECT_EQ(op.dst_rect.left, 20);
    EXPECT_EQ(op.dst_rect.top, 60);
    EXPECT_EQ(op.dst_rect.right, 620);
    EXPECT_EQ(op.dst_rect.bottom, 420);

    // The view picture goes onto the draw surface at the view.
    std::vector<uint8_t> view(600 * 360);
    for (size_t i = 0; i < view.size(); i++) view[i] = uint8_t(i % 251);
    show_view_picture(view.data());
    std::vector<uint16_t> drawn = read_surface16(d3d_display.objects.draw_surface, 640, 480);
    // The view's first pixel lands at (20, 60) and its last at (619, 419).
    EXPECT_EQ(drawn[60 * 640 + 20], screen_colours[view[0]]);
    EXPECT_EQ(drawn[419 * 640 + 619], screen_colours[view[600 * 360 - 1]]);
    EXPECT_EQ(drawn[59 * 640 + 20], picture[59 * 640 + 20] * 257);   // above the view: the picture still
    EXPECT_FALSE(d3d_display.locked);
}

// The HUD's blit in the hardware programs: onto the draw surface at the
// view, through the colour table, keyed on the transparent colour and
// clipped to the view's 600 x 360.
TEST_F(Screen, TheHudBlitIsKeyedAndClippedToTheView) {
    ASSERT_TRUE(open());
    for (int i = 0; i < 256; i++) screen_colours[i] = uint16_t(0x1000 + i);
    std::vector<uint8_t> view(600 * 360, 1);
    // A background of index 1, 0x1001 on the screen, marks the view's pixels that the image leaves
    // alone.
    show_view_picture(view.data());
    // Three rows of four, rows six apart; 0 is transparent.
    const uint8_t picture[3 * 6] = {10, 11, 12, 13, 99, 99, 20, 0, 22, 23, 99, 99, 30, 31, 32, 33, 99, 99};
    // Columns 597..600 and rows -1..1 are asked for, so the last column and the top row are cut.
    // View row 0 then shows the image's second row: 20 at 597, and the transparent 0 at 598.
    draw_hud_image(picture, 6, 597, -1, 4, 3, 0);  // one row above, one column right of the view
    draw_hud_image(picture, 6, 100, 200, 4, 3, 0);
    std::vector<uint16_t> drawn = read_surface16(d3d_display.objects.draw_surface, 640, 480);
    // Takes view coordinates and adds the view's origin, (20, 60).
    auto at = [&](int x, int y) { return drawn[size_t(60 + y) * 640 + size_t(20 + x)]; };
    EXPECT_EQ(at(597, 0), 0x1000 + 20);
    EXPECT_EQ(at(598, 0), 0x1001) << "transparent";
    EXPECT_EQ(at(599, 1), 0x1000 + 32);
    EXPECT_EQ(drawn[size_t(60) * 640 + 620], 0) << "right of the view: untouched";
    EXPECT_EQ(drawn[size_t(59) * 640 + 617], 0) << "above the view: untouched";
    EXPECT_EQ(at(100, 200), 0x1000 + 10);
    EXPECT_EQ(at(103, 202), 0x1000 + 33);
    EXPECT_EQ(at(104, 200), 0x1001) << "only w columns of the longer rows";
    EXPECT_FALSE(d3d_display.locked);
    // Wholly outside the view nothing is locked or drawn.
    draw_hud_image(picture, 6, 600, 0, 4, 3, 0);
    // Four columns from -4 end at -1, just left of the view, as 600 starts just right of it.
    draw_hud_image(picture, 6, -4, 0, 4, 3, 0);
    EXPECT_EQ(read_surface16(d3d_display.objects.draw_surface, 640, 480), drawn);
}

TEST_F(Screen, ClearScreenBlanksBothBuffers) {
    ASSERT_TRUE(open());
    // Both buffers first show 0x7777, so the zeros read back below come from clear_screen.
    std::vector<uint8_t> picture(640 * 480, 9);
    screen_colours[9] = 0x7777;
    present_picture(picture.data());
    clear_screen();
    std::vector<uint16_t> front(640 * 480), back(640 * 480);
    ASSERT_TRUE(testing_read_screen(reinterpret_cast<uint8_t*>(front.data())));
    ASSERT_TRUE(testing_read_back_buffer(reinterpret_cast<uint8_t*>(back.data())));
    EXPECT_EQ(front, std::vector<uint16_t>(640 * 480, 0));
    EXPECT_EQ(back, std::vector<uint16_t>(640 * 480, 0));
}

}  // namespace

// The hardware programs' 2D forms on the 16-bit screen: rectangles, bitmaps,
// run-coded sprites clipped to the view, the IntroStill unpacker's rows,
// text scaled and unscaled, the text lookup with a default and the sound
// screen's row that uses it, the save thumbnail read back from the screen,
// the performance screen's grid in one batch and its labelled bars, the
// profiler's bar.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "d3d/device/execbuf.h"
#include "d3d/hw/optperf.h"
#include "d3d/hw/sprite16.h"
#include "main/app/perfchec.h"
#include "main/app/profile.h"
#include "main/app/winmain.h"
#include "platform/testing.h"
#include "main/app/memheap.h"
#include "main/app/sprite.h"
#include "main/app/text.h"
#include "main/app/viewbuf.h"
#include "main/frontend/menu.h"
#include "main/frontend/options.h"
#include "main/frontend/optperf.h"
#include "main/frontend/optsound.h"
#include "main/frontend/savegame.h"
#include "tests/d3d/device/d3dworld.h"
#include "tests/support/textdata.h"
#include "tools/zefdata/frontend.h"
#include "tools/zefdata/rle.h"

namespace {

struct Screens16 : D3dWorld {
    std::vector<uint16_t> drawn;
    void SetUp() override {
        D3dWorld::SetUp();
        ASSERT_TRUE(open());
        // Index i shows as 0x1000 + i; the view starts as index 0.
        for (int i = 0; i < 256; i++) screen_colours[i] = uint16_t(0x1000 + i);
        std::vector<uint8_t> blank(VIEW_BYTES, 0);
        show_view_picture(blank.data());
    }
    void read() { drawn = read_surface16(d3d_display.objects.draw_surface, 640, 480); }
    // The palette index at a view pixel (-1 when it is none of the table's).
    int at(int x, int y) const {
        int p = drawn[size_t(60 + y) * 640 + size_t(20 + x)] - 0x1000;
        return p >= 0 && p < 256 ? p : -1;
    }
    // The indices of a view row's columns x0..x1.
    std::vector<int> row(int y, int x0, int x1) const {
        std::vector<int> r;
        for (int x = x0; x <= x1; x++) r.push_back(at(x, y));
        return r;
    }
};

TEST_F(Screens16, RectanglesFillAndOutlineInclusiveRanges) {
    struct Case {
        const char* what;
        bool outline;
        int x0, y0, x1, y1;
        std::vector<std::string> rows;  // view rows 9..13 over columns 9..13: '#' drawn
    } cases[] = {
        {"one column", false, 11, 10, 11, 12, {".....", "..#..", "..#..", "..#..", "....."}},
        {"y1 = y0 - 1: nothing", false, 10, 11, 12, 10, {".....", ".....", ".....", ".....", "....."}},
        {"x1 < x0: nothing", false, 12, 10, 11, 12, {".....", ".....", ".....", ".....", "....."}},
        {"outline", true, 10, 10, 12, 12, {".....", ".###.", ".#.#.", ".###.", "....."}},
        {"flat outline: a second full row", true, 10, 11, 12, 11, {".....", ".....", ".###.", ".###.", "....."}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> blank(VIEW_BYTES, 0);
        show_view_picture(blank.data());
        if (c.outline)
            draw_rect(5, c.x0, c.y0, c.x1, c.y1);
        else
            fill_rect(5, c.x0, c.y0, c.x1, c.y1);
        read();
        for (int r = 0; r < 5; r++) {
            std::string got;
            for (int v : row(9 + r, 9, 13)) got += v == 5 ? '#' : '.';
            EXPECT_EQ(got, c.rows[size_t(r)]) << c.what << ", row " << 9 + r;
        }
    }
    EXPECT_FALSE(d3d_display.locked);
}

TEST_F(Screens16, BitmapsGoThroughTheColourTableAndKeepWhatFitsTheView) {
    const uint8_t bitmap[2 * 3] = {1, 2, 3, 4, 5, 6};
    copy_bitmap(100, 50, 3, 2, bitmap);
    copy_bitmap(598, 358, 3, 2, bitmap);  // a column and nothing below cut off
    read();
    EXPECT_EQ(row(50, 100, 102), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(row(51, 100, 102), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(row(358, 598, 599), (std::vector<int>{1, 2}));
    EXPECT_EQ(row(359, 598, 599), (std::vector<int>{4, 5}));
    EXPECT_EQ(drawn[size_t(60 + 358) * 640 + 620], 0) << "right of the view";
}

// A 4 x 3 sprite of literals and a run; its left column is 1, its top row 1..4.
struct SpriteItem {
    std::vector<uint8_t> bytes;
    SpriteItem() {
        const uint8_t pixels[12] = {1, 2, 3, 4, 5, 0, 7, 8, 9, 9, 9, 9};
        bytes = write_rle_sprite(pixels, 4, 3, 0, 0);
        set_rle_source(RLE_IN_BUNDLE, bytes.data(), uint32_t(bytes.size()), "TEST.BNI");
    }
    ~SpriteItem() { set_rle_source(RLE_IN_BUNDLE, nullptr, 0, nullptr); }
    const RleSprite* sprite() const { return reinterpret_cast<const RleSprite*>(bytes.data()); }
};

TEST_F(Screens16, RunCodedSpritesAreClippedOnEverySide) {
    SpriteItem item;
    draw_rle_sprite_at(-3, 10, item.sprite());   // only the rightmost column
    draw_rle_sprite_at(50, 358, item.sprite());  // only the two top rows
    draw_rle_sprite_at(598, 100, item.sprite()); // across the right edge: cut, not refused
    read();
    EXPECT_EQ(row(10, 0, 1), (std::vector<int>{4, 0}));
    EXPECT_EQ(row(12, 0, 0), (std::vector<int>{9}));
    EXPECT_EQ(row(358, 50, 53), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(row(359, 50, 53), (std::vector<int>{5, 0, 7, 8})) << "0 is transparent";
    EXPECT_EQ(row(100, 598, 599), (std::vector<int>{1, 2}));
    EXPECT_EQ(row(102, 598, 599), (std::vector<int>{9, 9}));
    EXPECT_EQ(drawn[size_t(60 + 100) * 640 + 620], 0) << "right of the view";
    EXPECT_FALSE(d3d_display.locked);
}

// The 16-bit unpacker writes what the 8-bit one writes, row by row of its
// pitch, whatever the counts do at a row's end.
TEST(IntroStill16, RowsOfTheSixteenBitFormMatchTheViewForm) {
    constexpr int32_t PAD = 40;
    constexpr int32_t PITCH = 2 * VIEW_WIDTH + PAD;
    uint16_t table[256];
    for (int i = 0; i < 256; i++) table[i] = uint16_t(0x2000 + i);
    Bytes across(598, 3);
    across.push_back(4);
    across.push_back(5);
    across.push_back(6);
    struct Case {
        const char* what;
        Bytes pixels;
    } cases[] = {
        {"a run across a row's end", Bytes(1200 + 7, 9)},
        {"literals across a row's end", across},
        {"the whole view", sample_intro_still_pixels(0)},
    };
    for (const Case& c : cases) {
        Bytes stream = encode_intro_still_image(c.pixels);
        std::vector<uint8_t> view(VIEW_BYTES, 0);
        int n8 = decode_intro_still(stream.data(), uint32_t(stream.size()), view.data());
        std::vector<uint16_t> screen(size_t(PITCH / 2) * VIEW_HEIGHT, 0xFFFF);
        int n16 = decode_intro_still_16(stream.data(), uint32_t(stream.size()), screen.data(), PITCH, table);
        EXPECT_EQ(n16, n8) << c.what;
        int wrong = 0, pad_written = 0;
        for (int y = 0; y < VIEW_HEIGHT; y++) {
            for (int x = 0; x < VIEW_WIDTH; x++) {
                uint16_t want = y * VIEW_WIDTH + x < n8 ? uint16_t(0x2000 + view[size_t(y) * VIEW_WIDTH + x]) : 0xFFFF;
                wrong += screen[size_t(y) * (PITCH / 2) + size_t(x)] != want;
            }
            for (int x = VIEW_WIDTH; x < PITCH / 2; x++) pad_written += screen[size_t(y) * (PITCH / 2) + size_t(x)] != 0xFFFF;
        }
        EXPECT_EQ(wrong, 0) << c.what;
        EXPECT_EQ(pad_written, 0) << c.what << ": the bytes between rows";
    }
}

TEST_F(Screens16, ScaledTextAtOneIsTheUnscaledTextAndTinyScalesDrawNothing) {
    TextTableFixture fonts(sample_fti_items());
    std::vector<uint8_t> blank(VIEW_BYTES, 0);
    read();
    std::vector<uint16_t> empty = drawn;
    draw_big_text(0, 40, 100, "ZEF 12");
    read();
    std::vector<uint16_t> plain = drawn;
    EXPECT_NE(plain, empty) << "nothing drawn";
    show_view_picture(blank.data());
    draw_big_text_scaled(0, 40, 100, "ZEF 12", 1.0f);
    read();
    EXPECT_EQ(drawn, plain);
    show_view_picture(blank.data());
    draw_big_text_scaled(0, 40, 100, "ZEF 12", 0.05f);
    read();
    EXPECT_EQ(drawn, empty);
    draw_big_text_scaled(0, 40, 100, "ZEF 12", 0.5f);
    read();
    EXPECT_NE(drawn, empty);
    EXPECT_FALSE(d3d_display.locked);
}

// A key the table lacks gives the default itself, one it has its own text;
// the sound screen's row with a default shows it where the key is missing
// instead of stopping the game.
TEST_F(Screens16, AMissingKeyGivesTheDefaultAndTheSoundRowShowsIt) {
    std::vector<FtiItem> items;
    for (const FtiItem& i : sample_fti_items())
        if (i.key != "SND_3D") items.push_back(i);
    TextTableFixture table(items);
    const char* fallback = "3D Sound";
    EXPECT_EQ(get_text_or_default("SND_3D", fallback), fallback);
    EXPECT_EQ(get_text_or_default("SND_DONE", fallback), lookup_fti_entry("SND_DONE"));
    std::vector<uint8_t> blank(VIEW_BYTES, 0);
    read();
    const std::vector<uint16_t> empty = drawn;
    optsound_selection = 2;
    optsound_draw_item(2, "SND_3D", fallback);
    read();
    const std::vector<uint16_t> row = drawn;
    EXPECT_NE(row, empty);
    show_view_picture(blank.data());
    // The highlight starts afresh, as at the first draw: on the same row it
    // would grow by the frame timer's factor and draw at another scale.
    menu_highlight = MenuHighlight{};
    menu_draw_row(1, 2 * 46 + 87, fallback);
    read();
    EXPECT_EQ(drawn, row) << "the default, highlighted, at the row's baseline";
}

TEST_F(Screens16, TheThumbnailTakesTheNearestIndexAndTheLowerOnATie) {
    screen_colours[7] = screen_colours[9] = 0x5555;  // a tie
    screen_colours[20] = 0x8000;
    std::vector<uint8_t> view(VIEW_BYTES, 0);
    view[44] = 9;                               // (0, 0): index 9's pixel is also index 7's
    view[size_t(8) * VIEW_PITCH + 44 + 8] = 20; // (1, 1)
    view[size_t(8 * 44) * VIEW_PITCH + 44 + 8 * 63] = 3;  // the last sample
    view[45] = 20;                              // not a sample
    show_view_picture(view.data());
    Thumbnail t;
    memset(&t, 0xEE, sizeof t);
    make_thumbnail(&t);
    EXPECT_EQ(t.pixels[0], 7);
    EXPECT_EQ(t.pixels[THUMB_WIDTH + 1], 20);
    EXPECT_EQ(t.pixels[THUMB_WIDTH * THUMB_HEIGHT - 1], 3);
    EXPECT_EQ(t.pixels[1], 0);
    EXPECT_FALSE(d3d_display.locked);
}

TEST_F(Screens16, TheTestGridIsNinetySixTrianglesInOneBatch) {
    uint8_t* texels = static_cast<uint8_t*>(MemAllocFatal(256 * 256, "wibble", __FILE__, __LINE__));
    memset(texels, 1, 256 * 256);
    set_test_material(&optperf_material, texels);
    testing_d3d_log_batches(true);
    optperf_render_test();
    std::istringstream log(testing_d3d_batch_log());
    int batches = 0, triangles = 0;
    for (std::string line; std::getline(log, line);) {
        batches += line.rfind("PROCESSVERTICES", 0) == 0;
        triangles += line.rfind("TRIANGLE ", 0) == 0 && line != "TRIANGLE -";
    }
    EXPECT_EQ(batches, 1) << testing_d3d_batch_log();
    EXPECT_EQ(triangles, TEST_GRID_TRIANGLES);
    EXPECT_FALSE(d3d_back_end.in_scene);
    EXPECT_EQ(current_exec_buffer, nullptr);
    testing_d3d_log_batches(false);
    MemFree(texels, __FILE__, __LINE__);
    optperf_material.texels = nullptr;
}

TEST_F(Screens16, ALabelledBarFillsItsShareOfTheLength) {
    struct Case {
        int length, value, maximum, filled;
    } cases[] = {{500, 1, 3, 166}, {500, 3, 3, 500}, {500, 0, 3, 0}, {500, 2, 0, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> blank(VIEW_BYTES, 0);
        show_view_picture(blank.data());
        draw_labelled_bar(200, 50, 4, c.length, c.value, c.maximum, nullptr);
        read();
        int filled = 0;
        for (int x = 0; x < VIEW_WIDTH; x++) filled += at(x, 201) == 63;
        EXPECT_EQ(filled, c.filled) << c.value << "/" << c.maximum;
        EXPECT_EQ(at(50, 199), 0);
        EXPECT_EQ(at(50, 204), 0);
    }
}

// The profiler's bar on the screen: each slot's share of the cycles in its
// colour, the rest of the 512 columns in colour 0, the names under it.
TEST_F(Screens16, TheProfilerBarIsDrawnOnTheScreen) {
    TextTableFixture fonts(sample_fti_items());
    const int32_t cpu = game_state.cpu_id;
    game_state.cpu_id = 0x0706;
    profiler = Profiler{};
    testing_set_tsc(1000);
    draw_profile_bars(1, 4, 44);
    *add_profile_timer("BG") = 250;
    *add_profile_timer("ARENA") = 500;
    testing_set_tsc(2000);
    draw_profile_bars(1, 4, 44);
    read();
    struct Span {
        int x0, x1, colour;
    };
    for (int y = 44; y < 52; y++)
        for (const Span& s : {Span{0, 3, 0}, Span{4, 131, 1}, Span{132, 387, 2}, Span{388, 515, 0}})
            EXPECT_EQ(row(y, s.x0, s.x1), std::vector<int>(size_t(s.x1 - s.x0 + 1), s.colour))
                << "row " << y << ", columns " << s.x0 << ".." << s.x1;
    // Each name starts where its segment began, in its colour.
    auto has = [&](int x0, int x1, int colour) {
        for (int y = 52; y < 60; y++)
            for (int v : row(y, x0, x1))
                if (v == colour) return true;
        return false;
    };
    EXPECT_TRUE(has(4, 4 + 15, 1));
    EXPECT_TRUE(has(132, 132 + 39, 2));
    EXPECT_FALSE(has(4, 131, 2));
    EXPECT_FALSE(d3d_display.locked);
    testing_use_real_tsc();
    game_state.cpu_id = cpu;
}

}  // namespace

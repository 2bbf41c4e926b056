/*
 * Draws small run-length coded sprites into the view buffer and reads the pixels back as text.
 * Sprites are written from rows of digits, so the expected picture can be compared as a string,
 * and a count of changed pixels shows that nothing was drawn elsewhere. The tests cover placing by
 * the hot spot, mirroring and flipping, the bounds of the visible pixels, and damaged streams at
 * the end of a bundle.
 */
#include "main/app/sprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/app/bundle.h"
#include "main/app/memblock.h"
#include "tests/main/app/applog.h"
#include "tools/zefdata/bni.h"
#include "tests/support/viewbuffer.h"
#include "tools/zefdata/rle.h"

namespace {

// Sprites must not use colour 9: it would read as background in view_rows and be missed by
// changed_pixels.
constexpr uint8_t BG = 9;

void fill_view() {
    ensure_view_buffer();
    memset(ViewBuffer, BG, VIEW_BYTES);
}

// A sprite record from rows of pixels ('.' is 0, digits are colours).
std::vector<uint8_t> sprite_of(const std::vector<std::string>& rows, int hot_x, int hot_y) {
    // The width comes from the first row, so there must be at least one row and all must be
    // equally long.
    int w = int(rows[0].size()), h = int(rows.size());
    std::vector<uint8_t> px;
    for (const std::string& r : rows)
        for (char c : r) px.push_back(c == '.' ? 0 : uint8_t(c - '0'));
    return write_rle_sprite(px.data(), w, h, hot_x, hot_y);
}

const RleSprite* as_sprite(const std::vector<uint8_t>& b) {
    return reinterpret_cast<const RleSprite*>(rle_readable(b));
}

// The view's rows from (x, y) as text ('.' for the background).
std::string view_rows(int x, int y, int w, int h) {
    std::string s;
    for (int r = 0; r < h; r++) {
        for (int c = 0; c < w; c++) {
            uint8_t v = ViewBuffer[(y + r) * VIEW_PITCH + x + c];
            s += v == BG ? '.' : char('0' + v);
        }
        s += '/';
    }
    return s;
}

int changed_pixels() {
    int n = 0;
    for (int i = 0; i < VIEW_BYTES; i++) n += ViewBuffer[i] != BG;
    return n;
}

TEST(RleSpriteAt, PlacedByTheHotSpot) {
    fill_view();
    std::vector<uint8_t> s = sprite_of({"12", "34"}, 8, 8);
    // The hot spot is taken off the position: 100 - 8 puts the top left corner at 92 on both axes.
    draw_rle_sprite_at(100, 100, as_sprite(s));
    EXPECT_EQ(view_rows(92, 92, 2, 2), "12/34/");
    EXPECT_EQ(changed_pixels(), 4);
    // A null sprite draws nothing.
    draw_rle_sprite_at(5, 5, nullptr);
    EXPECT_EQ(changed_pixels(), 4);
}

TEST(RleSpriteMirrored, FourOrientationsByTheHotSpot) {
    // 3 x 2 with hot spot (1, 0).
    std::vector<uint8_t> s = sprite_of({"123", "4.5"}, 1, 0);
    // Mirroring also turns the hot spot around within the box. With width 3 and hot x 1, the left
    // side is 50 - 1 = 49, or mirrored 50 - (3 - 1) = 48. With height 2 and hot y 0, the top is
    // 40, or flipped 40 - (2 - 0) = 38.
    struct Case {
        int mirror, flip;
        int left, top;  // where the sprite's box lands for (50, 40)
        const char* rows;
    } cases[] = {
        {0, 0, 49, 40, "123/4.5/"},
        {1, 0, 48, 40, "321/5.4/"},
        {0, 1, 49, 38, "4.5/123/"},
        {1, 1, 48, 38, "5.4/321/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mirror " << c.mirror << " flip " << c.flip);
        fill_view();
        draw_rle_sprite_mirrored(50, 40, c.mirror, c.flip, as_sprite(s));
        EXPECT_EQ(view_rows(c.left, c.top, 3, 2), c.rows);
        EXPECT_EQ(changed_pixels(), 5);
    }
}

TEST(RleSpriteBounds, NonTransparentPixelsClippedToTheView) {
    std::vector<uint8_t> s = sprite_of({"......", "..12..", ".....3", "......"}, 0, 0);
    const uint8_t* stream = s.data() + sizeof(RleSprite);
    RleSize size{6, 4};
    // A row of runs of colour 0 and colour 7 (a run needs four pixels).
    std::vector<uint8_t> runs = {128, 0, 129, 7, 254, 255};
    // A literal wider than the sprite: its last pixel is past the width.
    std::vector<uint8_t> wide = {3, 0, 0, 0, 6, 254, 255};
    // Right and bottom lie one past the last pixel. Drawn at (10, 20), colours in columns 2 to 5
    // and rows 1 to 2 give 12, 21, 16, 23. In the runs case, 128 stands for four pixels and 129
    // for five, so colour 7 fills columns 4 to 8. In the wide case the only coloured pixel is in
    // column 3, outside a width of 3, and nothing is visible.
    struct Case {
        const char* name;
        int x, y;
        RleSize size;
        const uint8_t* stream;
        size_t bytes;
        int visible;
        RleRect rect;
    } cases[] = {
        {"inside", 10, 20, size, stream, s.size() - 8, 1, {12, 21, 16, 23}},
        {"cut_left", -3, 0, size, stream, s.size() - 8, 1, {0, 1, 3, 3}},
        {"cut_right_bottom", 597, 358, size, stream, s.size() - 8, 1, {599, 359, 600, 360}},
        {"only_blank_parts_visible", -6, 0, size, stream, s.size() - 8, 0, {}},
        {"outside", 700, 10, size, stream, s.size() - 8, 0, {}},
        {"runs", 0, 0, {9, 1}, runs.data(), runs.size(), 1, {4, 0, 9, 1}},
        {"past_width", 0, 0, {3, 1}, wide.data(), wide.size(), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RleRect r{-1, -1, -1, -1};
        rle_readable(c.stream, c.bytes);
        EXPECT_EQ(get_rle_sprite_bounds(c.x, c.y, &r, c.size, c.stream), c.visible);
        // The rectangle is checked only when something is visible.
        if (c.visible) {
            EXPECT_EQ(r.left, c.rect.left);
            EXPECT_EQ(r.top, c.rect.top);
            EXPECT_EQ(r.right, c.rect.right);
            EXPECT_EQ(r.bottom, c.rect.bottom);
        }
    }
}

// Sprite items of a bundle are read no further than the bundle's end: a
// damaged stream is a data error with the bundle's name, whatever the form.
TEST(RleSpriteInBundle, StreamThatRunsOutIsADataError) {
    fill_view();
    std::vector<uint8_t> good = sprite_of({"12", "34"}, 0, 0);
    // The first eight bytes are the header of a 2 x 2 sprite. A count of 1 announces two literal
    // pixels and 9 announces ten, so the second case runs out after two of them. In the third, 254
    // ends the first row and 130 starts a run whose colour is missing.
    struct Case {
        const char* what;
        std::vector<uint8_t> sprite;  // the whole item: header and stream
    } cases[] = {
        {"no row end", {2, 0, 2, 0, 0, 0, 0, 0, 1, 1, 2}},
        {"literal past the end", {2, 0, 2, 0, 0, 0, 0, 0, 9, 1, 2}},
        {"run without its colour", {2, 0, 2, 0, 0, 0, 0, 0, 0, 1, 254, 130}},
        {"header cut", {2, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The damaged sprite is the bundle's last item, so its stream meets
        // the bundle's end.
        Bytes bundle = make_bni_bundle({{"GOOD", good}, {"BAD", c.sprite}});
        ensure_view_buffer();
        uint8_t* p = static_cast<uint8_t*>(alloc_game_mem(uint32_t(bundle.size())));
        memcpy(p, bundle.data(), bundle.size());
        use_bundle(p, uint32_t(bundle.size()), "MISC\\TEST.BNI");
        // The whole sprite in the same bundle must still draw, so the error belongs to the damaged
        // item and not to the bundle.
        draw_rle_sprite_at(100, 100, reinterpret_cast<const RleSprite*>(get_bundle_item("GOOD")));
        EXPECT_EQ(view_rows(100, 100, 2, 2), "12/34/");
        const RleSprite* bad = reinterpret_cast<const RleSprite*>(get_bundle_item("BAD"));
        // The draw runs in a child process, so the bundle stays in use here for the calls that
        // follow.
        EXPECT_EXIT(draw_rle_sprite_at(100, 100, bad), testing::ExitedWithCode(EXIT_999),
                    "Error in data in MISC\\\\TEST.BNI");
        EXPECT_EXIT(draw_rle_sprite_mirrored(100, 100, 1, 1, bad), testing::ExitedWithCode(EXIT_999),
                    "Error in data in MISC");
        // The item with the cut header has only four bytes, so there is no stream to pass on.
        if (c.sprite.size() > sizeof(RleSprite)) {
            RleRect r;
            const uint8_t* stream = get_bundle_item("BAD") + sizeof(RleSprite);
            EXPECT_EXIT(get_rle_sprite_bounds(0, 0, &r, {2, 2}, stream),
                        testing::ExitedWithCode(EXIT_999), "Error in data in MISC");
        }
        forget_bundle();
    }
}

}  // namespace

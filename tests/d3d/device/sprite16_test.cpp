// The 16-bit blitters on a surface with padded rows: scaled sprites clipped
// to the camera's window, run-coded view images written by the data tools,
// and span lists.
#include <gtest/gtest.h>

#include <vector>

#include "d3d/hw/sprite16.h"
#include "main/app/spanlist.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/level/camera.h"
#include "tests/d3d/device/d3dworld.h"
#include "tools/zefdata/rle.h"
#include "tools/zefdata/spanlist.h"

namespace {

constexpr int32_t PADDING = 36;   // bytes past each surface row

// A world with padded surface rows and a camera window as large as the view, so sprites are
// clipped at the view's edges. Tests call open_screen before they draw.
struct Blit16 : D3dWorld {
    Camera* kept_camera = nullptr;
    void SetUp() override {
        D3dWorld::SetUp();
        testing_dd_set_pitch_padding(PADDING);
        // The global camera pointer is replaced for the test and put back in TearDown before the
        // base class tears down.
        kept_camera = camera;
        camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
        camera->view_width = VIEW_WIDTH;
        camera->view_height = VIEW_HEIGHT;
    }
    void TearDown() override {
        camera = kept_camera;
        D3dWorld::TearDown();
    }
    // Paints the whole 640 x 480 surface with BACK, border included, and leaves it unlocked. False
    // means the display did not open or the lock failed.
    bool open_screen() {
        if (!open()) return false;
        for (int i = 0; i < 256; i++) screen_colours[i] = uint16_t(0x1000 + i);
        uint16_t* p;
        int32_t pitch;
        if (lock_screen(&p, &pitch) != 0) return false;
        view_pitch = pitch;
        EXPECT_EQ(pitch, 1280 + PADDING);
        // The lock returns the view's first pixel, so the surface's corner lies two bytes back for
        // each column of the origin and one pitch back for each row: for (20, 60) that is 40 + 60
        // x 1316 bytes.
        uint8_t* start = reinterpret_cast<uint8_t*>(p) - 2 * view_origin.x - pitch * view_origin.y;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) reinterpret_cast<uint16_t*>(start + y * pitch)[x] = BACK;
        unlock_screen();
        return true;
    }
    // The view pixel (x, y) of the draw surface.
    uint16_t view_pixel(int x, int y) { return read_view()[size_t(y) * VIEW_WIDTH + size_t(x)]; }
    // Copies the view out with the row padding dropped and unlocks before it returns. It reads all
    // 600 x 360 pixels, so a test that checks many should keep the result instead of calling
    // view_pixel for each.
    std::vector<uint16_t> read_view() {
        std::vector<uint16_t> v(size_t(VIEW_WIDTH) * VIEW_HEIGHT);
        uint16_t* p;
        int32_t pitch;
        EXPECT_EQ(lock_screen(&p, &pitch), 0);
        for (int y = 0; y < VIEW_HEIGHT; y++)
            for (int x = 0; x < VIEW_WIDTH; x++)
                v[size_t(y) * VIEW_WIDTH + size_t(x)] = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(p) + y * pitch)[x];
        unlock_screen();
        return v;
    }
    // Repaints the view between cases and leaves the border alone. It returns void because
    // ASSERT_EQ needs that.
    void clear_view_back() {
        uint16_t* p;
        int32_t pitch;
        ASSERT_EQ(lock_screen(&p, &pitch), 0);
        for (int y = 0; y < VIEW_HEIGHT; y++)
            for (int x = 0; x < VIEW_WIDTH; x++) reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(p) + y * pitch)[x] = BACK;
        unlock_screen();
    }
    // Lies outside the colour table's 0x1000..0x10FF, so a drawn pixel cannot be taken for
    // background.
    static constexpr uint16_t BACK = 0xBEEF;
    int32_t view_pitch = 0;
};

// Scales are in 256ths and (x, y) is the sprite's centre: 16 x 8 at (300, 100) starts at (292,
// 96). At x = 0 the natural size covers -8..7, so column 8 is the first one seen. Doubled it
// covers -16..15, and column 0 of the view still shows source column 16 / 2 = 8.
TEST_F(Blit16, ScaledSpritesClippedToTheWindow) {
    ASSERT_TRUE(open_screen());
    // Source column x of row y is 1 + x + 16 y; pixel 0 at (2, 0) is clear.
    uint8_t px[16 * 8];
    // Values run from 1 to 128, so the one clear pixel is the one set below.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) px[y * 16 + x] = uint8_t(1 + x + 16 * y);
    px[2] = 0;
    struct Case {
        const char* what;
        int x, y, x_scale, y_scale, width;
        int first_column;   // -1: nothing drawn
        int at_x, at_y;     // where that column's top pixel lands
    } cases[] = {
        {"half scale of width 1 is 0 wide", 300, 100, 128, 256, 1, -1, 0, 0},
        {"centred on the left edge", 0, 100, 256, 256, 16, 8, 0, 96},   // (8 x 1.0) >> 16 x 65536
        {"doubled, centred on the left edge", 0, 100, 512, 256, 16, 8, 0, 96},
        {"natural size inside", 300, 100, 256, 256, 16, 0, 292, 96},
        {"wholly right of the window", 700, 100, 256, 256, 16, -1, 0, 0},
    };
    for (const Case& c : cases) {
        clear_view_back();
        ScaledSprite s{c.x, c.y, c.x_scale, c.y_scale, c.width, 8, px, nullptr, nullptr};
        draw_scaled_sprite(&s);
        std::vector<uint16_t> v = read_view();
        auto at = [&](int x, int y) { return v[size_t(y) * VIEW_WIDTH + size_t(x)]; };
        int drawn = 0;
        for (uint16_t p : v) drawn += p != BACK;
        // Nothing may be drawn here, and the case has no landing place to check.
        if (c.first_column < 0) {
            EXPECT_EQ(drawn, 0) << c.what;
            continue;
        }
        EXPECT_EQ(at(c.at_x, c.at_y), 0x1000 + 1 + c.first_column) << c.what;
        // Four rows down the source value is 4 x 16 = 64 higher, as the vertical scale is 256 in
        // each case.
        EXPECT_EQ(at(c.at_x, c.at_y + 4), 0x1000 + 1 + c.first_column + 64) << c.what;
        // The pixel up and left of the sprite must be background. At the left edge there is no
        // column before it, so the one straight above is taken.
        EXPECT_EQ(at(c.at_x - 1 < 0 ? 0 : c.at_x - 1, c.at_y - 1), BACK) << c.what;
        if (c.at_x == 292) {
            // The clear pixel leaves the screen alone.
            EXPECT_EQ(at(294, 96), BACK);
            // The same column one row down is drawn, so the gap is that one pixel and not the
            // column.
            EXPECT_EQ(at(294, 97), 0x1000 + 1 + 2 + 16);
        }
    }
}

// Decodes into a host buffer of 360 padded rows; the view pixels come back
// row after row.
struct Host16 {
    // 1200 bytes of view and 36 of padding make 1236, or 618 pixels a row. PADDING must stay even
    // for the division by 2 to be exact.
    static constexpr int32_t PITCH = 2 * VIEW_WIDTH + PADDING;
    std::vector<uint16_t> buf = std::vector<uint16_t>(size_t(PITCH / 2) * VIEW_HEIGHT, 0xBEEF);
    uint16_t table[256];
    Host16() {
        // Differs from both the 0xBEEF fill and the 0x1000 table of the screen, so a pixel tells
        // which table it came through.
        for (int i = 0; i < 256; i++) table[i] = uint16_t(0x2000 + i);
    }
    // The blitter takes the bytes to skip between rows, 36, and not the full pitch.
    void decode(const std::vector<uint8_t>& s) {
        blit_rle_sprite(s.data(), uint32_t(s.size()), buf.data(), PITCH - 2 * VIEW_WIDTH, table);
    }
    uint16_t at(int x, int y) const { return buf[size_t(y) * (PITCH / 2) + size_t(x)]; }
    // A run that fails to wrap at column 600 would write here, so the run tests end with this
    // check.
    bool padding_untouched() const {
        for (int y = 0; y < VIEW_HEIGHT; y++)
            for (int x = VIEW_WIDTH; x < PITCH / 2; x++)
                if (at(x, y) != 0xBEEF) return false;
        return true;
    }
};

// Builds a stream from control words and data bytes: an item up to 0xFFFF becomes two bytes, low
// byte first, and a larger one gives just its low byte.
std::vector<uint8_t> words(std::initializer_list<int> items) {
    std::vector<uint8_t> out;
    for (int v : items) {
        out.push_back(uint8_t(v));
        if (v <= 0xFFFF) out.push_back(uint8_t(v >> 8));
    }
    return out;
}
// The marker keeps a small data value from being written as a word: B | 7 is 0x10007 and gives the
// single byte 7, and B | 0 gives a single 0.
constexpr int B = 0x10000;   // a data byte in words()

// Encodes an overlay with the data tools' writer and decodes it here, so the two must agree on the
// format. Zeros are holes and must leave 0xBEEF on the screen.
TEST(RleScreen16, WrittenImagesLandRowAfterRow) {
    std::vector<uint8_t> overlay(size_t(VIEW_WIDTH) * VIEW_HEIGHT);
    for (size_t i = 0; i < overlay.size(); i++) {
        int x = int(i % VIEW_WIDTH), y = int(i / VIEW_WIDTH);
        // The modulus changes with the row, from 1 to 11, so runs and holes of many lengths occur.
        // Where it is 1 the row has no holes, and the outer 20 pixels are solid.
        bool hole = x > 20 && x < 580 && y > 20 && y < 340 && (x + y * 3) % (1 + y % 11) != 0;
        overlay[i] = hole ? 0 : uint8_t(1 + (x * 7 + y) % 200);
    }
    Host16 h;
    h.decode(write_rle_screen(overlay.data(), overlay.size(), 0));
    int wrong = 0;
    for (int y = 0; y < VIEW_HEIGHT; y++)
        for (int x = 0; x < VIEW_WIDTH; x++) {
            uint8_t p = overlay[size_t(y) * VIEW_WIDTH + x];
            wrong += h.at(x, y) != (p ? h.table[p] : 0xBEEF);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(h.padding_untouched());
}

// In these streams 0x8000 | n skips n pixels, a small word n copies n groups of four bytes, 0xFF01
// to 0xFF03 copy one to three, and 0xFF00 ends the image. Positions run on through the view's
// pixels: after a skip of 599 the first literal lands at (599, 0) and the next, 7, at (0, 1).
TEST(RleScreen16, LiteralsAndSkipsWrapAtRowEnds) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        int x, y;   // where the pixel 7 lands
    } cases[] = {
        {"end alone draws nothing", words({0xFF00, 0x0001, B | 7, B | 7, B | 7, B | 7}), -1, -1},
        {"a literal run ending at the row's end", {}, 0, 1},
        {"a skip ending at the row's end", words({0x8000 | 600, 0xFF01, B | 7, 0xFF00}), 0, 1},
        {"a skip ending past it", words({0x8000 | 599, 0xFF03, B | 1, B | 7, B | 2, 0xFF00}), 0, 1},
        {"a four-group across the row's end", words({0x8000 | 598, 0x0001, B | 1, B | 2, B | 7, B | 3, 0xFF00}), 0, 1},
        {"0xFF07 copies three", words({0xFF07, B | 1, B | 2, B | 7, 0xFF00}), 2, 0},
        {"a cut stream stops at its end", words({0x0002, B | 1, B | 2, B | 3, B | 7, B | 5, B | 6}), 3, 0},
    };
    // 150 groups of four fill row 0 exactly; the next literal starts row 1.
    std::vector<uint8_t> full = words({0x0000 | 150});
    full.insert(full.end(), 600, 9);
    std::vector<uint8_t> tail = words({0xFF01, B | 7, 0xFF00});
    full.insert(full.end(), tail.begin(), tail.end());
    // Fills in the second case, left empty in the table, so its place in the list must stay 1.
    cases[1].stream = full;
    for (const Case& c : cases) {
        Host16 h;
        h.decode(c.stream);
        // Counting the sevens over the whole view also catches one drawn twice or in the wrong
        // place.
        int sevens = 0;
        for (int y = 0; y < VIEW_HEIGHT; y++)
            for (int x = 0; x < VIEW_WIDTH; x++) sevens += h.at(x, y) == h.table[7];
        if (c.x < 0) {
            EXPECT_EQ(sevens, 0) << c.what;
        } else {
            EXPECT_EQ(sevens, 1) << c.what;
            EXPECT_EQ(h.at(c.x, c.y), h.table[7]) << c.what;
        }
        EXPECT_TRUE(h.padding_untouched()) << c.what;
    }
}

// The stream asks for far more pixels than the view has left, and the blitter must stop at the
// last one rather than run past the buffer.
TEST(RleScreen16, StopsAfterTheLastRow) {
    std::vector<uint8_t> s;
    // Low byte first, each pair is the word 0x8FFF, a skip of 4095. 52 of them and 3052 more make
    // 215992, eight short of 600 x 360 = 216000.
    for (int i = 0; i < 52; i++) s.push_back(0xFF), s.push_back(0x8F);
    std::vector<uint8_t> more = words({0x8000 | 3052, 0x7FFF});   // 8 pixels before the end, then too many
    s.insert(s.end(), more.begin(), more.end());
    // Supplies all the bytes that the last word announces, so it is the view's end that stops the
    // copy and not the stream's.
    s.insert(s.end(), 4 * 0x7FFF, 3);
    Host16 h;
    h.decode(s);
    int threes = 0;
    for (int y = 0; y < VIEW_HEIGHT; y++)
        for (int x = 0; x < VIEW_WIDTH; x++) threes += h.at(x, y) == h.table[3];
    EXPECT_EQ(threes, 8);
    EXPECT_EQ(h.at(599, 359), h.table[3]);
    EXPECT_TRUE(h.padding_untouched());
}

TEST_F(Blit16, UnpackRleScreenWritesTheViewThroughTheColourTable) {
    ASSERT_TRUE(open_screen());
    std::vector<uint8_t> s = words({0x8000 | 601, 0x0001, B | 4, B | 0, B | 6, B | 7, 0xFF00});
    // The stream's bytes and size are registered before unpacking, and the source is cleared
    // afterwards because s is local to the test.
    set_rle_source(RLE_IN_BUNDLE, s.data(), uint32_t(s.size()), "TEST.BNI");
    unpack_rle_screen(s.data());
    set_rle_source(RLE_IN_BUNDLE, nullptr, 0, nullptr);
    // The skip of 601 passes row 0 and the first pixel of row 1, so the group of four starts at
    // (1, 1).
    EXPECT_EQ(view_pixel(0, 1), BACK);
    EXPECT_EQ(view_pixel(1, 1), 0x1004);
    EXPECT_EQ(view_pixel(2, 1), 0x1000);   // 0 is written like any pixel
    EXPECT_EQ(view_pixel(4, 1), 0x1007);
    EXPECT_EQ(view_pixel(5, 1), BACK);
}

// All weights share one colour table, so whatever weights the list holds, each pixel must be its
// source byte's plain colour. That leaves the stepping through the source and the rows to be
// checked.
TEST(SpanList16, AnIdentityBlendIsACopy) {
    std::vector<uint8_t> source(size_t(SPAN_SOURCE_PITCH) * 200);
    for (size_t i = 0; i < source.size(); i++) source[i] = uint8_t(i * 7 + i / 1024);
    std::vector<SpanListRow> rows(SPAN_LIST_RECORDS, vignette_row(10, 8));
    rows[0] = SpanListRow{};
    rows[1] = SpanListRow{Bytes(8, 200), 148, {}};   // weights past 8 read as 8
    Bytes list = span_list(rows);
    // Static storage also starts the fields at zero, including those not set below.
    static SpanList16 b;
    constexpr int32_t PITCH = 2 * VIEW_WIDTH + PADDING;
    std::vector<uint16_t> screen(size_t(PITCH / 2) * VIEW_HEIGHT, 0xBEEF);
    uint16_t table[256];
    for (int i = 0; i < 256; i++) table[i] = uint16_t(0x3000 + i);
    for (int w = 0; w < SPAN_BLEND_WEIGHTS; w++)
        for (int i = 0; i < 256; i++) b.blend[w * 256 + i] = table[i];
    // Fractions are parts of 2^32, and a carry moves on by one source byte. Starting at a half and
    // adding a half, pixel 0 reads byte 0, pixels 1 and 2 read byte 1, so pixel x reads (x + 1) /
    // 2.
    b.x_start_fraction = 0x80000000u;
    b.y_fraction = 0;
    b.x_fraction_step = 0x80000000u;   // half a source byte a pixel
    // Half a source row for each screen row: two rows of the view show the same source row, and y
    // / 2 reaches 179, within the 200 rows made above.
    b.y_fraction_step = 0x80000000u;
    b.x_step = 0;
    b.row_bytes = 0;
    b.source_row = source.data() + 5;
    b.span_lists = list.data();
    b.dest_skip = PITCH - 2 * VIEW_WIDTH;
    b.dest = screen.data();
    // The middle of a row goes through this table without a blend, so it gets the same colours as
    // the blend tables hold.
    b.middle = table;
    draw_span_list(&b);
    int wrong = 0;
    for (int y = 0; y < VIEW_HEIGHT; y++)
        for (int x = 0; x < VIEW_WIDTH; x++) {
            // Repeats the stepping in plain arithmetic: the source starts at column 5, so the last
            // pixel, x = 599, reads column 5 + 300.
            uint8_t s = source[size_t(y / 2) * SPAN_SOURCE_PITCH + 5 + size_t(x + 1) / 2];
            wrong += screen[size_t(y) * (PITCH / 2) + size_t(x)] != table[s];
        }
    EXPECT_EQ(wrong, 0);
    // The first padding pixel of each row must stay as it was, which shows that a row's spans end
    // at 600.
    for (int y = 0; y < VIEW_HEIGHT; y++) EXPECT_EQ(screen[size_t(y) * (PITCH / 2) + VIEW_WIDTH], 0xBEEF);
}

}  // namespace

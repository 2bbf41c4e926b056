// Frame decoding: blocks worked by hand from the format's text, round trips
// through the project's own coders, and refusals of frames that break the
// format's limits.
#include <algorithm>
#include <array>
#include <random>

#include "tests/movie/movie_fixture.h"
#include "tools/zefdata/endmovie.h"
#include "tools/zefdata/mvecode.h"

namespace {

// Each test builds its buffers with make() and works on the locked pixels. TearDown unlocks before
// the base fixture cleans up, so it also runs after tests that have already unlocked their buffers
// themselves.
struct DecodeTest : MovieTest {
    // Sizes are in blocks. The last three arguments come in another order than CreateMovieBuffers
    // takes them: tc picks 16-bit pixels, flags 1 or 2 give the half-height buffers used here, and
    // step 2 gives interleaved fields with twice the lines.
    void make(int wb, int hb, int tc = 0, int flags = 0, int step = 1) {
        SetMovieDisplayFlags(flags);
        ASSERT_EQ(CreateMovieBuffers(uint32_t(wb), uint32_t(hb), uint32_t(step), tc), 1);
        ASSERT_EQ(LockMovieBuffers(), 1);
    }
    void TearDown() override {
        UnlockMovieBuffers();
        MovieTest::TearDown();
    }
    // The pointers are read from the movie state on every call, because a swap followed by a new
    // lock may change them. Don't hold one across SwapMovieBuffers or another make().
    uint8_t* cur() { return g_movie.s.cur_pixels; }
    uint8_t* prev() { return g_movie.s.prev_pixels; }
    // This is the size of one buffer in bytes, not pixels: make(10, 6, 1) gives rows of 160 bytes
    // and 48 lines, so 7680.
    size_t bytes() const { return size_t(g_movie.s.row_bytes) * g_movie.s.buffer_height; }
    uint32_t rb() const { return g_movie.s.row_bytes; }
};

TEST_F(DecodeTest, SampleFramesRoundTrip) {
    // 40 x 25 blocks of 8 x 8 pixels are 320 x 200, which is where the 64000 bytes of each frame
    // below come from.
    make(40, 25);
    // These two frames mirror the pair of movie buffers, so the coder refers to the same pixels
    // that the decoder will find.
    std::vector<uint8_t> frames[2] = {std::vector<uint8_t>(64000, 0), std::vector<uint8_t>(64000, 0)};
    std::vector<uint8_t> next(64000);
    for (int n = 0; n < SAMPLE_MOVIE_FRAMES; n++) {
        // The swap takes place between unlock and lock, and only then does decoding go on. The
        // buffer written now still holds the frame from two steps back.
        UnlockMovieBuffers();
        SwapMovieBuffers();
        ASSERT_EQ(LockMovieBuffers(), 1);
        sample_movie_frame(n, next.data());
        // frames[n % 2] is the frame before last and the other one is the last frame. At n = 5,
        // frames[1] holds frame 3 and frames[0] holds frame 4. Null tells the coder that no such
        // frame exists yet: both are null at n = 0, and c is still null at n = 1.
        const uint8_t* c = n >= 2 ? frames[n % 2].data() : nullptr;
        const uint8_t* p = n >= 1 ? frames[(n + 1) % 2].data() : nullptr;
        Bytes map, data;
        mve_code_frame8(next.data(), c, p, 40, 25, false, &map, &data);
        ASSERT_EQ(DecodeMovieFrame8(map.data(), uint32_t(map.size()), data.data(), uint32_t(data.size()), 0, 0, 40, 25),
                  MOVIE_OK)
            << n;
        for (size_t i = 0; i < 64000; i++) ASSERT_EQ(cur()[i], next[i]) << "frame " << n << " at " << i;
        // Stored only after the comparison, since until then this slot holds the frame that c
        // pointed to.
        frames[n % 2] = next;
    }
}

}  // namespace

namespace {

// ---- helpers ----

void fill_random(uint8_t* p, size_t n, uint32_t seed) {
    // The C++ standard fixes this engine's sequence, so a seed gives the same bytes on each run
    // and platform and a failure can be repeated.
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; i++) p[i] = uint8_t(rng());
}

// x, y, w and h count blocks, not pixels, and the map holds one nibble for each block, the left
// block of a pair in the low one. The sizes passed on are those of the vectors, so a test shortens
// a stream just by giving fewer bytes.
int decode8(const Bytes& map, const Bytes& data, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    return DecodeMovieFrame8(map.data(), uint32_t(map.size()), data.data(), uint32_t(data.size()), x, y, w, h);
}
int decode_half(const Bytes& map, const Bytes& data, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    return DecodeMovieFrameHalf8(map.data(), uint32_t(map.size()), data.data(), uint32_t(data.size()), x, y, w, h);
}
int decode16(const Bytes& map, const Bytes& data, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    return DecodeMovieFrame16(map.data(), uint32_t(map.size()), data.data(), uint32_t(data.size()), x, y, w, h);
}

// 16-bit data: the offset word, the main stream, the vector stream.
Bytes streams16(const Bytes& main, const Bytes& vec) {
    Bytes d;
    // The offset counts from the start of the data and includes its own two bytes. With a 6-byte
    // main stream it is 8, and with both streams empty the data is just {2, 0}. It must fit in 16
    // bits.
    put_u16(d, uint16_t(2 + main.size()));
    put_bytes(d, main);
    put_bytes(d, vec);
    return d;
}

// The 8 x lines pixels of the block at block column bx, row by (8-bit).
std::vector<uint8_t> block_at(const uint8_t* buf, uint32_t rb, int bx, int by, int lines = 8, int px = 1) {
    // Rows of blocks are `lines` lines apart, so half-height callers pass 4. px is the bytes per
    // pixel, and the result is packed without the gaps between rows.
    std::vector<uint8_t> b;
    for (int k = 0; k < lines; k++) {
        const uint8_t* l = buf + size_t(by * lines + k) * rb + size_t(bx) * 8 * px;
        b.insert(b.end(), l, l + 8 * px);
    }
    return b;
}

// ---- the walk, the row table and the update rectangle ----

TEST_F(DecodeTest, MapByte0x10CopiesTheLeftBlockAndKeepsTheRight) {
    make(2, 1);
    // The two buffers get different seeds, so a block copied from the previous buffer can't be
    // taken for one that was left alone.
    fill_random(prev(), bytes(), 1);
    fill_random(cur(), bytes(), 2);
    std::vector<uint8_t> was(cur(), cur() + bytes());
    ASSERT_EQ(decode8({0x10}, {}, 0, 0, 2, 1), MOVIE_OK);
    EXPECT_EQ(block_at(cur(), rb(), 0, 0), block_at(prev(), rb(), 0, 0));
    EXPECT_EQ(block_at(cur(), rb(), 1, 0), block_at(was.data(), rb(), 1, 0));
}

TEST_F(DecodeTest, UpdateRectangleAndRowTable) {
    make(8, 6, 1);
    // The region is 4 x 3 blocks, 12 nibbles in 6 map bytes, and 0x11 keeps both blocks of a pair.
    // {2, 0} is an offset word with two empty streams. The rectangle is set even though no pixel
    // changes.
    ASSERT_EQ(decode16(Bytes(6, 0x11), {2, 0}, 2, 1, 4, 3), MOVIE_OK);
    // x and width are in bytes while y and height are in lines: block column 2 at 16 bytes a block
    // gives 32, and 4 columns give 64.
    EXPECT_EQ(g_movie.update_rect.x, 32u);
    EXPECT_EQ(g_movie.update_rect.width, 64u);
    EXPECT_EQ(g_movie.update_rect.y, 8u);
    EXPECT_EQ(g_movie.update_rect.height, 24u);
    UnlockMovieBuffers();
    make(80, 2);
    // The table is indexed by a byte read as a signed line count and holds that count times the
    // row's bytes. With 640-byte rows, 255 stands for -1 and gives -640, and 128 stands for -128
    // and gives -81920.
    EXPECT_EQ(g_movie.row_table[255], -640);
    EXPECT_EQ(g_movie.row_table[127], 81280);
    EXPECT_EQ(g_movie.row_table[128], -81920);
    EXPECT_EQ(g_movie.row_table[0], 0);
}

TEST_F(DecodeTest, VectorsOfTheCopyMethods) {
    struct Case {
        uint8_t b;
        int dx, dy;
    } near[] = {{0, 8, 0}, {6, 14, 0}, {7, 8, 1}, {55, 14, 7}, {56, -14, 8}, {84, 14, 8}, {85, -14, 9}, {255, 11, 14}},
      small[] = {{0x88, 0, 0}, {0x00, -8, -8}, {0xFF, 7, 7}, {0x8F, 7, 0}};
    // Below 56 the vector is (8 + b % 7, b / 7), so 55 gives (14, 7). From 56 on, b - 56 is split
    // by 29 into (-14 + remainder, 8 + quotient): 255 leaves 199, which is 6 x 29 + 25, so (11,
    // 14).
    for (const Case& c : near) {
        MovieVector v = MovieNearVector(c.b);
        EXPECT_EQ(v.dx, c.dx) << int(c.b);
        EXPECT_EQ(v.dy, c.dy) << int(c.b);
        uint8_t back;
        // The writer's inverse must give back the same byte. Method 3 uses the same table with
        // both signs turned, hence the negated vector in its check.
        ASSERT_TRUE(mve_vector_byte(2, c.dx, c.dy, &back));
        EXPECT_EQ(back, c.b);
        ASSERT_TRUE(mve_vector_byte(3, -c.dx, -c.dy, &back));
        EXPECT_EQ(back, c.b);
    }
    // The low nibble less 8 is dx and the high nibble less 8 is dy, so 0x88 stays in place and
    // 0x8F gives (7, 0).
    for (const Case& c : small) {
        MovieVector v = MovieSmallVector(c.b);
        EXPECT_EQ(v.dx, c.dx) << int(c.b);
        EXPECT_EQ(v.dy, c.dy) << int(c.b);
    }
}

// A 4 x 4-block frame; the block at column 1, row 1 is decoded with the method.
struct CopyCase {
    const char* what;
    // The bytes the method itself reads: one vector byte, two signed bytes for dx and dy, or none
    // for method 0.
    Bytes stream;
    uint8_t method;
    // False means that the source lies in the buffer being written, which is compared with a
    // snapshot taken before decoding.
    bool from_prev;
    int dx, dy;   // where the source block lies, in pixels
};

// Block 1 of block row 1 of a 4 x 4-block frame copied by the case's method
// (at half height with 4 lines a block); the rows below are left alone.
void check_copy(DecodeTest& t, const CopyCase& c, bool half) {
    // Half height changes only the lines in a block. Its width stays 8 pixels, so a row is 32
    // bytes in both cases.
    int lines = half ? 4 : 8;
    t.make(4, 4, 0, half ? 1 : 0);
    fill_random(t.prev(), t.bytes(), 3);
    fill_random(t.cur(), t.bytes(), 4);
    // The snapshot can stand for the current buffer as a source because the tested block is the
    // only one that changes, and the sources used in the cases don't overlap it.
    std::vector<uint8_t> was(t.cur(), t.cur() + t.bytes());
    // Two bytes map one row of blocks, so the third byte is row 1, columns 0 and 1. Its low nibble
    // 1 keeps column 0 and its high nibble carries the method for column 1. Method 2 gives 0x21.
    Bytes map = {0x11, 0x11, uint8_t(0x01 | (c.method << 4)), 0x11, 0x11, 0x11, 0x11, 0x11};
    int r = half ? decode_half(map, c.stream, 0, 0, 4, 4) : decode8(map, c.stream, 0, 0, 4, 4);
    ASSERT_EQ(r, MOVIE_OK) << c.what;
    const uint8_t* src = c.from_prev ? t.prev() : was.data();
    // The tested block starts at line `lines`, byte 8. dx and dy then move the source within the
    // same layout, which is why the block sits inside the frame: short vectors to any side still
    // land in the buffer.
    for (int k = 0; k < lines; k++)
        for (int i = 0; i < 8; i++)
            ASSERT_EQ(t.cur()[(lines + k) * 32 + 8 + i], src[(lines + k + c.dy) * 32 + 8 + i + c.dx]) << c.what;
    // Block rows 2 and 3 must be untouched, which would catch a half-height decoder writing 8
    // lines to a block.
    EXPECT_EQ(memcmp(t.cur() + 2 * lines * 32, was.data() + 2 * lines * 32, size_t(2 * lines * 32)), 0) << c.what;
    EXPECT_EQ(g_movie.update_rect.height, uint32_t(4 * lines));
    UnlockMovieBuffers();
    ReleaseMovieBuffers();
}

TEST_F(DecodeTest, CopyMethodsTakeTheirSourceBlock) {
    // The vectors follow from the bytes: B 7 is (8, 1) in the near table, and method 3 negates it
    // to (-8, -1). Method 5 reads dx and dy as signed bytes, so 0xFF 0x01 is (-1, 1).
    CopyCase cases[] = {
        {"method 2, B 0", {0}, 2, false, 8, 0},
        {"method 2, B 55", {55}, 2, false, 14, 7},
        {"method 3, B 0", {0}, 3, false, -8, 0},
        {"method 3, B 7", {7}, 3, false, -8, -1},
        {"method 4, 0x88", {0x88}, 4, true, 0, 0},
        {"method 4, 0", {0}, 4, true, -8, -8},
        {"method 5, 0xFF 0x01", {0xFF, 0x01}, 5, true, -1, 1},
        {"method 0", {}, 0, true, 0, 0},
    };
    for (const CopyCase& c : cases) check_copy(*this, c, false);
}

TEST_F(DecodeTest, SkipRunsPassOverPairsAndRowEnds) {
    // A low nibble of 6 skips high nibble + 2 pairs and uses up a single map byte. The 16 blocks
    // are 8 pairs, so 0x06 with six more bytes covers them (2 + 6), and 0x66 covers them alone (6
    // + 2).
    struct Case {
        const char* what;
        Bytes map;
        std::vector<int> filled;   // blocks (in walk order) the fills reach
    } cases[] = {
        // 0x06: this pair and the next; the next map byte is the third pair's.
        {"0x06", {0x06, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        // A run from the last pair of a row goes on in the next row.
        {"across a row end", {0xEE, 0x06, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, {0, 1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"0x66: eight pairs", {0x66}, {}},
    };
    for (const Case& c : cases) {
        make(4, 4);
        memset(cur(), 0, bytes());
        // Sixteen bytes are enough for a fill of every block, more than these cases read. The
        // bytes left over are accepted, as the result is still MOVIE_OK.
        Bytes data(16, 9);
        ASSERT_EQ(decode8(c.map, data, 0, 0, 4, 4), MOVIE_OK) << c.what;
        for (int b = 0; b < 16; b++) {
            bool want = std::find(c.filled.begin(), c.filled.end(), b) != c.filled.end();
            // Walk order runs row by row, so block b lies at row b / 4, column b % 4. Looking at
            // its first pixel is enough to tell a fill from a skip.
            EXPECT_EQ(cur()[(b / 4) * 8 * 32 + (b % 4) * 8], want ? 9 : 0) << c.what << " block " << b;
        }
        UnlockMovieBuffers();
        ReleaseMovieBuffers();
    }
    // 0xF6 covers 17 pairs, 34 blocks.
    make(34, 2);
    // A row here is 17 pairs, so the run covers the first row exactly. The second row's 17 map
    // bytes fill 34 blocks and use all 34 data bytes.
    memset(cur(), 0, bytes());
    ASSERT_EQ(decode8({0xF6, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                       0xEE, 0xEE},
                      Bytes(34, 9), 0, 0, 34, 2),
              MOVIE_OK);
    EXPECT_EQ(cur()[33 * 8], 0);
    EXPECT_EQ(cur()[8 * 34 * 8], 9);
}

// ---- fills and patterns, by hand ----

struct BlockCase {
    const char* what;
    uint8_t method;
    Bytes data;
    // Eight rows of eight digits, top line first. The half-height check uses the same strings and
    // picks lines from them.
    const char* rows[8];   // hex digits: the colour of each pixel
};

std::vector<uint8_t> rows_of(const char* const* rows, int n) {
    std::vector<uint8_t> b;
    for (int k = 0; k < n; k++)
        for (int i = 0; i < 8; i++) {
            // Only 0 to 9 and capital A to F are handled, so a small letter in a table would give
            // a wrong colour.
            char ch = rows[k][i];
            b.push_back(uint8_t(ch <= '9' ? ch - '0' : ch - 'A' + 10));
        }
    return b;
}

TEST_F(DecodeTest, FillAndPatternMethodsByHand) {
    Bytes raw(64);
    for (int i = 0; i < 64; i++) raw[i] = uint8_t(i % 16);
    // In methods 7 to 10 the order of the colours picks the layout and with it the data length.
    // For method 7, {2, 3} means a bit for each pixel in 8 bytes, and {5, 1} means a bit for each
    // 2 x 2 cell in 2 bytes. Method 9 combines two such tests: {1, 2, 3, 4} is pixels, {1, 2, 4,
    // 3} cells, {2, 1, 3, 4} wide pairs and {2, 1, 4, 3} tall pairs. Equal colours count as
    // ascending. Index bits are read from the lowest up, left to right.
    BlockCase cases[] = {
        {"11 raw", 11, raw,
         {"01234567", "89ABCDEF", "01234567", "89ABCDEF", "01234567", "89ABCDEF", "01234567", "89ABCDEF"}},
        {"12 cells", 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0},
         {"11223344", "11223344", "55667788", "55667788", "99AABBCC", "99AABBCC", "DDEEFF00", "DDEEFF00"}},
        {"13 quadrants", 13, {1, 2, 3, 4},
         {"11112222", "11112222", "11112222", "11112222", "33334444", "33334444", "33334444", "33334444"}},
        {"14", 14, {7}, {"77777777", "77777777", "77777777", "77777777", "77777777", "77777777", "77777777", "77777777"}},
        {"15", 15, {1, 2}, {"12121212", "21212121", "12121212", "21212121", "12121212", "21212121", "12121212", "21212121"}},
        {"15 one colour", 15, {5, 5},
         {"55555555", "55555555", "55555555", "55555555", "55555555", "55555555", "55555555", "55555555"}},
        {"7 lines", 7, {3, 3, 0x01, 0, 0, 0, 0, 0, 0, 0x80},
         {"33333333", "33333333", "33333333", "33333333", "33333333", "33333333", "33333333", "33333333"}},
        {"7 lines", 7, {2, 3, 0x01, 0xF0, 0, 0, 0, 0, 0, 0x80},
         {"32222222", "22223333", "22222222", "22222222", "22222222", "22222222", "22222222", "22222223"}},
        {"7 cells", 7, {5, 1, 0x21, 0x00},
         {"11555555", "11555555", "55115555", "55115555", "55555555", "55555555", "55555555", "55555555"}},
        // Quadrants TL, BL, TR, BR: the second is the bottom-left one.
        {"8 quadrants", 8, {1, 2, 0x00, 0x00, 3, 4, 0x0F, 0x00, 5, 6, 0x00, 0x00, 7, 8, 0x00, 0xF0},
         {"11115555", "11115555", "11115555", "11115555", "44447777", "33337777", "33337777", "33338888"}},
        {"8 left, right (P2 = P3)", 8, {2, 1, 0x01, 0, 0, 0x80, 4, 4, 0, 0, 0, 0},
         {"12224444", "22224444", "22224444", "22224444", "22224444", "22224444", "22224444", "22214444"}},
        {"8 top, bottom", 8, {2, 1, 0x01, 0, 0, 0x80, 4, 3, 0xFF, 0, 0, 0x01},
         {"12222222", "22222222", "22222222", "22222221", "33333333", "44444444", "44444444", "34444444"}},
        // 0xE4 = indices 0, 1, 2, 3 from the left.
        {"9 pixels", 9, {1, 2, 3, 4, 0xE4, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF},
         {"12341111", "11111111", "11111111", "11111111", "11111111", "11111111", "11111111", "11114444"}},
        {"9 cells", 9, {1, 2, 4, 3, 0xE4, 0, 0, 0x1B},
         {"11224433", "11224433", "11111111", "11111111", "11111111", "11111111", "33442211", "33442211"}},
        {"9 wide", 9, {2, 1, 3, 4, 0xE4, 0, 0, 0, 0, 0, 0, 0x55},
         {"22113344", "22222222", "22222222", "22222222", "22222222", "22222222", "22222222", "11111111"}},
        {"9 tall", 9, {2, 1, 4, 3, 0xE4, 0x1B, 0, 0, 0, 0, 0, 0},
         {"21433412", "21433412", "22222222", "22222222", "22222222", "22222222", "22222222", "22222222"}},
        {"10 quadrants", 10,
         {1, 2, 3, 4, 0xE4, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0xFF, 9, 9, 9, 9, 0, 0, 0, 0, 10, 11, 12, 13, 0, 0, 0, 0x1B},
         {"12349999", "11119999", "11119999", "11119999", "5555AAAA", "5555AAAA", "5555AAAA", "8888DCBA"}},
        // The second group's colours are bytes 12..15; bytes 12 and 13 choose.
        {"10 left, right", 10, {2, 1, 3, 4, 0xE4, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8, 0x1B, 0, 0, 0, 0, 0, 0, 0},
         {"21348765", "22225555", "22225555", "22225555", "22225555", "22225555", "22225555", "22225555"}},
        {"10 top, bottom", 10, {2, 1, 3, 4, 0xE4, 0x1B, 0, 0, 0, 0, 0, 0, 6, 5, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0xFF},
         {"21344312", "22222222", "22222222", "22222222", "66666666", "66666666", "66666666", "66668888"}},
    };
    for (const BlockCase& c : cases) {
        make(2, 1);
        // No expected row contains 0xEE, so a pixel that the method fails to write shows up.
        memset(cur(), 0xEE, bytes());
        Bytes data = c.data;
        data.push_back(0x0C);   // the right block's fill shows the stream's length was right
        // The left block takes the method from the low nibble, and the high nibble 14 fills the
        // right block with the next unread byte. A method that read too few or too many bytes
        // would spoil that fill.
        ASSERT_EQ(decode8({uint8_t(c.method | 0xE0)}, data, 0, 0, 2, 1), MOVIE_OK) << c.what;
        EXPECT_EQ(block_at(cur(), rb(), 0, 0), rows_of(c.rows, 8)) << c.what;
        EXPECT_EQ(block_at(cur(), rb(), 1, 0), std::vector<uint8_t>(64, 0x0C)) << c.what;
        // Half height keeps lines 0, 2, 4, 6 (the checkerboard alternates).
        UnlockMovieBuffers();
        ReleaseMovieBuffers();
        make(2, 1, 0, 1);
        // Half height reads the same coded bytes in full although it shows only half the lines.
        // The right block's fill proves that the dropped lines were still passed over.
        ASSERT_EQ(decode_half({uint8_t(c.method | 0xE0)}, data, 0, 0, 2, 1), MOVIE_OK) << c.what;
        const char* half[4] = {c.rows[0], c.rows[2], c.rows[4], c.rows[6]};
        if (c.method == 15) half[1] = half[3] = c.rows[1];
        EXPECT_EQ(block_at(cur(), rb(), 0, 0, 4), rows_of(half, 4)) << c.what << " at half height";
        EXPECT_EQ(block_at(cur(), rb(), 1, 0, 4), std::vector<uint8_t>(32, 0x0C)) << c.what;
        UnlockMovieBuffers();
        ReleaseMovieBuffers();
    }
}

}  // namespace

namespace {

// ---- 16-bit colour ----

uint16_t px16(const uint8_t* buf, uint32_t rb, int x, int y) {
    // x counts pixels and y counts lines. The low byte comes first, which keeps the check
    // independent of the host's byte order.
    const uint8_t* p = buf + size_t(y) * rb + size_t(x) * 2;
    return uint16_t(p[0] | (p[1] << 8));
}

void put_words(Bytes& b, std::initializer_list<uint16_t> ws) {
    for (uint16_t w : ws) put_u16(b, w);
}

TEST_F(DecodeTest, SixteenBitFlagsChooseTheVariants) {
    struct Case {
        const char* what;
        uint8_t method;
        Bytes main;
        // Pixels to check: x, y, colour.
        std::vector<std::array<int, 3>> pixels;
    };
    // Bit 15 of the first colour, and of a later one in methods 9 and 10, picks the layout in
    // place of the 8-bit colour order. A colour that picks loses the bit when drawn: 0x8000 |
    // 0x1234 appears as 0x1234. Others keep it, as 0x8001 in the lines case of method 7 shows.
    Bytes m7cells, m7lines, m9, m10;
    // The set flag means 2 x 2 cells with 2 mask bytes. Mask bit 0 gives the top left cell the
    // second colour.
    put_words(m7cells, {0x8000 | 0x1234, 0x0042});
    put_bytes(m7cells, Bytes{0x01, 0x00});
    // The clear flag means a bit for each pixel in 8 bytes. The first and last bits are set, so
    // the two opposite corners get the second colour.
    put_words(m7lines, {0x7FFF, 0x8001});
    put_bytes(m7lines, Bytes{0x01, 0, 0, 0, 0, 0, 0, 0x80});
    // C0 flag 0, C2 flag 1: 2x2 cells, 12 bytes; C2 loses its flag.
    put_words(m9, {0x0001, 0x8002, 0x8003, 0x8004});
    put_bytes(m9, Bytes{0xE4, 0, 0, 0});
    // C0 flag 1: halves; the word at bytes 16-17 (flag 1) picks top and bottom.
    put_words(m10, {0x8005, 6, 7, 8});
    put_bytes(m10, Bytes{0xE4, 0, 0, 0, 0, 0, 0, 0});
    put_words(m10, {0x8009, 10, 11, 12});
    put_bytes(m10, Bytes{0, 0, 0, 0, 0, 0, 0, 0xC0});
    Case cases[] = {
        {"7 cells", 7, m7cells, {{0, 0, 0x0042}, {1, 1, 0x0042}, {2, 0, 0x1234}, {7, 7, 0x1234}}},
        {"7 lines", 7, m7lines, {{0, 0, 0x8001}, {1, 0, 0x7FFF}, {7, 7, 0x8001}, {6, 7, 0x7FFF}}},
        {"9 cells", 9, m9, {{0, 0, 0x0001}, {2, 1, 0x8002}, {4, 0, 0x0003}, {6, 1, 0x8004}, {0, 2, 0x0001}}},
        {"10 top, bottom", 10, m10,
         {{0, 0, 0x0005}, {1, 0, 6}, {2, 0, 7}, {3, 0, 8}, {7, 3, 0x0005}, {0, 4, 0x0009}, {7, 7, 12}, {6, 7, 0x0009}}},
    };
    for (const Case& c : cases) {
        make(2, 1, 1);
        Bytes main = c.main;
        // As in the 8-bit test, a fill after the block shows that the method read just its own
        // bytes, here through a two-byte colour.
        put_u16(main, 0x7C00);   // the right block's fill
        ASSERT_EQ(decode16({uint8_t(c.method | 0xE0)}, streams16(main, {}), 0, 0, 2, 1), MOVIE_OK) << c.what;
        for (const auto& p : c.pixels) EXPECT_EQ(px16(cur(), rb(), p[0], p[1]), p[2]) << c.what << " " << p[0] << "," << p[1];
        EXPECT_EQ(px16(cur(), rb(), 8, 0), 0x7C00) << c.what;
        UnlockMovieBuffers();
        ReleaseMovieBuffers();
    }
}

TEST_F(DecodeTest, SixteenBitStreamsAdvanceApart) {
    make(4, 2, 1);
    fill_random(prev(), bytes(), 5);
    fill_random(cur(), bytes(), 6);
    // Sources in the current buffer are compared with this copy, because block 2 of row 0 is
    // overwritten after block 1 has been copied from it.
    std::vector<uint8_t> was(cur(), cur() + bytes());
    // Row 0: 15 keeps block 0, 2 copies block 1 from 8 right (vector stream),
    // 5 copies block 2 from the previous buffer (main stream), 14 fills block 3.
    // Row 1: 6 with (0, -1) repeats the line above through block 0; 4 copies
    // block 1 from the previous buffer; 14 fills block 2.
    Bytes main = {0x00, 0x00};
    put_u16(main, 0x1111);
    put_bytes(main, Bytes{0x00, 0xFF});
    put_u16(main, 0x2222);
    // Methods 2 and 4 read from the vector stream: 0x00 is (8, 0) in the near table and 0x88 is
    // (0, 0) in the small one.
    Bytes vec = {0x00, 0x88};
    // Nibbles 6 and 15 mean something else here than in 8-bit maps: 6 is a copy with a signed dx
    // and dy from the current buffer, not a skip run, and 15 keeps the block instead of drawing a
    // checkerboard.
    ASSERT_EQ(decode16({0x2F, 0xE5, 0x46, 0x1E}, streams16(main, vec), 0, 0, 4, 2), MOVIE_OK);
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(memcmp(cur() + k * rb(), was.data() + k * rb(), 16), 0);
        EXPECT_EQ(memcmp(cur() + k * rb() + 16, was.data() + k * rb() + 32, 16), 0);
        EXPECT_EQ(memcmp(cur() + k * rb() + 32, prev() + k * rb() + 32, 16), 0);
        EXPECT_EQ(px16(cur(), rb(), 24 + k, k), 0x1111);
        EXPECT_EQ(memcmp(cur() + (8 + k) * rb(), cur() + 7 * rb(), 16), 0) << k;
        EXPECT_EQ(memcmp(cur() + (8 + k) * rb() + 16, prev() + (8 + k) * rb() + 16, 16), 0);
        EXPECT_EQ(px16(cur(), rb(), 16 + k, 8 + k), 0x2222);
    }
}

TEST_F(DecodeTest, SixteenBitCopyTwoBytesLeftReadsWhatItWrote) {
    make(2, 1, 1);
    fill_random(cur(), bytes(), 7);
    // The expected buffer is worked out in place from the same start, since the outcome depends on
    // the order of the writes.
    std::vector<uint8_t> want(cur(), cur() + bytes());
    // The block copy by its rule: line by line, 4-byte units left to right,
    // each read as the buffer stands; the source starts 2 bytes left.
    for (int k = 0; k < 8; k++)
        for (int u = 0; u < 4; u++) {
            uint8_t t[4];
            memcpy(t, want.data() + k * 32 + 16 + 4 * u - 2, 4);
            memcpy(want.data() + k * 32 + 16 + 4 * u, t, 4);
        }
    // Map 0x61 keeps block 0 and gives block 1 method 6. The bytes 0xFF 0x00 are dx -1 and dy 0,
    // and one 16-bit pixel is 2 bytes.
    ASSERT_EQ(decode16({0x61}, streams16(Bytes{0xFF, 0x00}, {}), 0, 0, 2, 1), MOVIE_OK);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), cur()));
}

// ---- the older codings ----

TEST_F(DecodeTest, OldBlockWords) {
    // A copy word is 0x4000 for the current buffer or 0xC000 for the previous one, plus the
    // distance in pixels. 0x4001 is therefore 1 byte to the right in 8-bit colour and 2 bytes in
    // 16-bit.
    struct Case {
        const char* what;
        int px;
        uint16_t word;
        bool from_prev;
        int dx;   // the source's distance in pixels
    } cases[] = {
        {"0x4000 onto itself", 1, 0x4000, false, 0}, {"0xC000 same place", 1, 0xC000, true, 0},
        {"0x4001 8-bit", 1, 0x4001, false, 1},      {"0x4001 16-bit", 2, 0x4001, false, 1},
        {"0xC000 16-bit", 2, 0xC000, true, 0},      {"0xC001", 1, 0xC001, true, 1},
    };
    for (const Case& c : cases) {
        make(2, 1, c.px == 2);
        fill_random(prev(), bytes(), 8);
        fill_random(cur(), bytes(), 9);
        std::vector<uint8_t> want(cur(), cur() + bytes());
        // For a copy inside the current buffer the source is the expected buffer itself, so later
        // units see what earlier ones wrote, just as in the decoder.
        const uint8_t* src = c.from_prev ? prev() : want.data();
        uint32_t bs = 8 * uint32_t(c.px);
        for (int k = 0; k < 8; k++)
            for (uint32_t u = 0; u < bs; u += 4) {
                uint8_t t[4];
                memcpy(t, src + k * rb() + u + c.dx * c.px, 4);
                memcpy(want.data() + k * rb() + u, t, 4);
            }
        Bytes data;
        put_u16(data, c.word);
        // The second block is copied onto itself, so only the first one can change.
        put_u16(data, 0x4000);
        ASSERT_EQ(DecodeMovieFrameOld(data.data(), uint32_t(data.size()), 0, 0, 2, 1), MOVIE_OK) << c.what;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), cur())) << c.what;
        UnlockMovieBuffers();
        ReleaseMovieBuffers();
    }
}

// A copy must see the raw pixels of its own frame even when the raw block comes later in the walk.
TEST_F(DecodeTest, OldCopyOfARawBlockLaterInWalkOrder) {
    make(2, 1);
    // The buffer starts out zero, so a copy made before block 1 is written would leave zeros in
    // block 0 and fail the comparison.
    memset(cur(), 0, bytes());
    Bytes data;
    put_u16(data, 0x4008);   // block 0: a copy of block 1, 8 pixels right
    put_u16(data, 0x0000);   // block 1: raw
    // The pixels of raw blocks follow after all the words, not after the word of their own block.
    for (int i = 0; i < 64; i++) put_u8(data, uint8_t(100 + i));
    ASSERT_EQ(DecodeMovieFrameOld(data.data(), uint32_t(data.size()), 0, 0, 2, 1), MOVIE_OK);
    EXPECT_EQ(block_at(cur(), rb(), 0, 0), block_at(cur(), rb(), 1, 0));
    EXPECT_EQ(cur()[8], 100);
}

TEST_F(DecodeTest, OldFieldsInterleaveTheirLines) {
    // Step 2 gives two fields, so one block row covers 16 lines and needs 2 x 2 block words, field
    // 0's first.
    make(2, 1, 0, 0, 2);
    Bytes data;
    put_u16(data, 0);
    put_u16(data, 0);
    put_u16(data, 0);
    put_u16(data, 0);
    for (int b = 0; b < 4; b++)
        for (int i = 0; i < 64; i++) put_u8(data, uint8_t(b * 64 + i));
    ASSERT_EQ(DecodeMovieFrameOld(data.data(), uint32_t(data.size()), 0, 0, 2, 1), MOVIE_OK);
    // Field 0's blocks fill lines 0, 2, .., 14; field 1's lines 1, 3, .., 15.
    for (int line = 0; line < 16; line++)
        for (int x = 0; x < 16; x++) {
            int block = (line & 1) * 2 + x / 8, k = line / 2;
            ASSERT_EQ(cur()[line * 16 + x], uint8_t(block * 64 + k * 8 + x % 8)) << line << "," << x;
        }
    EXPECT_EQ(g_movie.update_rect.height, 16u);
}

TEST_F(DecodeTest, ChangeBitWords) {
    // Bits are read from the top of each word, and its lowest set bit is only the stop mark.
    // 0xFFFF thus gives fifteen ones and 0x0001 fifteen zeros, then the next word is read. 0xA000
    // gives 1, 0. The words 0x8000 and 0x0000 give no bits at all and are passed over.
    struct Case {
        std::vector<uint16_t> words;
        std::vector<int> bits;
    } cases[] = {
        {{0x8000, 0xC000}, {1}},
        {{0x0001, 0x8000 | 0x4000}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {{0xFFFF, 0x4000}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {{0xA000, 0x0000, 0x4000}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        int n = int(c.bits.size());
        make(n, 1);
        fill_random(prev(), bytes(), 10);
        memset(cur(), 0, bytes());
        Bytes bits, words;
        for (uint16_t w : c.words) put_u16(bits, w);
        // Only a set bit has a block word. Each one here is a copy of the same place in the
        // previous buffer, so no pixel data is needed and the pixel stream is null with size 0.
        for (int b : c.bits)
            if (b) put_u16(words, 0xC000);
        ASSERT_EQ(DecodeMovieFrameOldMapped(bits.data(), uint32_t(bits.size()), words.data(), uint32_t(words.size()),
                                            nullptr, 0, 0, 0, uint32_t(n), 1),
                  MOVIE_OK)
            << n;
        // A set bit must show the previous buffer's random block, and a clear one must leave the
        // zeros that were there.
        for (int b = 0; b < n; b++)
            EXPECT_EQ(block_at(cur(), rb(), b, 0), c.bits[b] ? block_at(prev(), rb(), b, 0) : std::vector<uint8_t>(64, 0))
                << "block " << b;
        // The writer packs the same bits into words of its own.
        std::vector<bool> vb(c.bits.begin(), c.bits.end());
        // The writer may split the bits into other words than the table does, so its output is
        // judged by decoding it, not by comparing bytes.
        Bytes again = mve_change_bits(vb);
        UnlockMovieBuffers();
        ReleaseMovieBuffers();
        make(n, 1);
        // The same seed as before gives the same previous buffer, and both decodes must give the
        // same picture.
        fill_random(prev(), bytes(), 10);
        memset(cur(), 0, bytes());
        ASSERT_EQ(DecodeMovieFrameOldMapped(again.data(), uint32_t(again.size()), words.data(), uint32_t(words.size()),
                                            nullptr, 0, 0, 0, uint32_t(n), 1),
                  MOVIE_OK);
        for (int b = 0; b < n; b++)
            EXPECT_EQ(block_at(cur(), rb(), b, 0), c.bits[b] ? block_at(prev(), rb(), b, 0) : std::vector<uint8_t>(64, 0));
        UnlockMovieBuffers();
        ReleaseMovieBuffers();
    }
    // All bits 0: no block words and no pixels are read, nothing changes.
    make(4, 1);
    fill_random(cur(), bytes(), 11);
    std::vector<uint8_t> was(cur(), cur() + bytes());
    // This is the word 0x0001, fifteen zero bits and the stop mark, of which four bits are used.
    // The block words get a valid pointer but size 0.
    Bytes zero = {0x01, 0x00};
    ASSERT_EQ(DecodeMovieFrameOldMapped(zero.data(), 2, zero.data(), 0, nullptr, 0, 0, 0, 4, 1), MOVIE_OK);
    EXPECT_TRUE(std::equal(was.begin(), was.end(), cur()));
}

}  // namespace

namespace {

// ---- refusals ----

TEST_F(DecodeTest, FramesThatBreakTheLimitsAreRefused) {
    // The region and the map are checked before the walk, so those refusals must leave the buffer
    // as it was. A short data stream or a bad copy source is tested only for the error, as blocks
    // before it may already be written.
    struct Case {
        const char* what;
        int step;
        Bytes map;
        Bytes data;
        uint32_t x, y, w, h;
        bool null_map;
        bool unchanged;   // refused before anything is written
    } cases[] = {
        {"region past the right edge", 1, Bytes(4, 0xEE), Bytes(8, 1), 2, 0, 4, 2, false, true},
        {"region past the bottom", 1, Bytes(4, 0xEE), Bytes(8, 1), 0, 1, 4, 2, false, true},
        {"no rows", 1, Bytes(4, 0xEE), Bytes(8, 1), 0, 0, 4, 0, false, true},
        {"odd width", 1, Bytes(4, 0xEE), Bytes(8, 1), 0, 0, 3, 2, false, true},
        {"line step 2", 2, Bytes(4, 0xEE), Bytes(8, 1), 0, 0, 4, 2, false, true},
        {"no map", 1, {}, Bytes(8, 1), 0, 0, 4, 2, true, true},
        {"map short", 1, Bytes(3, 0xEE), Bytes(8, 1), 0, 0, 4, 2, false, true},
        {"skip run in a high nibble", 1, {0x61, 0xEE, 0xEE, 0xEE}, Bytes(8, 1), 0, 0, 4, 2, false, true},
        {"skip run past the end", 1, {0xEE, 0x26}, Bytes(8, 1), 0, 0, 4, 2, false, true},
        {"stream short", 1, Bytes(4, 0xEE), Bytes(7, 1), 0, 0, 4, 2, false, false},
        {"pattern short", 1, {0xE7, 0xEE, 0xEE, 0xEE}, {1, 2, 0, 0, 0, 0, 0, 0}, 0, 0, 4, 2, false, false},
        {"copy before the buffer", 1, {0x15, 0x11, 0x11, 0x11}, {0xFF, 0x00}, 0, 0, 4, 2, false, false},
        {"copy past the buffer", 1, {0x11, 0x11, 0x11, 0x21}, {0x00}, 0, 0, 4, 2, false, false},
        {"method 3 above the top", 1, {0x13, 0x11, 0x11, 0x11}, {0x00}, 0, 0, 4, 2, false, false},
    };
    for (const Case& c : cases) {
        // Line step 2 belongs to the older codings, and the case with step 2 shows that this
        // decoder refuses such buffers.
        make(4, 2, 0, 0, c.step);
        fill_random(cur(), bytes(), 12);
        std::vector<uint8_t> was(cur(), cur() + bytes());
        int r = DecodeMovieFrame8(c.null_map ? nullptr : c.map.data(), uint32_t(c.map.size()), c.data.data(),
                                  uint32_t(c.data.size()), c.x, c.y, c.w, c.h);
        EXPECT_EQ(r, MOVIE_ERR_INVALID) << c.what;
        if (c.unchanged) {
            EXPECT_TRUE(std::equal(was.begin(), was.end(), cur())) << c.what;
        }
        UnlockMovieBuffers();
        ReleaseMovieBuffers();
    }
    // Half height: the region in the half buffer.
    make(4, 2, 0, 1);
    EXPECT_EQ(decode_half(Bytes(4, 0x11), {}, 0, 1, 4, 2), MOVIE_ERR_INVALID);
    EXPECT_EQ(decode_half(Bytes(2, 0x11), {}, 0, 1, 4, 1), MOVIE_OK);
    EXPECT_EQ(g_movie.update_rect.y, 4u);
    EXPECT_EQ(g_movie.update_rect.height, 4u);
    UnlockMovieBuffers();
    ReleaseMovieBuffers();
    // 16-bit: the offset word and both streams.
    make(2, 1, 1);
    // The offset word is checked against the data: 9 lies beyond 4 bytes. Then each stream has its
    // own end. With {2, 0} method 2 finds no vector byte, and with {3, 0, 7} the fill finds one
    // byte of its two-byte colour.
    struct Case16 {
        const char* what;
        Bytes data;
        uint8_t map;
    } cases16[] = {
        {"no offset word", {2}, 0x11},
        {"vector stream past the data", {9, 0, 1, 2}, 0x11},
        {"vector stream short", {2, 0}, 0x12},
        {"main stream short", {3, 0, 7}, 0x1E},
        {"copy before the buffer", {4, 0, 0xFF, 0}, 0x16},
    };
    for (const Case16& c : cases16)
        EXPECT_EQ(decode16({c.map}, c.data, 0, 0, 2, 1), MOVIE_ERR_INVALID) << c.what;
    // 8 right of block 0 is block 1; 8 right of block 1 runs past the buffer.
    EXPECT_EQ(decode16({0x12}, {2, 0, 0}, 0, 0, 2, 1), MOVIE_OK);
    // The vector is the same as in the accepted frame above and only the block differs, so the
    // limit depends on where the source ends and not on the vector.
    EXPECT_EQ(decode16({0x21}, {2, 0, 0}, 0, 0, 2, 1), MOVIE_ERR_INVALID);
    UnlockMovieBuffers();
    ReleaseMovieBuffers();
}

TEST_F(DecodeTest, OldFramesThatBreakTheLimitsAreRefused) {
    make(2, 1);
    Bytes raw_words = {0, 0, 0, 0};
    // Two zero words make both blocks raw, and 2 x 64 pixels follow. The cases below each break
    // one thing in this layout.
    Bytes raw(4 + 128, 7);
    raw[0] = raw[1] = raw[2] = raw[3] = 0;
    // The bad copies are one word each: 0xBFFF is one less than 0xC000, a source one pixel before
    // the previous buffer, and 0x4009 on the last block reaches past the end of the current one.
    struct Case {
        const char* what;
        Bytes data;
        uint32_t w, h;
    } cases[] = {
        {"no columns", raw, 0, 1},
        {"no rows", raw, 2, 0},
        {"region too wide", raw, 3, 1},
        {"words short", {0, 0, 0}, 2, 1},
        {"pixels short", Bytes(raw.begin(), raw.end() - 1), 2, 1},
        {"copy before the buffer", {0xFF, 0xBF, 0x00, 0x40}, 2, 1},
        {"copy past the buffer", {0x00, 0x40, 0x09, 0x40}, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeMovieFrameOld(c.data.data(), uint32_t(c.data.size()), 0, 0, c.w, c.h), MOVIE_ERR_INVALID)
            << c.what;
    // The undamaged data is accepted with the same buffers, so the refusals above come from the
    // change in each case.
    EXPECT_EQ(DecodeMovieFrameOld(raw.data(), uint32_t(raw.size()), 0, 0, 2, 1), MOVIE_OK);
    // The low byte is first, so this is the word 0xE000.
    Bytes bits = {0x00, 0xE0};   // 1, 1 and the stop mark
    Bytes words = {0, 0, 0, 0};
    Bytes pixels(128, 3);
    EXPECT_EQ(DecodeMovieFrameOldMapped(bits.data(), 2, words.data(), 4, pixels.data(), 128, 0, 0, 2, 1), MOVIE_OK);
    // From here each of the three streams in turn is one byte short of what the accepted call
    // used, and the last call has no change bits at all.
    EXPECT_EQ(DecodeMovieFrameOldMapped(bits.data(), 1, words.data(), 4, pixels.data(), 128, 0, 0, 2, 1),
              MOVIE_ERR_INVALID);
    EXPECT_EQ(DecodeMovieFrameOldMapped(bits.data(), 2, words.data(), 3, pixels.data(), 128, 0, 0, 2, 1),
              MOVIE_ERR_INVALID);
    EXPECT_EQ(DecodeMovieFrameOldMapped(bits.data(), 2, words.data(), 4, pixels.data(), 127, 0, 0, 2, 1),
              MOVIE_ERR_INVALID);
    EXPECT_EQ(DecodeMovieFrameOldMapped(nullptr, 0, words.data(), 4, pixels.data(), 128, 0, 0, 2, 1),
              MOVIE_ERR_INVALID);
}

// ---- round trips through the coders ----

// Blocks made of cells (1x1 to 8x8) whose colours come from one to four
// colours per whole block, half or quadrant, or checkerboards, or noise.
template <typename T>
void structured_block(std::mt19937& rng, T* px, bool flags) {
    // 16-bit colours have bit 15 clear unless flags is set, and then about one in four has it.
    // This covers blocks where a colour's own bit 15 clashes with the bit that picks a layout.
    auto colour = [&]() -> T {
        if (sizeof(T) == 1) return T(rng());
        T c = T(rng() & 0x7FFF);
        return flags && rng() % 4 == 0 ? T(c | 0x8000) : c;
    };
    int kind = int(rng() % 10);
    if (kind == 0) {
        for (int i = 0; i < 64; i++) px[i] = colour();
        return;
    }
    if (kind == 1) {
        // In about a third of the checkerboards both colours are the same, which makes the block
        // plain.
        T a = colour(), b = rng() % 3 ? colour() : a;
        for (int i = 0; i < 64; i++) px[i] = ((i / 8 + i % 8) & 1) ? b : a;
        return;
    }
    static const int CELLS[6][2] = {{1, 1}, {2, 2}, {2, 1}, {1, 2}, {4, 4}, {8, 8}};
    const int* cell = CELLS[rng() % 6];
    // The split decides which colour set a cell takes, and so which of the half and quadrant
    // layouts can code the block.
    int split = int(rng() % 4);   // whole, left and right, top and bottom, quadrants
    T sets[4][4];
    int counts[4];
    // All four sets are filled even when the split uses fewer. Each has one to four colours, and
    // random repeats can make that fewer.
    for (int r = 0; r < 4; r++) {
        counts[r] = 1 + int(rng() % 4);
        for (int k = 0; k < counts[r]; k++) sets[r][k] = colour();
    }
    for (int y = 0; y < 8; y += cell[1])
        for (int x = 0; x < 8; x += cell[0]) {
            // For quadrants the index is top left 0, top right 1, bottom left 2 and bottom right
            // 3. An 8 x 8 cell starts at 0, 0 and so uses set 0 alone.
            int region = split == 0 ? 0 : split == 1 ? x / 4 : split == 2 ? y / 4 : (y / 4) * 2 + x / 4;
            T v = sets[region][rng() % counts[region]];
            for (int j = 0; j < cell[1]; j++)
                for (int i = 0; i < cell[0]; i++) px[(y + j) * 8 + x + i] = v;
        }
}

TEST_F(DecodeTest, EveryBlockCodingDecodesToItsBlock) {
    std::mt19937 rng(13);
    // Counts how often each method and variant could code a block, indexed by method number.
    int made[16][4] = {};
    for (int n = 0; n < 3000; n++) {
        uint8_t px[64];
        structured_block(rng, px, false);
        for (int m = 7; m <= 15; m++)
            for (int v = 0; v < mve_variants(m); v++) {
                Bytes data;
                // The coder returns false when the block doesn't fit the variant, for instance
                // when it has too many colours. Those are passed over and the counts at the end
                // make up for it.
                if (!mve_block8(m, v, px, &data)) continue;
                made[m][v]++;
                // A byte for the right block's fill shows that the decoder used as many bytes as
                // the coder wrote.
                data.push_back(0x5A);
                make(2, 1);
                ASSERT_EQ(decode8({uint8_t(m | 0xE0)}, data, 0, 0, 2, 1), MOVIE_OK) << m << "/" << v;
                ASSERT_EQ(block_at(cur(), rb(), 0, 0), std::vector<uint8_t>(px, px + 64)) << m << "/" << v;
                ASSERT_EQ(cur()[8], 0x5A) << m << "/" << v;
                UnlockMovieBuffers();
                ReleaseMovieBuffers();
            }
    }
    // Without this check a coder that refused every block would pass. Each variant must have been
    // tried more than 10 times.
    for (int m = 7; m <= 15; m++)
        for (int v = 0; v < mve_variants(m); v++) EXPECT_GT(made[m][v], 10) << m << "/" << v;
}

TEST_F(DecodeTest, EverySixteenBitBlockCodingDecodesToItsBlock) {
    std::mt19937 rng(14);
    int made[16][4] = {};
    for (int n = 0; n < 3000; n++) {
        uint16_t px[64];
        // Odd rounds have colours with bit 15 set and even rounds have none, so both kinds reach
        // the coders.
        structured_block(rng, px, n % 2);
        // The loop ends at 14 because method 15 draws nothing in 16-bit colour: it keeps the
        // block.
        for (int m = 7; m <= 14; m++)
            for (int v = 0; v < mve_variants(m); v++) {
                Bytes main;
                if (!mve_block16(m, v, px, &main)) continue;
                made[m][v]++;
                put_u16(main, 0x5A5A);
                make(2, 1, 1);
                ASSERT_EQ(decode16({uint8_t(m | 0xE0)}, streams16(main, {}), 0, 0, 2, 1), MOVIE_OK) << m << "/" << v;
                for (int i = 0; i < 64; i++) ASSERT_EQ(px16(cur(), rb(), i % 8, i / 8), px[i]) << m << "/" << v << " " << i;
                ASSERT_EQ(px16(cur(), rb(), 8, 0), 0x5A5A) << m << "/" << v;
                UnlockMovieBuffers();
                ReleaseMovieBuffers();
            }
    }
    for (int m = 7; m <= 14; m++)
        for (int v = 0; v < mve_variants(m); v++) EXPECT_GT(made[m][v], 10) << m << "/" << v;
}

// Frames of wb x hb blocks of `lines` lines: the next frame mixes blocks of
// the current buffer, of the previous one (in place and moved), repeats of
// itself and new structured blocks.
template <typename T>
struct Frames {
    // lines is the height of a block row: 4 at half height, 8 normally and 16 for two interleaved
    // fields.
    int wb, hb, lines;
    std::vector<T> cur, prev, next;
    // This counts elements of T, not bytes, as do all positions in make() and paint().
    size_t rb() const { return size_t(wb) * 8; }
    void make(uint32_t seed, bool flags) {
        std::mt19937 rng(seed);
        size_t n = rb() * size_t(hb) * size_t(lines);
        cur.assign(n, 0);
        prev.assign(n, 0);
        next.assign(n, 0);
        for (std::vector<T>* f : {&cur, &prev}) paint(rng, *f, flags);
        paint(rng, next, flags);
        for (int by = 0; by < hb; by++)
            for (int bx = 0; bx < wb; bx++) {
                // 0 keeps the current block, 1 takes the previous one in place, 2 takes it moved
                // by up to 8 pixels each way, 3 repeats the block to the left, and 4 and 5 leave
                // the newly painted block.
                int kind = int(rng() % 6);
                size_t at = size_t(by) * size_t(lines) * rb() + size_t(bx) * 8;
                int dx = int(rng() % 17) - 8, dy = int(rng() % 17) - 8;
                // Signed, because a moved source can begin before the frame. The test below covers
                // only the frame as a whole, so a source may run over a row's end into the next
                // line. Pixels outside the frame keep what was painted.
                int64_t src = int64_t(at) + dx + int64_t(dy) * int64_t(rb());
                for (int k = 0; k < lines; k++)
                    for (int i = 0; i < 8; i++) {
                        size_t o = at + size_t(k) * rb() + size_t(i);
                        int64_t s = src + int64_t(k) * int64_t(rb()) + i;
                        if (kind == 0) next[o] = cur[o];
                        if (kind == 1) next[o] = prev[o];
                        if (kind == 2 && s >= 0 && s < int64_t(n)) next[o] = prev[size_t(s)];
                        // next is read while it is being built, so a row of such blocks carries
                        // one block on to the right. Column 0 has no left neighbour and keeps its
                        // paint.
                        if (kind == 3 && bx > 0) next[o] = next[o - 8];
                    }
            }
    }
    void paint(std::mt19937& rng, std::vector<T>& f, bool flags) {
        for (int by = 0; by < hb; by++)
            for (int bx = 0; bx < wb; bx++) {
                T px[64];
                structured_block(rng, px, flags);
                // At 4 lines only the upper half of the block is used, and at 16 lines it is
                // repeated.
                for (int k = 0; k < lines; k++)
                    memcpy(f.data() + (size_t(by) * size_t(lines) + size_t(k)) * rb() + size_t(bx) * 8,
                           px + 8 * (k % 8), 8 * sizeof(T));
            }
    }
};

TEST_F(DecodeTest, RandomFramesRoundTripThroughTheFrameCoders) {
    for (uint32_t seed = 0; seed < 12; seed++) {
        // Every third seed hides both old buffers from the coder, which must then code the whole
        // frame without referring to them. The buffers are still filled with old pixels, so a
        // stray reference would show.
        bool known = seed % 3 != 2;
        // 8-bit, full and half height.
        for (int half = 0; half < 2; half++) {
            Frames<uint8_t> f{10, 6, half ? 4 : 8, {}, {}, {}};
            f.make(seed, false);
            Bytes map, data;
            mve_code_frame8(f.next.data(), known ? f.cur.data() : nullptr, known ? f.prev.data() : nullptr, 10, 6,
                            half, &map, &data);
            make(10, 6, 0, half ? 2 : 0);
            // Guards the copies below: the coder's frame and the movie buffer must have the same
            // size before memcpy uses it for both.
            ASSERT_EQ(bytes(), f.cur.size());
            memcpy(cur(), f.cur.data(), bytes());
            memcpy(prev(), f.prev.data(), bytes());
            int r = half ? decode_half(map, data, 0, 0, 10, 6) : decode8(map, data, 0, 0, 10, 6);
            ASSERT_EQ(r, MOVIE_OK) << seed << " half " << half;
            EXPECT_TRUE(std::equal(f.next.begin(), f.next.end(), cur())) << seed << " half " << half;
            UnlockMovieBuffers();
            ReleaseMovieBuffers();
        }
        // 16-bit.
        Frames<uint16_t> g{10, 6, 8, {}, {}, {}};
        g.make(seed, true);
        Bytes map, data;
        mve_code_frame16(g.next.data(), known ? g.cur.data() : nullptr, known ? g.prev.data() : nullptr, 10, 6, &map,
                         &data);
        make(10, 6, 1);
        // The vectors count 16-bit pixels and bytes() counts bytes, hence the factor 2.
        ASSERT_EQ(bytes(), 2 * g.cur.size());
        memcpy(cur(), g.cur.data(), bytes());
        memcpy(prev(), g.prev.data(), bytes());
        ASSERT_EQ(decode16(map, data, 0, 0, 10, 6), MOVIE_OK) << seed;
        EXPECT_EQ(memcmp(cur(), g.next.data(), bytes()), 0) << seed;
        UnlockMovieBuffers();
        ReleaseMovieBuffers();
    }
}

TEST_F(DecodeTest, RandomFramesRoundTripThroughTheOldCoders) {
    for (uint32_t seed = 0; seed < 16; seed++) {
        // The bits of the seed go through the combinations: bit 0 is the pixel size, bit 1 the
        // fields and bit 2 the change bits. Seed 6 is 8-bit with two fields and mapped. Seeds 12
        // to 15 are all mapped and code without the old buffers.
        int px = 1 + int(seed % 2), step = 1 + int((seed / 2) % 2);
        bool mapped = (seed / 4) % 2, known = seed < 12;
        // The fields' lines interleave: a frame of step x 8 lines a block row.
        Frames<uint8_t> f{10 * px, 4, 8 * step, {}, {}, {}};
        f.make(seed, false);
        Bytes bits, words, pixels;
        mve_code_frame_old(f.next.data(), known ? f.cur.data() : nullptr, known ? f.prev.data() : nullptr, 10, 4, step,
                           px, mapped, &bits, &words, &pixels);
        make(10, 4, px == 2, 0, step);
        ASSERT_EQ(bytes(), f.cur.size());
        memcpy(cur(), f.cur.data(), bytes());
        memcpy(prev(), f.prev.data(), bytes());
        int r;
        if (mapped) {
            // With change bits the three streams are passed apart. Without them the words and
            // pixels form one block of data, pixels right after the last word, as the other branch
            // builds it.
            r = DecodeMovieFrameOldMapped(bits.data(), uint32_t(bits.size()), words.data(), uint32_t(words.size()),
                                          pixels.data(), uint32_t(pixels.size()), 0, 0, 10, 4);
        } else {
            Bytes data = words;
            put_bytes(data, pixels);
            r = DecodeMovieFrameOld(data.data(), uint32_t(data.size()), 0, 0, 10, 4);
        }
        ASSERT_EQ(r, MOVIE_OK) << seed;
        EXPECT_TRUE(std::equal(f.next.begin(), f.next.end(), cur())) << seed;
        UnlockMovieBuffers();
        ReleaseMovieBuffers();
    }
}

}  // namespace

namespace {

TEST_F(DecodeTest, HalfHeightCopiesHalveTheirLinesTowardZero) {
    // dy is halved after the whole vector has been worked out, and dx is left alone because the
    // width isn't halved. -7 gives -3 and -1 gives 0, where an arithmetic shift would give -4 and
    // -1. For method 3 the sign is already turned: B 56 is (-14, 8), negated to (14, -8), then
    // (14, -4).
    CopyCase cases[] = {
        {"method 4, 0: 8 left, 4 up", {0x00}, 4, true, -8, -4},
        {"method 4, 0x8F: dy 0", {0x8F}, 4, true, 7, 0},
        {"method 5, dy -7 gives -3", {0x00, 0xF9}, 5, true, 0, -3},
        {"method 5, dy -1 gives 0", {0x02, 0xFF}, 5, true, 2, 0},
        {"method 2, B 55: (14, 7) gives (14, 3)", {55}, 2, false, 14, 3},
        {"method 3, B 56: (14, -8) gives (14, -4)", {56}, 3, false, 14, -4},
        {"method 0", {}, 0, true, 0, 0},
    };
    for (const CopyCase& c : cases) check_copy(*this, c, true);
}

}  // namespace

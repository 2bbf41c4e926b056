/*
 * Plays small generated animations through the FLIC player and compares the decoded pixels,
 * palettes, counters and result codes. A Player opens the same bytes from a file, through the
 * preload or straight from memory, gives the decoder a destination with guard bytes behind it, and
 * steps until a frame appears. Memory for file buffers comes from the global memblock, and a
 * preload buffer can outlive its player, so the fixture and several loops reset both before
 * opening. The later tests feed damaged headers, frames and chunks and check how buffers are
 * reserved and reused.
 */
#include "main/app/flic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/app/display.h"
#include "main/app/memblock.h"
#include "platform/testing.h"
#include "tools/zefdata/flic.h"

namespace {

constexpr uint8_t GUARD = 0xEE;

void ensure_memblock() {
    // The block is set up once and shared by the tests that follow. The size in units has to be in
    // place before init_memblock uses it.
    if (!memblock.base) {
        memblock.units = 64;
        init_memblock();
    }
}

// A picture of a moving bar over a diagonal ramp with flat patches, so that
// runs, literals and unchanged stretches all occur.
Bytes picture(int w, int h, int k) {
    // The bar is 5 pixels wide and moves 3 to the right per picture, with value 200 + k. For k = 2
    // it covers x 6 to 10, so neighbouring pictures overlap and a delta has both old and new bar
    // pixels to change.
    Bytes b(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t v = uint8_t(64 + ((x + y) & 63));
            if ((x / 8 + y / 8) % 3 == 0) v = 70;
            if (x >= 3 * k && x < 3 * k + 5) v = uint8_t(200 + k);
            b[size_t(y) * w + x] = v;
        }
    return b;
}

std::vector<Bytes> pictures(int w, int h, int n) {
    std::vector<Bytes> v;
    for (int k = 0; k < n; k++) v.push_back(picture(w, h, k));
    return v;
}

Bytes test_palette(int seed) {
    Bytes p(768);
    for (int i = 0; i < 768; i++) p[size_t(i)] = uint8_t(i * 7 + seed);
    return p;
}

// The three ways to give the player its data: frame by frame from disk, from disk into one buffer
// over several steps, or from an image the caller holds.
enum Feed { FROM_FILE, PRELOAD, IN_MEMORY };
const char* feed_name(Feed f) {
    return f == FROM_FILE ? "file" : f == PRELOAD ? "preload" : "memory";
}

// A player over a destination of width x height bytes (pitch = width)
// followed by guard bytes that no frame may touch.
struct Player {
    // Starts zeroed, because the destructor closes it even when open failed or was never called.
    FlicPlayer p{};
    Bytes bytes;  // the file, kept for the in-memory feed
    std::vector<uint8_t> dest;
    int width = 0, height = 0;

    // Results other than the player's own are marked by the test: 99 means the file could not be
    // written. The flags reach only the two file feeds; the memory feed ignores them. The
    // destination is attached after a successful open, since its size comes from the header just
    // read.
    int open(const std::string& dir, const char* name, const Bytes& file, Feed feed, int flags = 0) {
        bytes = file;
        int r;
        if (feed == IN_MEMORY) {
            r = open_flic_image(bytes.data(), uint32_t(bytes.size()), &p, 0);
        } else {
            if (!write_file(dir + "/" + name, file)) return 99;
            r = open_flic(name, &p, 0, flags | (feed == PRELOAD ? FLIC_PRELOAD : 0));
        }
        if (r == FLIC_OK) attach(p.width, p.height);
        return r;
    }
    void attach(int w, int h) {
        width = w;
        height = h;
        // The 64 guards lie behind the last row. As the pitch equals the width, a run that leaves
        // an earlier row spills into the next one and shows up in the picture comparison instead.
        dest.assign(size_t(w) * h + 64, GUARD);
        p.pixels = dest.data();
        p.pitch = w;
    }
    Bytes picture() const { return Bytes(dest.begin(), dest.begin() + ptrdiff_t(width) * height); }
    bool guards_intact() const {
        for (size_t i = size_t(width) * height; i < dest.size(); i++)
            if (dest[i] != GUARD) return false;
        return true;
    }
    // Steps until a frame is decoded (the preload spends steps on reading
    // the file); the steps used go to *steps.
    int next_frame(int* steps = nullptr) {
        int before = p.frame_counter;
        // The frame counter tells a decoding step from a loading step. An error also ends the
        // search, as does a finished animation that does not loop, where the counter would stay
        // put. The limit of 64 keeps a stuck player from hanging the test, which then gets 98.
        for (int i = 1; i <= 64; i++) {
            int r = step_flic(&p);
            if (r != FLIC_OK || p.frame_counter != before || (!(p.flags & FLIC_LOOP) && is_flic_done(&p))) {
                if (steps) *steps = i;
                return r;
            }
        }
        return 98;
    }
    ~Player() { close_flic(&p); }
};

// Each test starts with empty level memory. The remembered preload buffer must be dropped as well,
// since it lay in the memory just cleared and a later open could reuse it. The temporary folder
// becomes the search folder, so tests open files by bare name.
struct FlicTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        ensure_memblock();
        clear_level_mem();
        forget_flic_preload();
        dir = testing_temp_dir("flic");
        testing_use_dirs(dir, "");
    }
};

TEST_F(FlicTest, PlaysEachFrameWithExactPixelsAndPalette) {
    const int W = 64, H = 40, N = 4;
    std::vector<Bytes> pics = pictures(W, H, N);
    Bytes pal = test_palette(3);
    Bytes file = make_flc_animation(W, H, 40, pal.data(), pics);
    for (Feed feed : {FROM_FILE, PRELOAD, IN_MEMORY}) {
        SCOPED_TRACE(feed_name(feed));
        forget_flic_preload();
        clear_level_mem();
        Player pl;
        ASSERT_EQ(pl.open(dir, "ANIM.FLC", file, feed), FLIC_OK);
        EXPECT_EQ(pl.p.frames, N);
        EXPECT_EQ(pl.p.width, W);
        EXPECT_EQ(pl.p.height, H);
        EXPECT_EQ(pl.p.speed, 40);
        EXPECT_EQ(pl.p.speed_copy, 40);
        for (int k = 0; k < N; k++) {
            ASSERT_EQ(pl.next_frame(), FLIC_OK) << "frame " << k + 1;
            EXPECT_EQ(pl.picture(), pics[size_t(k)]) << "frame " << k + 1;
            EXPECT_EQ(pl.p.frame_counter, k + 1);
            // The animation counts as done right after picture N, although the file still holds
            // the ring frame that leads back to the first picture.
            EXPECT_EQ(is_flic_done(&pl.p) != 0, k == N - 1);
        }
        EXPECT_EQ(Bytes(pl.p.palette, pl.p.palette + 768), pal);
        uint8_t shown[768];
        // The palette must arrive in two places: the player's own copy and the display.
        get_palette(shown);
        EXPECT_EQ(Bytes(shown, shown + 768), pal);
        // Done: one more step touches nothing.
        std::fill(pl.dest.begin(), pl.dest.end(), GUARD);
        EXPECT_EQ(step_flic(&pl.p), FLIC_OK);
        EXPECT_EQ(pl.p.frame_counter, N);
        EXPECT_TRUE(std::all_of(pl.dest.begin(), pl.dest.end(), [](uint8_t b) { return b == GUARD; }));
    }
}

TEST_F(FlicTest, PreloadReadsTheRestInPiecesBeforeFrameTwo) {
    // Pictures of noise make frames far larger than one preload piece.
    const int W = 256, H = 200, N = 3;
    std::vector<Bytes> pics;
    for (int k = 0; k < N; k++) {
        Bytes b(size_t(W) * H);
        for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t((i * 2654435761u + k * 977) >> 13);
        pics.push_back(b);
    }
    Bytes file = make_flc_animation(W, H, 50, test_palette(1).data(), pics);
    // Frame 1 begins at byte 128 with its size, little-endian; the low three bytes are enough for
    // a picture of 51200 pixels.
    uint32_t frame1 = file[128] | file[129] << 8 | file[130] << 16;
    Player pl;
    ASSERT_EQ(pl.open(dir, "BIG.FLC", file, PRELOAD), FLIC_OK);
    EXPECT_EQ(pl.p.flags & (FLIC_PRELOAD | FLIC_PRELOADING), FLIC_PRELOAD | FLIC_PRELOADING);
    // The first frame is shown at once, while the rest of the file is still unread. Loading begins
    // with the step after it.
    ASSERT_EQ(step_flic(&pl.p), FLIC_OK);
    EXPECT_EQ(pl.picture(), pics[0]);
    int steps = 0;
    ASSERT_EQ(pl.next_frame(&steps), FLIC_OK);
    EXPECT_EQ(pl.picture(), pics[1]);
    // The loading steps, then the step that decodes frame 2.
    int pieces = int((file.size() - frame1 + FLIC_PRELOAD_PIECE - 1) / FLIC_PRELOAD_PIECE);
    // The division above rounds up, because a last partial piece costs a whole step: one byte more
    // than a piece makes two. The final step is extra, as no frame is decoded while loading.
    EXPECT_EQ(steps, pieces + 1);
    EXPECT_EQ(pl.p.flags & FLIC_PRELOADING, 0);
    ASSERT_EQ(pl.next_frame(), FLIC_OK);
    EXPECT_EQ(pl.picture(), pics[2]);
}

TEST_F(FlicTest, LoopingPlaysTheRingFrameThenGoesOnAtFrameTwo) {
    const int W = 32, H = 16, N = 5;
    std::vector<Bytes> pics = pictures(W, H, N);
    Bytes file = make_flc_animation(W, H, 30, test_palette(0).data(), pics);
    // The memory feed is left out because Player::open passes no flags to it, so it would not
    // loop.
    for (Feed feed : {FROM_FILE, PRELOAD}) {
        SCOPED_TRACE(feed_name(feed));
        forget_flic_preload();
        clear_level_mem();
        Player pl;
        ASSERT_EQ(pl.open(dir, "LOOP.FLC", file, feed, FLIC_LOOP), FLIC_OK);
        for (int k = 0; k <= N; k++) {
            ASSERT_EQ(pl.next_frame(), FLIC_OK);
            EXPECT_EQ(pl.picture(), pics[size_t(k % N)]) << "frame " << k + 1;
        }
        // With five pictures the sixth decoded frame is the ring frame, which turns picture 4 back
        // into picture 0. The next step goes to frame 2, not frame 1, as picture 0 is already on
        // show. Each round is therefore one step to counter 2 and four more to counter 6.
        EXPECT_EQ(pl.p.frame_counter, N + 1);
        for (int round = 0; round < 2; round++) {
            ASSERT_EQ(pl.next_frame(), FLIC_OK);
            EXPECT_EQ(pl.p.frame_counter, 2);
            EXPECT_EQ(pl.picture(), pics[1]);
            for (int k = 2; k <= N; k++) ASSERT_EQ(pl.next_frame(), FLIC_OK);
            EXPECT_EQ(pl.picture(), pics[0]);
        }
    }
}

TEST_F(FlicTest, FliSpeedIsInSeventiethsAndFramesStartAt128) {
    const int W = 16, H = 8;
    std::vector<Bytes> pics = pictures(W, H, 2);
    Bytes pal = test_palette(9);
    FlicHeader h;
    h.magic = FLIC_MAGIC_FLI;
    h.frames = 2;
    h.width = W;
    h.height = H;
    h.speed = 5;
    // Three frames for a header that announces two: the last one is the ring frame and is not
    // counted.
    Bytes file = flic_file(h, {flic_frame({flic_color256_chunk(pal.data(), 0, 256),
                                           flic_brun_chunk(pics[0].data(), W, H)}),
                               flic_frame({flic_copy_chunk(pics[1].data(), W, H)}),
                               flic_frame({flic_copy_chunk(pics[0].data(), W, H)})});
    for (Feed feed : {FROM_FILE, IN_MEMORY}) {
        SCOPED_TRACE(feed_name(feed));
        Player pl;
        ASSERT_EQ(pl.open(dir, "OLD.FLI", file, feed), FLIC_OK);
        // Five seventieths of a second are 5 * 1000 / 70 = 71.4 milliseconds, cut to 71. The
        // header sets no frame offsets, so both take the place right behind the 128-byte header.
        EXPECT_EQ(pl.p.speed, 71);
        EXPECT_EQ(pl.p.frame1_offset, 128);
        EXPECT_EQ(pl.p.frame2_offset, 128);
        ASSERT_EQ(pl.next_frame(), FLIC_OK);
        EXPECT_EQ(pl.picture(), pics[0]);
        ASSERT_EQ(pl.next_frame(), FLIC_OK);
        EXPECT_EQ(pl.picture(), pics[1]);
    }
}

// A two-frame FLC: frame 1 copies the base picture, frame 2 holds the
// chunks under test.
Bytes two_frame_file(int w, int h, const Bytes& base, const std::vector<Bytes>& chunks) {
    FlicHeader hd;
    hd.frames = 2;
    hd.width = uint16_t(w);
    hd.height = uint16_t(h);
    hd.speed = 10;
    // No ring frame follows, so such a file is only good for playing once, without FLIC_LOOP.
    return flic_file(hd, {flic_frame({flic_copy_chunk(base.data(), w, h)}), flic_frame(chunks)});
}

TEST_F(FlicTest, ChunkKinds) {
    // 300 rows, so that the delta skips more than 255 lines at once.
    const int W = 16, H = 300;
    Bytes base = picture(W, H, 0);
    Bytes target = base;
    // Between rows 2 and 280 lie 277 unchanged ones, too many for a skip held in one byte. Rows
    // 280 and 281 need no skip between them, and 299 is the last row.
    for (int y : {2, 280, 281, 299})
        for (int x = 4; x < 12; x++) target[size_t(y) * W + x] = uint8_t(x * 9 + y);
    Bytes black(size_t(W) * H, 0);
    Bytes pal = test_palette(5);
    // Hand-made word delta: an ignored 10-word; a repeat, a zero count
    // that consumes one pair; a skip of two lines; a literal pair.
    Bytes hand_delta = {2, 0,                          // two lines
                        0x05, 0x80,                    // top bits 10: nothing
                        2, 0,                          // two packets
                        2, uint8_t(-2), 7, 8,          // x 2: (7, 8) twice
                        0, 0, 9, 9,                    // count 0: one pair consumed
                        0xFE, 0xFF,                    // skip two lines
                        1, 0, 0, 1, 5, 6};             // row 3: (5, 6) at x 0
    // The repeat fills x 2 to 5 of row 0 with 7, 8, 7, 8. The pair 9, 9 belongs to the zero count
    // and must not appear. After row 0 the decoder is at row 1, so skipping two lines leads to row
    // 3. The ignored word and the skip do not use up the two announced lines.
    Bytes hand_target = base;
    for (int i = 0; i < 4; i++) hand_target[size_t(2 + i)] = uint8_t(i % 2 ? 8 : 7);
    hand_target[size_t(3 * W)] = 5;
    hand_target[size_t(3 * W + 1)] = 6;
    // A packet's skip counts from the end of the previous packet. The first covers colours 2 to 4,
    // so the second, with skip 10, starts at 5 + 10 = 15.
    Bytes pal_two = Bytes(768, 0);
    for (int i = 0; i < 9; i++) pal_two[size_t(3 * 2 + i)] = uint8_t(100 + i);
    for (int i = 0; i < 3; i++) pal_two[size_t(3 * 15 + i)] = uint8_t(50 + i);
    // Here the skip counts colours but the length counts bytes: skip 1 leads to byte 3, and length
    // 5 fills bytes 3 to 7, ending inside a colour. The values are stored unscaled.
    Bytes pal_64 = Bytes(768, 0);
    for (int i = 0; i < 5; i++) pal_64[size_t(3 + i)] = uint8_t(60 - i);
    // Ten colours from 250 on would end at 259. Only 250 to 255 exist, so 18 of the 30 bytes are
    // used and the last four colours are dropped.
    Bytes pal_tail = Bytes(768, 0);
    for (int i = 0; i < 18; i++) pal_tail[size_t(3 * 250 + i)] = uint8_t(i + 1);
    Bytes tail_rgb(30);
    for (int i = 0; i < 30; i++) tail_rgb[size_t(i)] = uint8_t(i + 1);

    struct Case {
        const char* name;
        std::vector<Bytes> chunks;
        Bytes pixels;
        Bytes palette;  // empty: the palette is not checked
    } cases[] = {
        {"byte_run", {flic_brun_chunk(target.data(), W, H)}, target, {}},
        {"copy", {flic_copy_chunk(target.data(), W, H)}, target, {}},
        {"word_delta_long_skip", {flic_delta_chunk(base.data(), target.data(), W, H)}, target, {}},
        {"word_delta_by_hand", {flic_chunk(FLIC_DELTA_FLC, hand_delta)}, hand_target, {}},
        {"black_is_passed_over", {flic_black_chunk()}, base, {}},
        {"fli_delta_and_stamp_passed_over",
         {flic_chunk(FLIC_DELTA_FLI, Bytes(40, 0xFF)), flic_chunk(FLIC_PSTAMP, Bytes(9, 1))}, base, {}},
        {"colour_256_all", {flic_color256_chunk(pal.data(), 0, 256)}, base, pal},
        {"colour_256_packets",
         {flic_colour_chunk(FLIC_COLOR_256, {{2, 3, Bytes(pal_two.begin() + 6, pal_two.begin() + 15)},
                                             {10, 1, Bytes(pal_two.begin() + 45, pal_two.begin() + 48)}})},
         base, pal_two},
        {"colour_64_counts_bytes",
         {flic_colour_chunk(FLIC_COLOR_64, {{1, 5, Bytes{60, 59, 58, 57, 56}}})}, base, pal_64},
        {"colour_256_stops_at_255",
         {flic_colour_chunk(FLIC_COLOR_256, {{250, 10, tail_rgb}})}, base, pal_tail},
        {"chunks_in_order", {flic_copy_chunk(black.data(), W, H), flic_brun_chunk(target.data(), W, H)},
         target, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player pl;
        ASSERT_EQ(pl.open(dir, "KIND.FLC", two_frame_file(W, H, base, c.chunks), IN_MEMORY), FLIC_OK);
        // Copied before the first step, to show that decoding changes neither the handler table
        // nor the image pointer. Both steps decode a frame, as the memory feed has nothing to
        // load.
        FlicChunkHandler handlers[FLIC_HANDLERS];
        memcpy(handlers, pl.p.handlers, sizeof handlers);
        uint8_t* after_palette = pl.p.image;
        ASSERT_EQ(step_flic(&pl.p), FLIC_OK);
        ASSERT_EQ(step_flic(&pl.p), FLIC_OK);
        EXPECT_EQ(pl.picture(), c.pixels);
        EXPECT_TRUE(pl.guards_intact());
        if (!c.palette.empty()) {
            EXPECT_EQ(Bytes(pl.p.palette, pl.p.palette + 768), c.palette);
        }
        EXPECT_EQ(memcmp(handlers, pl.p.handlers, sizeof handlers), 0);
        EXPECT_EQ(pl.p.image, after_palette);
    }
}

TEST_F(FlicTest, DamagedFramesAreRefused) {
    const int W = 16, H = 8;
    Bytes base = picture(W, H, 0);
    // The size and chunk count are written as given, whatever the body holds, so a header can
    // contradict its contents. The fields add up to the 16 bytes of a frame header: 4 + 2 + 2 + 8.
    auto frame_with = [](uint32_t size, uint16_t magic, uint16_t chunks, const Bytes& body) {
        Bytes f;
        put_u32(f, size);
        put_u16(f, magic);
        put_u16(f, chunks);
        put_zeros(f, 8);
        put_bytes(f, body);
        return f;
    };
    // The size is free here too. It should cover the 6 header bytes, so 3 is too small even for an
    // empty chunk, and 200 runs past a frame of 22 bytes.
    auto chunk_raw = [](uint32_t size, uint16_t type, const Bytes& data) {
        Bytes c;
        put_u32(c, size);
        put_u16(c, type);
        put_bytes(c, data);
        return c;
    };
    Bytes long_run = {1, 20, 5};                // a run of 20 in a row of 16
    Bytes deep_delta = {1, 0, 0x38, 0xFF, 1, 0, 0, 1, 1, 1};  // skip 200 lines of 8
    Bytes wide_delta = {1, 0, 1, 0, 14, 2, 1, 1, 2, 2};       // x 14 + 4 bytes > 16
    Bytes short_colour = {1, 0, 0, 2, 1, 2, 3};               // two triples announced, one there
    struct Case {
        const char* name;
        Bytes frame;
        int result;
    } cases[] = {
        {"frame_under_16", frame_with(8, FLIC_FRAME_MAGIC, 0, {}), FLIC_BAD_FRAME},
        {"frame_magic", frame_with(16, 0x1234, 0, {}), FLIC_BAD_FRAME},
        {"frame_past_file", frame_with(4000, FLIC_FRAME_MAGIC, 0, {}), FLIC_BAD_FRAME},
        {"chunk_under_6", frame_with(16 + 6, FLIC_FRAME_MAGIC, 1, chunk_raw(3, FLIC_COPY, {})),
         FLIC_BAD_FRAME},
        {"chunk_past_frame", frame_with(16 + 6, FLIC_FRAME_MAGIC, 1, chunk_raw(200, FLIC_COPY, {})),
         FLIC_BAD_FRAME},
        {"chunk_count_past_frame", frame_with(16, FLIC_FRAME_MAGIC, 3, {}), FLIC_BAD_FRAME},
        {"unknown_chunk", flic_frame({flic_chunk(99, {})}), FLIC_BAD_CHUNK},
        {"byte_run_past_row", flic_frame({flic_chunk(FLIC_BYTE_RUN, long_run)}), FLIC_BAD_FRAME},
        {"byte_run_short", flic_frame({flic_chunk(FLIC_BYTE_RUN, Bytes{1, 0xF0, 1, 2})}), FLIC_BAD_FRAME},
        {"delta_below_picture", flic_frame({flic_chunk(FLIC_DELTA_FLC, deep_delta)}), FLIC_BAD_FRAME},
        {"delta_past_row", flic_frame({flic_chunk(FLIC_DELTA_FLC, wide_delta)}), FLIC_BAD_FRAME},
        {"delta_short", flic_frame({flic_chunk(FLIC_DELTA_FLC, Bytes{3, 0})}), FLIC_BAD_FRAME},
        {"copy_short", flic_frame({flic_chunk(FLIC_COPY, Bytes(size_t(W) * H - 2, 3))}), FLIC_BAD_FRAME},
        {"colour_short", flic_frame({flic_chunk(FLIC_COLOR_256, short_colour)}), FLIC_BAD_FRAME},
    };
    for (const Case& c : cases) {
        for (Feed feed : {FROM_FILE, PRELOAD, IN_MEMORY}) {
            SCOPED_TRACE(std::string(c.name) + " " + feed_name(feed));
            forget_flic_preload();
            clear_level_mem();
            FlicHeader hd;
            hd.frames = 2;
            hd.width = W;
            hd.height = H;
            Bytes file = flic_file(hd, {flic_frame({flic_copy_chunk(base.data(), W, H)}), c.frame});
            Player pl;
            // Opening succeeds and frame 1 plays, as only the second frame is damaged. The error
            // has to come from the step that reaches it, with each feed, and without a write
            // behind the picture.
            ASSERT_EQ(pl.open(dir, "BAD.FLC", file, feed), FLIC_OK);
            ASSERT_EQ(pl.next_frame(), FLIC_OK);
            EXPECT_EQ(pl.next_frame(), c.result);
            EXPECT_TRUE(pl.guards_intact());
        }
    }
}

// Line skips that add up past the range of an int (caught by the sanitizer
// build) are a line below the picture like any other.
TEST_F(FlicTest, DeltaSkipsBeyondAnyPictureAreRefused) {
    const int W = 16, H = 8;
    // One line is announced, and the skip words in front of it do not count as lines. 131073 skips
    // of 16384 come to 2147500032, above the largest 32-bit int, 2147483647. The packet at the end
    // has count 0 and would write nothing, yet its line is still refused.
    Bytes delta = {1, 0};
    for (int i = 0; i < 131073; i++) put_u16(delta, 0xC000);  // 16384 lines each
    put_bytes(delta, Bytes{1, 0, 0, 0, 7, 7});
    FlicHeader hd;
    hd.frames = 2;
    hd.width = W;
    hd.height = H;
    Bytes base = picture(W, H, 0);
    Bytes file = flic_file(hd, {flic_frame({flic_copy_chunk(base.data(), W, H)}),
                                flic_frame({flic_chunk(FLIC_DELTA_FLC, delta)})});
    for (Feed feed : {PRELOAD, IN_MEMORY}) {
        SCOPED_TRACE(feed_name(feed));
        Player pl;
        ASSERT_EQ(pl.open(dir, "SKIP.FLC", file, feed), FLIC_OK);
        ASSERT_EQ(pl.next_frame(), FLIC_OK);
        EXPECT_EQ(pl.next_frame(), FLIC_BAD_FRAME);
        EXPECT_TRUE(pl.guards_intact());
    }
}

TEST_F(FlicTest, FrameAboveTheBufferLeavesTheFileAtThatFrame) {
    const int W = 16, H = 8;
    Bytes base = picture(W, H, 0);
    Bytes big;
    put_u32(big, FLIC_FRAME_BUFFER + 1);
    put_u16(big, FLIC_FRAME_MAGIC);
    put_u16(big, 0);
    // The size and the two 16-bit fields take 8 bytes; zeros fill the frame to its announced
    // length, so nothing but the buffer limit is broken.
    put_zeros(big, FLIC_FRAME_BUFFER + 1 - 8);
    FlicHeader hd;
    hd.frames = 2;
    hd.width = W;
    hd.height = H;
    Bytes first = flic_frame({flic_copy_chunk(base.data(), W, H)});
    Bytes file = flic_file(hd, {first, big});
    Player pl;
    ASSERT_EQ(pl.open(dir, "HUGE.FLC", file, FROM_FILE), FLIC_OK);
    ASSERT_EQ(step_flic(&pl.p), FLIC_OK);
    EXPECT_EQ(step_flic(&pl.p), FLIC_FRAME_TOO_BIG);
    // The file must stand at the start of the refused frame, behind the 128-byte header and frame
    // 1, even though the frame's size had to be read to refuse it. The counter stays at the last
    // frame shown.
    EXPECT_EQ(ftell(pl.p.file), long(128 + first.size()));
    EXPECT_EQ(pl.p.frame_counter, 1);
}

TEST_F(FlicTest, OpenErrors) {
    const int W = 16, H = 8;
    Bytes good = make_flc_animation(W, H, 10, test_palette(0).data(), pictures(W, H, 2));
    Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    // 300 bytes are more than a whole header, so the magic number is what fails, not the length.
    png.resize(300, 0);
    Bytes far_frame2 = good;
    // Bytes 80 and 84 of the header hold the offsets of frames 1 and 2. One is moved past the end
    // of the file, the other to 64, inside the header.
    set_u32(far_frame2, 84, uint32_t(good.size() + 1));
    Bytes early_frame1 = good;
    set_u32(early_frame1, 80, 64);
    struct Case {
        const char* name;
        Bytes file;  // empty: no file
        int result;
    } cases[] = {
        {"missing", {}, FLIC_NO_FILE},
        {"png", png, FLIC_BAD_MAGIC},
        {"short_header", Bytes(good.begin(), good.begin() + 100), FLIC_BAD_MAGIC},
        {"frame2_past_end", far_frame2, FLIC_BAD_MAGIC},
        {"frame1_in_header", early_frame1, FLIC_BAD_MAGIC},
    };
    for (const Case& c : cases) {
        for (Feed feed : {FROM_FILE, PRELOAD, IN_MEMORY}) {
            if (c.file.empty() && feed == IN_MEMORY) continue;
            SCOPED_TRACE(std::string(c.name) + " " + feed_name(feed));
            FlicPlayer p{};
            int r;
            Bytes copy = c.file;
            if (feed == IN_MEMORY) {
                r = open_flic_image(copy.data(), uint32_t(copy.size()), &p, 0);
            } else {
                std::string name = std::string(c.name) + ".FLC";
                if (!c.file.empty()) {
                    ASSERT_TRUE(write_file(dir + "/" + name, c.file));
                }
                r = open_flic(name.c_str(), &p, 0, feed == PRELOAD ? FLIC_PRELOAD : 0);
            }
            EXPECT_EQ(r, c.result);
            // A failed open must leave no file behind in the player, since this test, unlike
            // Player, does not call close_flic.
            EXPECT_EQ(p.file, nullptr);
        }
    }
}

TEST_F(FlicTest, BufferIsReusedOnlyWhenLargeEnough) {
    const int W = 64, H = 40;
    Bytes small = make_flc_animation(W, H, 10, test_palette(0).data(), pictures(W, H, 2));
    Bytes large = make_flc_animation(W, H, 10, test_palette(0).data(), pictures(W, H, 9));
    // The sizes must differ by more than the rounding to 8 bytes can hide. For example, 13 rounds
    // up to 16 and 16 stays 16.
    ASSERT_GT(large.size(), small.size() + 8);
    auto round8 = [](size_t n) { return int32_t((n + 7) & ~size_t(7)); };
    {
        Player pl;
        ASSERT_EQ(pl.open(dir, "SMALL.FLC", small, PRELOAD), FLIC_OK);
        EXPECT_EQ(memblock.overlay_size, round8(small.size()));
    }
    {
        // Too small for the larger file: a fresh reservation.
        Player pl;
        ASSERT_EQ(pl.open(dir, "LARGE.FLC", large, PRELOAD), FLIC_OK);
        EXPECT_EQ(memblock.overlay_size, round8(large.size()));
        std::vector<Bytes> pics = pictures(W, H, 9);
        for (int k = 0; k < 9; k++) {
            ASSERT_EQ(pl.next_frame(), FLIC_OK);
            ASSERT_EQ(pl.picture(), pics[size_t(k)]) << k;
        }
    }
    uint8_t* level_top = memblock.level_top;
    {
        // Large enough for the small one: reused, nothing new taken.
        memblock.overlay_size = 0;
        Player pl;
        ASSERT_EQ(pl.open(dir, "SMALL.FLC", small, PRELOAD), FLIC_OK);
        EXPECT_EQ(memblock.overlay_size, 0);
        EXPECT_EQ(memblock.level_top, level_top);
    }
    {
        // The file mode needs a whole frame buffer, more than the image.
        Player pl;
        // The remembered buffer holds just the larger image, which is less than a frame buffer, so
        // level_top moves up by exactly FLIC_FRAME_BUFFER.
        ASSERT_EQ(pl.open(dir, "SMALL.FLC", small, FROM_FILE), FLIC_OK);
        EXPECT_EQ(memblock.level_top, level_top + FLIC_FRAME_BUFFER);
        ASSERT_EQ(pl.next_frame(), FLIC_OK);
        EXPECT_EQ(pl.picture(), picture(W, H, 0));
    }
}

TEST_F(FlicTest, CallersImageIsNeverTakenAsABuffer) {
    const int W = 64, H = 40;
    Bytes file = make_flc_animation(W, H, 10, test_palette(0).data(), pictures(W, H, 3));
    // An image far larger than any frame buffer, that the caller keeps.
    Bytes kept = file;
    // By size alone this image would satisfy either file feed, so a player that remembered it as
    // its buffer would read the next file over it. The copy made next reveals a change in any
    // byte.
    kept.resize(2 * FLIC_FRAME_BUFFER + file.size(), 0x5A);
    Bytes before = kept;
    {
        FlicPlayer p{};
        ASSERT_EQ(open_flic_image(kept.data(), uint32_t(kept.size()), &p, 0), FLIC_OK);
    }
    for (Feed feed : {FROM_FILE, PRELOAD}) {
        SCOPED_TRACE(feed_name(feed));
        Player pl;
        ASSERT_EQ(pl.open(dir, "NEXT.FLC", file, feed), FLIC_OK);
        ASSERT_EQ(pl.next_frame(), FLIC_OK);
        EXPECT_EQ(pl.picture(), picture(W, H, 0));
        EXPECT_TRUE(kept == before) << "the caller's image is untouched";
    }
}

}  // namespace

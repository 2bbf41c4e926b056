// Frame buffers, their geometry and the fit test, the show step, the palette
// opcodes and the direct copy into screen memory.
#include <algorithm>
#include <random>

#include "tests/movie/movie_fixture.h"

namespace {

// A map byte holds the methods of two blocks, one in each nibble, so n bytes describe 2n blocks. A
// 40 x 25 block frame has 1000 blocks and needs 500 bytes.
MveOp map_of(uint8_t byte, size_t n) { return mve_op(MVE_DECODING_MAP, 0, Bytes(n, byte)); }
// Every block kept (method 1 in both nibbles): the frame reads nothing but,
// in 16-bit colour, the offset of its vector stream.
std::vector<MveOp> keep_frame(uint16_t w, uint16_t h, uint16_t flags = 0) {
    // The division drops a remainder, so w has to be even for the map to cover the whole frame: 40
    // x 25 gives 20 * 25 = 500 bytes. The two data bytes are the number 2, low byte first.
    return {map_of(0x11, size_t(w / 2) * h), mve_video(MVE_VIDEO_DATA, 3, 0, 0, w, h, flags, Bytes{2, 0})};
}

// Takes the first list by value and appends to that copy, so the caller's list stays as it was.
// Nested calls build one chunk's opcodes in the order they are to run: buffers first, then map and
// video data, then the show.
std::vector<MveOp> with(std::vector<MveOp> a, const std::vector<MveOp>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A block is 8 pixels wide and 8 rows high, so 40 x 25 blocks give 320 bytes a row and 200 rows,
// with the bytes doubled in 16-bit colour. The step multiplies the height and the three block
// figures' row distance: with step 2 and 160-byte rows a block row is 160 * 2 * 8 = 2560, seven
// rows are 160 * 2 * 7 = 2240 and the skip is 320 - 8 = 312. Flags 1 and 2 halve the buffer height
// but leave the block figures alone; 3 and 4 keep the full height.
TEST_F(MovieTest, BufferGeometry) {
    struct Case {
        uint32_t w, h, step;
        int tc, flags;
        uint32_t row_bytes, height, block_row, seven_rows, line_skip;
        int surface_w;
    } cases[] = {
        {40, 25, 1, 0, 0, 320, 200, 2560, 2240, 312, 320},
        {40, 25, 1, 1, 0, 640, 200, 5120, 4480, 624, 320},
        {20, 10, 2, 0, 0, 160, 160, 2560, 2240, 312, 160},
        {40, 25, 1, 0, 1, 320, 100, 2560, 2240, 312, 320},
        {40, 25, 1, 0, 2, 320, 100, 2560, 2240, 312, 320},
        {40, 25, 1, 0, 3, 320, 200, 2560, 2240, 312, 320},
        {40, 25, 1, 0, 4, 320, 200, 2560, 2240, 312, 320},
        {40, 25, 1, 1, 1, 640, 200, 5120, 4480, 624, 320},
    };
    for (const Case& c : cases) {
        // The flags go in before the buffers are made, because the height is worked out from them
        // at creation.
        SetMovieDisplayFlags(c.flags);
        ASSERT_EQ(CreateMovieBuffers(c.w, c.h, c.step, c.tc), 1);
        const MovieStream& s = g_movie.s;
        EXPECT_EQ(s.row_bytes, c.row_bytes) << c.w << "x" << c.h << " flags " << c.flags;
        EXPECT_EQ(s.buffer_height, c.height) << c.w << "x" << c.h << " flags " << c.flags;
        EXPECT_EQ(s.block_row_bytes, c.block_row);
        EXPECT_EQ(s.block_seven_rows, c.seven_rows);
        EXPECT_EQ(s.block_line_skip, c.line_skip);
        // The table is indexed by a byte taken as a signed row count, so index 255 stands for one
        // row up.
        EXPECT_EQ(g_movie.row_table[255], -int32_t(c.row_bytes));
        DdSurfaceDesc d{};
        ASSERT_EQ(dd_surface_get_desc(s.prev_surface, &d), DD_OK);
        // The surface is measured in pixels and row_bytes in bytes: 640 bytes at 16 bits a pixel
        // are a surface 320 wide.
        EXPECT_EQ(d.width, c.surface_w);
        EXPECT_EQ(d.height, int(c.height));
        EXPECT_EQ(d.format.bpp, c.tc ? 16 : 8);
        EXPECT_EQ(d.caps & DDSCAPS_SYSTEMMEMORY, DDSCAPS_SYSTEMMEMORY);
        // The loop makes new buffers without releasing the old ones itself. A count that stays at
        // 2 shows that creating a pair also drops the pair before it.
        EXPECT_EQ(testing_dd_state().surfaces, 2);
    }
    ReleaseMovieBuffers();
    EXPECT_EQ(testing_dd_state().surfaces, 0);
    // Rows that do not follow one another are refused.
    testing_dd_set_pitch_padding(4);
    // Four bytes of padding give a 320-byte row a pitch of 324. Loading the movie still succeeds;
    // the refusal comes from the step that runs the buffer opcode.
    ASSERT_EQ(prep(movie_of({{mve_video_buffers(0, 40, 25), mve_show_frame(0, 0, 0)}})), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_ERR_VIDEO);
}

// The limits are met exactly and then passed by one: 320 + 320 = 640 and 280 + 200 = 480 fit,
// while x 321 ends at 641 and does not. That last case also shows that x is tested as given,
// before it is brought down to a multiple of 4. The low 4 bits of the width are dropped for 8-bit
// video but not for 16-bit video, where 81 blocks are refused.
TEST_F(MovieTest, FrameMustFitTheScreen) {
    struct Case {
        uint16_t w, h, tc;
        int x, y, screen16;
        int status;
    } cases[] = {
        {40, 25, 0, -1, -1, 0, MOVIE_OK},
        {80, 60, 0, -1, -1, 0, MOVIE_OK},
        {81, 25, 0, -1, -1, 0, MOVIE_OK},   // 648 shown as 640: the low 4 bits go
        {82, 25, 0, -1, -1, 0, MOVIE_ERR_SCREEN},
        {40, 25, 0, 320, 280, 0, MOVIE_OK},
        {40, 25, 0, 321, 0, 0, MOVIE_ERR_SCREEN},
        {40, 60, 0, 0, 1, 0, MOVIE_ERR_SCREEN},
        {40, 25, 1, -1, -1, 0, MOVIE_ERR_SCREEN},   // 16-bit video on an 8-bit screen
        {40, 25, 1, -1, -1, 1, MOVIE_OK},
        {80, 25, 1, -1, -1, 1, MOVIE_OK},
        {81, 25, 1, -1, -1, 1, MOVIE_ERR_SCREEN},
    };
    for (const Case& c : cases) {
        // No screen memory is given here; the last argument says whether the screen is 16-bit,
        // which the 16-bit video cases depend on.
        SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, c.screen16);
        ASSERT_EQ(prep(movie_of({{mve_video_buffers(2, c.w, c.h, 1, c.tc), mve_show_frame(0, 0, 0)}}), c.x, c.y),
                  MOVIE_OK);
        EXPECT_EQ(StepMovie(), c.status) << c.w << "x" << c.h << " tc " << c.tc << " at " << c.x << "," << c.y;
        // Nothing is made for a frame that does not fit.
        EXPECT_EQ(testing_dd_state().surfaces, c.status == MOVIE_OK ? 2 : 0);
        // Ending the movie in each round keeps one case's buffers out of the next one's count,
        // which must be 0 when the frame is refused.
        EndMovie();
    }
}

// A position of -1 asks for centring: (640 - 320) / 2 = 160 and (480 - 200) / 2 = 140. In 16-bit
// colour the 160 pixels become 320 bytes. Interlaced, the 200 rows take 400 lines, which leaves
// (480 - 400) / 2 = 40, halved to 20. At half height the 100 rows start at (480 - 100) / 2 = 190.
TEST_F(MovieTest, FramesAreCentredOrPlaced) {
    struct Case {
        uint16_t w, h, tc;
        int x, y, flags, screen16;
        int dx, dy, sw, sh;   // the show's destination and width and height
    } cases[] = {
        {40, 25, 0, -1, -1, 0, 0, 160, 140, 320, 200},
        {40, 25, 1, -1, -1, 0, 1, 320, 140, 640, 200},   // x in bytes
        {40, 25, 0, -1, -1, 4, 0, 160, 20, 320, 200},    // interlaced: y halved
        {40, 25, 0, 10, 7, 0, 0, 8, 7, 320, 200},         // x to a multiple of 4
        {40, 25, 0, -1, -1, 1, 0, 160, 190, 320, 100},   // half height
    };
    for (const Case& c : cases) {
        SetMovieDisplayFlags(c.flags);
        SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, c.screen16);
        // The host records shows across movies, so the list is emptied before each case for
        // shows[0] to belong to this one.
        host.shows.clear();
        ASSERT_EQ(prep(movie_of({with({mve_video_buffers(2, c.w, c.h, 1, c.tc)},
                                      with(keep_frame(c.w, c.h), {mve_show_frame(1, 0, 0, 0)}))}),
                       c.x, c.y),
                  MOVIE_OK);
        ASSERT_EQ(StepMovie(), MOVIE_OK);
        ASSERT_EQ(host.shows.size(), 1u);
        const ShowCall& s = host.shows[0];
        EXPECT_EQ(s.dx, c.dx) << c.x << "," << c.y << " flags " << c.flags;
        EXPECT_EQ(s.dy, c.dy) << c.x << "," << c.y << " flags " << c.flags;
        EXPECT_EQ(s.sx, 0);
        EXPECT_EQ(s.sy, 0);
        EXPECT_EQ(s.w, c.sw);
        EXPECT_EQ(s.h, c.sh);
        // The row length passed on is that of the whole buffer, in bytes, whatever part of it is
        // shown.
        EXPECT_EQ(s.row_bytes, uint32_t(c.w * 8 * (c.tc ? 2 : 1)));
        EXPECT_EQ(s.surface, g_movie.s.cur_surface);
        EndMovie();
    }
}

// Each letter is one call the host received: b for a black palette, p for the real palette, s for
// the picture. The blackout happens only with 8-bit video on an 8-bit screen and a non-zero count
// of changed entries. With a count of 0 the palette call is still made, ahead of the picture.
TEST_F(MovieTest, ShowOrderOfPaletteAndPicture) {
    struct Case {
        uint16_t tc;
        int screen16;
        uint16_t count;
        const char* order;
    } cases[] = {
        {0, 0, 5, "bsp"},   // changed entries black while the picture goes up
        {0, 0, 0, "ps"},
        {0, 1, 5, "ps"},
        {1, 1, 5, "s"},     // no palette with 16-bit buffers
    };
    for (const Case& c : cases) {
        SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, c.screen16);
        host.order.clear();
        host.palettes.clear();
        ASSERT_EQ(prep(movie_of({with({mve_video_buffers(2, 40, 25, 1, c.tc)},
                                      with(keep_frame(40, 25), {mve_show_frame(1, 10, c.count, 0)}))})),
                  MOVIE_OK);
        ASSERT_EQ(StepMovie(), MOVIE_OK);
        EXPECT_EQ(std::string(host.order.begin(), host.order.end()), c.order) << c.count << " " << c.screen16;
        // The black call and the real one must name the same range, or entries outside the change
        // would go dark. With 16-bit buffers the list is empty and the loop checks nothing.
        for (const PaletteCall& p : host.palettes) {
            EXPECT_EQ(p.first, 10);
            EXPECT_EQ(p.count, c.count);
        }
        EndMovie();
    }
}

// An old map in a chunk holds back the picture but not the palette, so the first step leaves a
// lone p. The second chunk has no map and its show puts the picture up.
TEST_F(MovieTest, OldMapFramesAreNotShown) {
    ASSERT_EQ(prep(movie_of({{mve_video_buffers(0, 40, 25), mve_op(MVE_OLD_MAP, 0, Bytes(4, 0)),
                              mve_show_frame(0, 0, 3)},
                             {mve_show_frame(0, 0, 3)}})),
              MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(host.shows.size(), 0u);
    EXPECT_EQ(std::string(host.order.begin(), host.order.end()), "p");
    EXPECT_EQ(StepMovie(), MOVIE_OK);   // the map went with its chunk
    EXPECT_EQ(host.shows.size(), 1u);
}

// Three chunks share one pair of buffers: the first only makes them, the second carries flag 1 and
// swaps them, the third has flag 0 and leaves them where they are.
TEST_F(MovieTest, VideoOpcodeBracket) {
    // The flag swaps the buffers first, so the previous buffer holds the last frame.
    ASSERT_EQ(prep(movie_of({{mve_video_buffers(0, 40, 25), mve_show_frame(0, 0, 0)},
                             with(keep_frame(40, 25, 1), {mve_show_frame(0, 0, 0)}),
                             with(keep_frame(40, 25, 0), {mve_show_frame(0, 0, 0)})})),
              MOVIE_OK);
    ASSERT_EQ(StepMovie(), MOVIE_OK);
    // The two pointers are kept after the first step so that the later steps can be told apart by
    // which surface is current.
    DdSurface* a = g_movie.s.cur_surface;
    DdSurface* b = g_movie.s.prev_surface;
    ASSERT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(g_movie.s.cur_surface, b);
    EXPECT_EQ(g_movie.s.prev_surface, a);
    ASSERT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(g_movie.s.cur_surface, b);
    EndMovie();

    // Each case reaches the video opcode in a state it must refuse. The 16-bit one uses display
    // flag 4, which 8-bit video accepts, and the last one has no buffer opcode before its frame.
    struct Case {
        const char* what;
        int flags;
        std::vector<MveOp> ops;
        int status;
    } cases[] = {
        {"version 2 video data", 0,
         {mve_video_buffers(0, 40, 25), map_of(0x11, 500), mve_video(MVE_VIDEO_DATA, 2, 0, 0, 40, 25, 0, Bytes())},
         MOVIE_ERR_INVALID},
        {"16-bit video with display flags", 4,
         {mve_video_buffers(2, 40, 25, 1, 1), map_of(0x11, 500),
          mve_video(MVE_VIDEO_DATA, 3, 0, 0, 40, 25, 0, Bytes())},
         MOVIE_ERR_INVALID},
        {"old coding in half-height buffers", 1,
         {mve_video_buffers(0, 40, 25), mve_video(MVE_VIDEO_OLD, 0, 0, 0, 40, 25, 0, Bytes())}, MOVIE_ERR_INVALID},
        {"no buffers to lock", 0, keep_frame(40, 25), MOVIE_ERR_SURFACE_LOST},
    };
    for (const Case& c : cases) {
        // The screen is 16-bit in every case, so that the 16-bit video passes the fit test and
        // fails on its display flags, not with MOVIE_ERR_SCREEN.
        SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, 1);
        SetMovieDisplayFlags(c.flags);
        ASSERT_EQ(prep(movie_of({with(c.ops, {mve_show_frame(0, 0, 0)})})), MOVIE_OK) << c.what;
        EXPECT_EQ(StepMovie(), c.status) << c.what;
        EndMovie();
    }
    SetMovieDisplayFlags(0);
    ASSERT_EQ(prep(movie_of({with({mve_video_buffers(0, 40, 25)}, with(keep_frame(40, 25), {mve_show_frame(0, 0, 0)}))})),
              MOVIE_OK);
    // The lock failure is set after the movie is loaded, so that it is the step that meets it. The
    // error must come back as a lost surface, the same status as having no buffers.
    testing_dd_fail(TESTING_DD_LOCK, DDERR_SURFACELOST, -1);
    EXPECT_EQ(StepMovie(), MOVIE_ERR_SURFACE_LOST);
}

// Unless it is enabled, the opcode is ignored, even with mode 0x13. Once enabled, mode 0 is
// accepted and 0x13 is not. Display flag 1 turns mode 0 into 0x8000, which is refused; flag 4
// beside it (5) keeps the bit out.
TEST_F(MovieTest, VideoModeOpcodeActsOnlyWhenEnabled) {
    struct Case {
        bool enable;
        int flags;
        uint16_t mode;
        int status;
    } cases[] = {
        {false, 0, 0x13, MOVIE_OK}, {true, 0, 0, MOVIE_OK}, {true, 0, 0x13, MOVIE_ERR_MODE},
        {true, 1, 0, MOVIE_ERR_MODE},   // bit 15 joins the mode
        {true, 5, 0, MOVIE_OK},
    };
    for (const Case& c : cases) {
        SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, 0);
        if (c.enable) EnableMovieVideoMode();
        SetMovieDisplayFlags(c.flags);
        ASSERT_EQ(prep(movie_of({{mve_video_mode(c.mode), mve_show_frame(0, 0, 0)}})), MOVIE_OK);
        EXPECT_EQ(StepMovie(), c.status) << c.enable << " " << c.flags << " " << c.mode;
        EndMovie();
    }
}

// The packed form starts with 256 bits, one for each entry, which is 32 bytes, followed by three
// bytes for each changed entry: 32 + 4 * 3 = 44. Entries 0, 7, 8 and 255 sit at both ends of the
// bit table and on either side of a byte boundary.
TEST_F(MovieTest, PaletteOpcodes) {
    uint8_t rgb[768];
    for (int i = 0; i < 768; i++) rgb[i] = uint8_t(i % 64);
    bool changed[256] = {};
    changed[0] = changed[7] = changed[8] = changed[255] = true;
    MveOp packed = mve_packed_palette(rgb, changed);
    EXPECT_EQ(packed.data.size(), 32u + 4 * 3);
    ASSERT_EQ(prep(movie_of({{packed, mve_show_frame(0, 0, 256)}})), MOVIE_OK);
    ASSERT_EQ(StepMovie(), MOVIE_OK);
    for (int e = 0; e < 256; e++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(g_movie.palette_rgb[3 * e + c], changed[e] ? rgb[3 * e + c] : 0) << e;
    // A count of 256 brings two calls, the blackout and then the real palette; the second must
    // carry exactly what the opcode stored.
    ASSERT_EQ(host.palettes.size(), 2u);
    EXPECT_TRUE(host.palettes[0].black);
    EXPECT_EQ(memcmp(host.palettes[1].rgb.data(), g_movie.palette_rgb, 768), 0);
    // A packed palette whose entries run out is refused.
    packed.data.pop_back();
    ASSERT_EQ(prep(movie_of({{packed, mve_show_frame(0, 0, 0)}})), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_ERR_INVALID);

    // Set entries stop at 255.
    memset(g_movie.palette_rgb, 0, 768);
    const uint8_t four[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Four entries from 254 on would reach 257. The first two are stored, so the last byte of
    // entry 255 is 6; the other two are dropped and do not wrap round to entry 0.
    SetMoviePaletteEntries(four, 254, 4);
    EXPECT_EQ(g_movie.palette_rgb[3 * 254], 1);
    EXPECT_EQ(g_movie.palette_rgb[3 * 255 + 2], 6);
    EXPECT_EQ(g_movie.palette_rgb[0], 0);
}

// The six bytes are two triples of first entry, rows and columns. The first triple ramps red down
// the rows, the second green, both to 63, and blue runs to 39 along the columns. Entry 29 of a 5 x
// 5 block at 16 is row 2, column 3: red 2 * 63 / 4 = 31 and blue 3 * 39 / 4 = 29, both rounded
// down.
TEST_F(MovieTest, GradientPalettes) {
    struct Entry {
        int e;
        uint8_t r, g, b;
    };
    struct Case {
        uint8_t six[6];
        std::vector<Entry> entries;
    } cases[] = {
        {{16, 5, 5, 0, 0, 0}, {{16, 0, 0, 0}, {29, 31, 0, 29}, {40, 63, 0, 39}, {41, 0, 0, 0}}},
        {{0, 0, 0, 100, 4, 3}, {{100, 0, 0, 0}, {101, 0, 0, 19}, {102, 0, 0, 39}, {111, 0, 63, 39}}},
        // One column (or row): that component stays 0.
        {{10, 3, 1, 50, 1, 4}, {{10, 0, 0, 0}, {11, 31, 0, 0}, {12, 63, 0, 0}, {53, 0, 0, 39}}},
        // Past entry 255 nothing is written.
        {{250, 2, 5, 0, 0, 0}, {{250, 0, 0, 0}, {255, 63, 0, 0}, {0, 0, 0, 0}, {4, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        memset(g_movie.palette_rgb, 0, 768);
        MakeGradientPalette(c.six);
        for (const Entry& e : c.entries) {
            EXPECT_EQ(g_movie.palette_rgb[3 * e.e], e.r) << "entry " << e.e;
            EXPECT_EQ(g_movie.palette_rgb[3 * e.e + 1], e.g) << "entry " << e.e;
            EXPECT_EQ(g_movie.palette_rgb[3 * e.e + 2], e.b) << "entry " << e.e;
        }
    }
}

// ---- direct copies into screen memory ----

std::vector<uint8_t> g_screen;   // the whole banked screen
std::vector<uint8_t> g_window;   // the 64 KiB the screen shows through
// The bank now shown through the window, in units of 4096 bytes; -1 means none, so there is
// nothing to write back.
int g_bank = -1;
int g_bank_calls;

// Writes the window back to its place in the full screen. The screen is 150 banks long and the
// window spans 16, so from bank 135 on the window runs past the end and the second test cuts the
// copy short.
void flush_window() {
    if (g_bank < 0) return;
    size_t at = size_t(g_bank) * 4096;
    for (size_t i = 0; i < g_window.size() && at + i < g_screen.size(); i++) g_screen[at + i] = g_window[i];
}

// The old window has to be saved before the new bank is loaded over it, or what was drawn there
// would be lost. The window number must be the 3 given to SetMovieScreen.
void select_bank(int bank, int window) {
    EXPECT_EQ(window, 3);
    flush_window();
    g_bank = bank;
    g_bank_calls++;
    size_t at = size_t(bank) * 4096;
    for (size_t i = 0; i < g_window.size(); i++) g_window[i] = at + i < g_screen.size() ? g_screen[at + i] : 0;
}

// Draws the same rectangle once into plain memory and once through the banks, then compares whole
// screens, so a stray byte counts as much as a missing one. The generator has a fixed seed and
// gives the same frame in every run.
TEST_F(MovieTest, BankedCopyEqualsTheLinearCopy) {
    std::mt19937 rng(7);
    std::vector<uint8_t> frame(320 * 200);
    for (uint8_t& p : frame) p = uint8_t(rng());
    // No movie runs here, so the buffer geometry that the copy goes by is filled in by hand.
    g_movie.s.row_bytes = 320;
    g_movie.s.buffer_height = 200;
    struct Case {
        MovieRect r;
        int x, y, mode;
    } cases[] = {
        {{0, 0, 320, 200}, 160, 140, 0},
        {{8, 16, 64, 24}, 100, 33, 0},
        {{0, 0, 320, 200}, 0, 0, 1},
        {{160, 8, 160, 100}, 12, 20, 2},   // right half with mode: moved back half a pitch
        {{0, 0, 320, 200}, 164, 40, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> linear(640 * 480 * 2, 0xEE);
        SetMovieScreen(640, 480, 640, 3, linear.data(), 0, 0, nullptr, 0);
        CopyFrameToScreen(frame.data(), 320, 200, c.r, c.x, c.y, c.mode);

        g_screen.assign(640 * 480 * 2, 0xEE);
        g_window.assign(65536, 0);
        g_bank = -1;
        g_bank_calls = 0;
        SetMovieScreen(640, 480, 640, 3, g_window.data(), 65536, 4096, select_bank, 0);
        CopyFrameToScreen(frame.data(), 320, 200, c.r, c.x, c.y, c.mode);
        // The last window has no later bank change to save it, so it is written back here before
        // the comparison.
        flush_window();
        // Two hundred rows 640 bytes apart span about 128000 bytes, more than one 65536-byte
        // window, so the bank must change on the way.
        EXPECT_GT(g_bank_calls, c.r.height > 100 ? 2 : 0);
        EXPECT_TRUE(linear == g_screen) << c.x << "," << c.y << " mode " << c.mode;

        // Row 0 of the rectangle lands where the geometry says.
        int64_t dpitch = c.mode ? 1280 : 640;
        int64_t x = c.x + c.r.x - ((c.mode && c.r.x >= 160) ? 160 : 0);
        int64_t at = (c.y + c.r.y) * dpitch + x + ((c.mode & 1) ? 640 : 0);
        EXPECT_EQ(memcmp(linear.data() + at, frame.data() + c.r.y * 320 + c.r.x, c.r.width), 0);
        EXPECT_EQ(linear[size_t(at + c.r.width)], 0xEE);
    }
}

int g_banks_asked;
// Only counts the request and leaves the window as it is, so a later bank's bytes land on top of
// the earlier ones.
void count_bank(int, int) { g_banks_asked++; }

TEST_F(MovieTest, BankedRowLongerThanTheWindowStaysInIt) {
    // A 64-byte window and a row of 192 bytes: the row's part after the bank
    // change fills the window and no more.
    std::vector<uint8_t> frame(320);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = uint8_t(i);
    std::vector<uint8_t> window(256, 0xEE);
    g_banks_asked = 0;
    SetMovieScreen(640, 480, 640, 3, window.data(), 64, 64, count_bank, 0);
    CopyFrameToScreen(frame.data(), 320, 1, MovieRect{0, 0, 192, 1}, 0, 0, 0);
    // Bank one takes bytes 0 to 63 and bank two takes 64 to 127 over them, which is why the window
    // ends up holding 64 + i. Bytes 128 to 191 are not written, and the 192 guard bytes behind the
    // window keep their 0xEE.
    EXPECT_EQ(g_banks_asked, 2);
    for (int i = 0; i < 64; i++) EXPECT_EQ(window[i], 64 + i) << i;
    EXPECT_EQ(std::count(window.begin() + 64, window.end(), 0xEE), 192);
}

// The stretch reads a 4-byte word at every third source byte, so output byte d comes from source
// byte d / 4 * 3 + d % 4: byte 5 is source byte 3 + 1 = 4. The rectangle's width of 28 counts
// output bytes.
TEST_F(MovieTest, StretchThreeToFour) {
    std::vector<uint8_t> frame(320 * 2);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = uint8_t(i);
    std::vector<uint8_t> screen(640 * 4, 0xEE);
    SetMovieScale(3);
    SetMovieScreen(640, 480, 640, 0, screen.data(), 0, 0, nullptr, 0);
    // Seven words: a group of four from 12 bytes, then three from 9.
    CopyFrameToScreen(frame.data(), 320, 2, MovieRect{0, 0, 28, 2}, 0, 0, 0);
    const uint8_t want[28] = {0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12,
                              12, 13, 14, 15, 15, 16, 17, 18, 18, 19, 20, 21};
    EXPECT_EQ(memcmp(screen.data(), want, 28), 0);
    EXPECT_EQ(screen[28], 0xEE);
    for (int i = 0; i < 28; i++) EXPECT_EQ(screen[640 + i], uint8_t(want[i] + 64)) << i;   // 320 mod 256

    // Shown through the call-back: the whole stretched width.
    SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, 0);
    ASSERT_EQ(prep(movie_of({with({mve_video_buffers(0, 40, 25)}, with(keep_frame(40, 25), {mve_show_frame(0, 0, 0)}))})),
              MOVIE_OK);
    ASSERT_EQ(StepMovie(), MOVIE_OK);
    ASSERT_EQ(host.shows.size(), 1u);
    EXPECT_EQ(host.shows[0].w, 412);
    // (640 - 412) / 2 is 114, brought down to a multiple of 4.
    EXPECT_EQ(host.shows[0].dx, 112);
    EndMovie();
}

TEST_F(MovieTest, StretchOfAFrameOneBlockWideShowsNothing) {
    // Eight bytes stretched leave no shown width: nothing is copied and the
    // show is not called, through screen memory linear or banked or without it.
    SetMovieScale(3);
    std::vector<uint8_t> screen;
    for (int path = 0; path < 3; path++) {
        screen.assign(640 * 480 * 2, 0xEE);
        g_screen.assign(640 * 480 * 2, 0xEE);
        g_window.assign(65536, 0xEE);
        g_bank = -1;
        if (path == 0) SetMovieScreen(640, 480, 640, 0, screen.data(), 0, 0, nullptr, 0);
        if (path == 1) SetMovieScreen(640, 480, 640, 3, g_window.data(), 65536, 4096, select_bank, 0);
        if (path == 2) SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, 0);
        host.shows.clear();
        MveOp one_block = mve_video(MVE_VIDEO_OLD, 0, 0, 0, 1, 1, 0, Bytes{0x00, 0x40});
        // The last argument of the show asks for a copy straight to screen memory; on the path
        // without that memory it is 0.
        ASSERT_EQ(prep(movie_of({{mve_video_buffers(0, 1, 1), one_block, mve_show_frame(1, 0, 0, path == 2 ? 0 : 1)}})),
                  MOVIE_OK);
        ASSERT_EQ(StepMovie(), MOVIE_OK) << "path " << path;
        flush_window();
        EXPECT_EQ(host.shows.size(), 0u) << "path " << path;
        // Both screens are checked on each path, so a write through the wrong one is caught as
        // well.
        EXPECT_EQ(std::count(screen.begin(), screen.end(), 0xEE), ptrdiff_t(screen.size()));
        EXPECT_EQ(std::count(g_screen.begin(), g_screen.end(), 0xEE), ptrdiff_t(g_screen.size()));
        EndMovie();
    }
}

TEST_F(MovieTest, DirectCopyGoesToScreenMemoryOrElseThroughTheShow) {
    std::vector<uint8_t> screen(640 * 480 * 2, 0);
    // Both nibbles name a method that takes one byte of data and fills the block with it: 1000
    // bytes of 9 for 1000 blocks.
    Bytes map(500, 0xEE);
    Bytes fill(1000, 9);
    std::vector<MveOp> ops = {mve_video_buffers(0, 40, 25), mve_op(MVE_DECODING_MAP, 0, map),
                              mve_video(MVE_VIDEO_DATA, 3, 0, 0, 40, 25, 0, fill), mve_show_frame(1, 0, 0, 1)};
    SetMovieScreen(640, 480, 640, 0, screen.data(), 0, 0, nullptr, 0);
    ASSERT_EQ(prep(movie_of({ops})), MOVIE_OK);
    ASSERT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(host.shows.size(), 0u);
    // Mode 1: rows two pitches apart, starting one pitch down, centred; rows
    // past the 640 x 480 screen the host described are not written.
    EXPECT_EQ(screen[140 * 1280 + 640 + 160], 9);
    EXPECT_EQ(screen[140 * 1280 + 640 + 159], 0);
    // The frame has 200 rows but the screen ends after 100 of them: (140 + 100) * 1280 = 307200 =
    // 640 * 480. Column 479 is the last one, 160 + 319.
    EXPECT_EQ(screen[(140 + 99) * 1280 + 640 + 479], 9);
    EXPECT_EQ(screen[(140 + 100) * 1280 + 640 + 160], 0);
    EXPECT_EQ(std::count(screen.begin() + 640 * 480, screen.end(), 0), 640 * 480);
    EndMovie();
    SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, 0);
    ASSERT_EQ(prep(movie_of({ops})), MOVIE_OK);
    ASSERT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(host.shows.size(), 1u);
    EndMovie();

    // New, narrower buffers keep the last frame's rectangle until a frame is
    // decoded into them: a copy takes only what the current rows hold, and
    // writes the 64-byte rows at the centred place and nothing beside them.
    Bytes self_copies;
    for (int i = 0; i < 80; i++) self_copies.insert(self_copies.end(), {0x00, 0x40});
    // The first chunk leaves a rectangle 640 wide; the second makes 64-byte rows and shows them
    // without decoding anything.
    Bytes stale = movie_of({{mve_video_buffers(0, 80, 1), mve_video(MVE_VIDEO_OLD, 0, 0, 0, 80, 1, 0, self_copies),
                             mve_show_frame(1, 0, 0, 1)},
                            {mve_video_buffers(0, 8, 1), mve_show_frame(1, 0, 0, 1)}});
    for (bool banked : {false, true}) {
        std::vector<uint8_t>& shown = banked ? g_screen : screen;
        screen.assign(640 * 480 * 2, 0xEE);
        g_screen.assign(640 * 480 * 2, 0xEE);
        g_window.assign(65536, 0);
        g_bank = -1;
        if (banked)
            SetMovieScreen(640, 480, 640, 3, g_window.data(), 65536, 4096, select_bank, 0);
        else
            SetMovieScreen(640, 480, 640, 0, screen.data(), 0, 0, nullptr, 0);
        ASSERT_EQ(prep(stale, -1, 0), MOVIE_OK);
        ASSERT_EQ(StepMovie(), MOVIE_OK);
        // The screen is refilled between the steps so that only the second step's bytes differ
        // from 0xEE.
        std::fill(shown.begin(), shown.end(), 0xEE);
        g_bank = -1;   // the window's old bytes are not written back
        ASSERT_EQ(StepMovie(), MOVIE_OK);
        flush_window();
        // x (640 - 60) / 2 to a multiple of 4; rows two pitches apart from one pitch down
        for (size_t i = 0; i < shown.size(); i++) {
            // Undoes the placement: a byte's column counts from 640 + 288 = 928 within each
            // 1280-byte stretch. One block row of 8 blocks is 8 rows of 64 bytes, so the first
            // written byte is 928 and the last of that row 991.
            int64_t row = int64_t(i) / 1280, col = int64_t(i) % 1280 - 640 - 288;
            bool inside = row >= 0 && row < 8 && col >= 0 && col < 64;
            ASSERT_EQ(shown[i] != 0xEE, inside) << (banked ? "banked" : "linear") << " at " << i;
        }
        EndMovie();
    }
}

}  // namespace

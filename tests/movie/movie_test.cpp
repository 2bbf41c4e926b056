// The movie file and the player: header, chunk reads, the opcode walk, the
// step, play and end calls, status texts and the frame reader.
#include "tests/movie/movie_fixture.h"

namespace {

// Picture buffers of 40 by 25 blocks. A block is 8 pixels square, so this is 320 by 200, the row
// bytes and height the frame reader test expects back.
const std::vector<MveOp> VIDEO_320x200 = {mve_video_buffers(2, 40, 25, 1, 0)};

// Takes the first list by value, so appending to it leaves the shared VIDEO_320x200 as it was.
std::vector<MveOp> with(std::vector<MveOp> a, const std::vector<MveOp>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A step runs up to a show opcode, so the number of these in a movie sets how many StepMovie calls
// return MOVIE_OK before the end.
MveOp show() { return mve_show_frame(1, 0, 0, 0); }

// Each case spoils one byte of a fresh copy, so a refusal can come from that byte alone. The
// unspoiled movie prepared after the loop shows that the rest of the header was acceptable all
// along.
TEST_F(MovieTest, EveryHeaderFieldIsChecked) {
    struct Case {
        size_t at;
        uint8_t value;
    } cases[] = {{0, 'f'}, {17, 'E'}, {18, 0x1B}, {19, 0x01}, {20, 27}, {21, 1}, {22, 0x01}, {23, 0x02},
                 {24, 0x34}, {25, 0x12}};
    for (const Case& c : cases) {
        Bytes m = movie_of({VIDEO_320x200});
        m[c.at] = c.value;
        EXPECT_EQ(prep(m), MOVIE_ERR_INVALID) << "byte " << c.at;
        // A refused header must leave nothing prepared, so a step afterwards reports the missing
        // PrepMovie and not the header error a second time.
        EXPECT_EQ(StepMovie(), MOVIE_ERR_NOT_PREPARED) << "byte " << c.at;
    }
    EXPECT_EQ(prep(movie_of({VIDEO_320x200})), MOVIE_OK);
    EXPECT_EQ(mve_header().size(), MOVIE_HEADER_BYTES);
}

TEST_F(MovieTest, WithoutDirectDrawNothingIsRead) {
    SetMovieDirectDraw(nullptr);
    EXPECT_EQ(prep(movie_of({})), MOVIE_ERR_DIRECTDRAW);
    // The read count starts at 0 because prep sets up a new MemFile. It stays there only if the
    // DirectDraw check comes before the header read.
    EXPECT_EQ(file.reads, 0);
}

TEST_F(MovieTest, OneZeroPerShowFrameAndOpcodesFrom18AreSteppedOver) {
    Bytes junk = {0x00, 0x01, 0xFF, 0x07, 0x00, 0x00};
    // Built by hand because movie_of puts the end of the movie in a chunk of its own. Here it
    // shares the last chunk with two shows. The chunks hold 2, 1 and 2 shows, which makes the five
    // good steps below.
    std::vector<MveChunk> cs = {
        {0, with(VIDEO_320x200, {mve_op(18, 0, junk), mve_op(200, 7, junk), mve_op(255, 255, junk), show(),
                                 show(), mve_op(MVE_END_OF_CHUNK)})},
        {0, {mve_op(100, 0, junk), show(), mve_op(MVE_END_OF_CHUNK)}},
        {0, {show(), show(), mve_op(MVE_END_OF_MOVIE)}}};
    ASSERT_EQ(prep(mve_file(cs)), MOVIE_OK);
    for (int i = 0; i < 5; i++) EXPECT_EQ(StepMovie(), MOVIE_OK) << i;
    EXPECT_EQ(StepMovie(), MOVIE_DONE);
    EXPECT_EQ(StepMovie(), MOVIE_DONE);   // still prepared at the end
    // The skipped count starts at 9 so that the 0 expected below must have been written by the
    // call.
    uint32_t frames = 0, skipped = 9;
    GetMovieFrameCounts(&frames, &skipped);
    EXPECT_EQ(frames, 5u);
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(host.shows.size(), 5u);
}

// A decoding map is good only for video data met in the same chunk and the same StepMovie call. In
// each case the first step ends at the first show, and the second step reaches the video data with
// a map that is fresh, from the chunk before, or from the call before.
TEST_F(MovieTest, MapsServeOnlyTheirChunkAndCall) {
    // 40 by 25 blocks are 1000, and the map spends half a byte on each, hence 500 bytes. The value
    // 1 in each half needs no data from the video stream, so the video opcode can carry an empty
    // one.
    Bytes map(500, 0x11);
    MveOp video = mve_video(MVE_VIDEO_DATA, 3, 0, 0, 40, 25, 0, Bytes{});
    struct Case {
        const char* what;
        std::vector<std::vector<MveOp>> chunks;
        int second_step;
    } cases[] = {
        {"same chunk and call", {with(VIDEO_320x200, {show(), mve_op(MVE_DECODING_MAP, 0, map), video, show()})},
         MOVIE_OK},
        {"next chunk", {with(VIDEO_320x200, {show(), mve_op(MVE_DECODING_MAP, 0, map)}), {video, show()}},
         MOVIE_ERR_INVALID},
        {"next call", {with(VIDEO_320x200, {mve_op(MVE_DECODING_MAP, 0, map), show(), video, show()})},
         MOVIE_ERR_INVALID},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(prep(movie_of(c.chunks)), MOVIE_OK) << c.what;
        EXPECT_EQ(StepMovie(), MOVIE_OK) << c.what;
        EXPECT_EQ(StepMovie(), c.second_step) << c.what;
        EndMovie();
    }
}

// Stream n takes the frames whose 16-bit mask has bit n set. Only the low five bits of the number
// count: 37 acts as 5 and gives length 105, while 16 to 31 name bits the mask doesn't have and
// queue nothing.
TEST_F(MovieTest, StreamNumbersSelectAudioFramesByTheirMask) {
    std::vector<MveOp> ops = {mve_audio_buffers(1, MVE_AUDIO_16BIT, 22050, 8000)};
    // Frame number bit carries only its own mask bit and the length 100 + bit, so the length
    // queued tells which frame was chosen.
    for (int bit = 0; bit < 16; bit++) ops.push_back(mve_audio_silence(uint16_t(1u << bit), uint16_t(100 + bit)));
    ops.push_back(show());
    Bytes m = movie_of({ops});
    struct Case {
        int stream;
        uint32_t length;   // of the frame queued last; 0 when none
    } cases[] = {{0, 100}, {5, 105}, {15, 115}, {16, 0}, {31, 0}, {32, 100}, {37, 105}};
    for (const Case& c : cases) {
        ASSERT_EQ(prep(m, -1, -1, c.stream), MOVIE_OK);
        // Cleared so that the 115 left by stream 15 can't be taken for a result of stream 16,
        // which must queue nothing.
        g_movie.last_length = 0;
        EXPECT_EQ(StepMovie(), MOVIE_OK);
        EXPECT_EQ(g_movie.last_length, c.length) << "stream " << c.stream;
        // The ring has to start from 0 with each movie, or the second case would find 2 here.
        EXPECT_EQ(g_movie.ring_write, c.length ? 1 : 0) << "stream " << c.stream;
        EndMovie();
    }
}

int break_calls;
int break_answers[8];
// Plays back a script: each call returns the next entry. A test sets break_calls to 0 and fills
// the answers before it starts a movie, and the script holds eight.
int answer_break() { return break_answers[break_calls++]; }

TEST_F(MovieTest, PlayAndRunEndNormallyWithZeroAndStopOnABreak) {
    Bytes m = movie_of({with(VIDEO_320x200, {show(), show(), show()})});
    SetMovieBreakFunc(answer_break);
    break_calls = 0;
    memset(break_answers, 0, sizeof break_answers);
    file = MemFile{m};
    // With nothing but zeros as answers the movie runs to its end, which PlayMovie reports as
    // MOVIE_OK and not as MOVIE_DONE. It also ends the movie, so nothing stays prepared.
    EXPECT_EQ(PlayMovie(&file, -1, -1, 0), MOVIE_OK);
    EXPECT_EQ(host.shows.size(), 3u);
    EXPECT_FALSE(g_movie.prepared);

    // -1 holds and asks again; another value ends the play with it.
    break_calls = 0;
    int answers[] = {0, -1, -1, 7};
    memcpy(break_answers, answers, sizeof answers);
    file = MemFile{m};
    EXPECT_EQ(RunMovie(&file, -1, -1, 0), 7);
    // The answers 0, -1, -1, 7 are used up one by one: go on, hold, hold again, stop. The 7
    // arrives while the movie is held, so it is still paused when RunMovie returns.
    EXPECT_EQ(break_calls, 4);
    EXPECT_TRUE(g_movie.paused);
    EXPECT_TRUE(g_movie.prepared);   // RunMovie leaves the movie prepared
    // Stepping by hand after the break carries on with the next frame and lifts the pause.
    EXPECT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_FALSE(g_movie.paused);
}

// Statuses outside the table take the text at its nearer end: 5 reads like 2, and -20 like -13. 0
// and -1 share the text for a normal end.
TEST_F(MovieTest, StatusTextsClampToTheTable) {
    struct Case {
        int status;
        const char* text;
    } cases[] = {{5, "Movie aborted with special code"},
                 {2, "Movie aborted with special code"},
                 {1, "Movie aborted"},
                 {0, "Movie completed normally"},
                 {-1, "Movie completed normally"},
                 {-2, "File I/O error or Unable to allocate I/O buffers"},
                 {-3, "Unable to create timer"},
                 {-4, "Unable to allocate sound buffers"},
                 {-5, "Unable to allocate video buffers"},
                 {-6, "Insufficient screen resolution for movie"},
                 {-7, "Unable to setup graphics mode used by movie"},
                 {-8, "Invalid movie file"},
                 {-9, "Incorrect screen color mode"},
                 {-10, "StepMovie() without PrepMovie()"},
                 {-11, "Unable to initialize DirectDraw"},
                 {-12, "DirectDraw Surface Lost"},
                 {-13, "Unknown movie error code"},
                 {-20, "Unknown movie error code"}};
    for (const Case& c : cases) EXPECT_STREQ(GetMovieStatusText(c.status), c.text) << c.status;
}

TEST_F(MovieTest, FailedReadsAndAllocationsEndWithAnIoError) {
    Bytes big(3000, 0x55);
    Bytes m = movie_of({with(VIDEO_320x200, {show()}), {mve_op(40, 0, big), show()}});
    // The reads: header, first chunk, second chunk, the last chunk.
    file = MemFile{m};
    // Reads count from 0, so 1 is the first chunk. PrepMovie fetches it along with the header, and
    // so the failure shows there and not in the first step.
    file.fail_at_read = 1;
    EXPECT_EQ(PrepMovie(&file, -1, -1, 0), MOVIE_ERR_IO);
    EXPECT_EQ(StepMovie(), MOVIE_ERR_NOT_PREPARED);

    file = MemFile{m};
    // Read 2 is the second chunk, fetched only when the second step runs past the first. The
    // failure also takes the movie out of the prepared state.
    file.fail_at_read = 2;
    ASSERT_EQ(PrepMovie(&file, -1, -1, 0), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_ERR_IO);
    EXPECT_FALSE(g_movie.prepared);

    // Only the first allocation goes through: the big chunk cannot be read.
    EndMovie();
    host.allow_allocs = 1;
    EXPECT_EQ(prep(m), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_ERR_IO);

    // No allocator: a buffer of the host's serves while the chunks fit.
    EndMovie();
    host.allow_allocs = -1;
    SetMovieMemoryFuncs(nullptr, nullptr);
    // 600 bytes hold the header and the small chunks, but not the chunk with 3000 bytes of filler,
    // and without an allocator the player can't grow the buffer.
    std::vector<uint8_t> mine(600);
    SetMovieBuffer(mine.data(), uint32_t(mine.size()));
    EXPECT_EQ(prep(m), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_ERR_IO);
    // The movie has to end while mine still exists, since the fixture's own EndMovie runs only
    // after this vector is gone.
    EndMovie();
    EXPECT_EQ(g_movie.s.io.size, 0u);
}

TEST_F(MovieTest, OwnedBufferGrowsWithSlackAndIsFreedAtTheEnd) {
    Bytes big(3000, 0x55);
    ASSERT_EQ(prep(movie_of({with(VIDEO_320x200, {show()}), {mve_op(40, 0, big), show()}})), MOVIE_OK);
    EXPECT_TRUE(g_movie.s.io.owned);
    EXPECT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_OK);
    // The chunk body is 3018 bytes: 4 + 3000 for the filler opcode, 4 + 6 for the show and 4 for
    // the end of the chunk. The whole size is therefore 3122.
    EXPECT_EQ(g_movie.s.io.size, 3018u + 4 + 100);   // the big chunk, the next header, the slack
    EndMovie();
    // Equal counts mean that the first buffer was released when the larger one replaced it, and
    // the larger one by EndMovie.
    EXPECT_EQ(host.allocs, host.frees);
    EXPECT_EQ(host.allocs, 2);   // the header, then the big chunk
}

// A chunk is read together with the 4-byte header that follows it. Without the trailer the last
// body is all there, but the read asks for 4 bytes more than the file has and fails as a whole.
TEST_F(MovieTest, TheLastChunkNeedsTheHeaderAfterIt) {
    EXPECT_EQ(prep(movie_of({with(VIDEO_320x200, {show()})}, false)), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_ERR_IO);

    EXPECT_EQ(prep(movie_of({with(VIDEO_320x200, {show()})}, true)), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_DONE);
}

// A chunk whose body is given byte by byte.
Bytes raw_chunk_movie(const Bytes& body) {
    Bytes m = mve_header();
    put_u16(m, uint16_t(body.size()));
    put_u16(m, 0);
    put_bytes(m, body);
    // An empty header after the chunk. Without it the chunk read would fail with an I/O error
    // before the opcode walk saw the body.
    put_zeros(m, 4);
    return m;
}

// An opcode starts with a 2-byte length, a type and a version. The bodies hold half of such a
// header, a length of 16 with 3 bytes behind it, and a whole empty opcode with no end of chunk
// after it. PrepMovie accepts them all, because the walk begins with the first step.
TEST_F(MovieTest, OpcodesMustLieInsideTheirChunk) {
    struct Case {
        const char* what;
        Bytes body;
    } cases[] = {
        {"header cut short", {0x00, 0x00}},
        {"data past the body", {0x10, 0x00, 40, 0, 1, 2, 3}},
        {"walk runs off the end", {0x00, 0x00, 40, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(prep(raw_chunk_movie(c.body)), MOVIE_OK) << c.what;
        EXPECT_EQ(StepMovie(), MOVIE_ERR_INVALID) << c.what;
        EXPECT_FALSE(g_movie.prepared) << c.what;
    }
}

TEST_F(MovieTest, HandlerFieldsMustLieInsideTheirData) {
    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    MveOp short_palette = mve_set_palette(0, 2, rgb);
    // Two colours need 4 bytes of first index and count plus 6 of colour. This leaves 9 of the 10.
    short_palette.data.pop_back();
    Bytes packed = {0xFF, 1, 2, 3, 4, 5, 6};
    MveOp cut_timer = mve_create_timer(1000, 1);
    cut_timer.data.pop_back();
    MveOp cut_buffers = mve_audio_buffers(1, 0, 22050, 1000);
    cut_buffers.data.resize(8);
    MveOp cut_video = mve_video_buffers(2, 40, 25, 1, 0);
    cut_video.data.resize(6);
    MveOp cut_show = mve_show_frame(1, 0, 0, 0);
    cut_show.data.resize(4);
    // One byte short for 101 uncompressed bytes. In a compressed mono frame the first 16-bit
    // sample takes 2 bytes and each later one takes 1, so 100 bytes unpack to 2 + 98 * 2 = 198. A
    // length of 200 would need 101.
    Bytes few(100, 0);
    struct Case {
        const char* what;
        std::vector<MveOp> ops;
        int status = MOVIE_ERR_INVALID;
        bool video_mode_on = false;
    } cases[] = {
        {"timer", {cut_timer}},
        {"audio buffers", {cut_buffers}},
        {"video buffers", {cut_video}},
        {"show frame", {cut_show}},
        {"set palette", {short_palette}},
        {"packed palette", {mve_op(MVE_PACKED_PALETTE, 0, packed)}},
        {"video header", {mve_op(MVE_VIDEO_DATA, 3, Bytes(13, 0))}},
        {"video mode", {mve_op(MVE_VIDEO_MODE, 0, Bytes(5, 0))}, MOVIE_ERR_INVALID, true},
        // Switched off, the opcode is not read at all.
        {"video mode while off", {mve_op(MVE_VIDEO_MODE, 0, Bytes())}, MOVIE_OK},
        {"gradient", {mve_op(MVE_GRADIENT_PALETTE, 0, Bytes(5, 0))}},
        {"audio frame", {mve_op(MVE_AUDIO_FRAME, 0, Bytes{0, 0, 1, 0})}},
        // A frame of another stream needs only its mask.
        {"audio frame of another stream", {mve_op(MVE_AUDIO_FRAME, 0, Bytes{0, 0, 2, 0})}, MOVIE_OK},
        {"audio frame without its mask", {mve_op(MVE_AUDIO_FRAME, 0, Bytes{0, 0, 2})}},
        {"uncompressed samples", {mve_audio_buffers(1, 2, 22050, 8000), mve_audio_frame(1, 101, few)}},
        {"compressed samples",
         {mve_audio_buffers(1, MVE_AUDIO_16BIT | MVE_AUDIO_COMPRESSED, 22050, 8000), mve_audio_frame(1, 200, few)}},
    };
    for (const Case& c : cases) {
        SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, 0);   // the video mode off
        // Must follow SetMovieScreen, which switches the mode off again.
        if (c.video_mode_on) EnableMovieVideoMode();
        ASSERT_EQ(prep(movie_of({with(c.ops, {show()})})), MOVIE_OK) << c.what;
        EXPECT_EQ(StepMovie(), c.status) << c.what;
    }
    // Exactly the bytes a compressed frame reads are enough.
    ASSERT_EQ(prep(movie_of({{mve_audio_buffers(1, MVE_AUDIO_16BIT | MVE_AUDIO_COMPRESSED, 22050, 8000),
                              mve_audio_frame(1, 198, few), show()}})),
              MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_OK);
}

// ---- frame reader ----

std::vector<std::pair<int, uint32_t>> seen_opcodes;
// Returning 0 lets the reader go on. Any opcode of type 99 makes ReadMovieFrame stop and return
// 42.
int record_opcode(int type, int, const uint8_t*, uint32_t length) {
    seen_opcodes.push_back({type, length});
    return type == 99 ? 42 : 0;
}

MveOp blank_frame() {
    // One stream byte for each of the 40 by 25 blocks, to go with a map filled with 0xEE.
    Bytes stream(1000, 0);
    return mve_video(MVE_VIDEO_DATA, 3, 0, 0, 40, 25, 1, stream);
}

TEST_F(MovieTest, FrameReaderHandsOutFramesAndLeavesThePlayerAlone) {
    const uint8_t rgb[3] = {1, 2, 3};
    Bytes map(500, 0xEE);
    Bytes m = movie_of({with(VIDEO_320x200, {mve_set_palette(7, 1, rgb), mve_op(MVE_DECODING_MAP, 0, map),
                                             blank_frame(), show()}),
                        {mve_op(MVE_DECODING_MAP, 0, map), blank_frame(), show(), mve_op(99, 0, Bytes(3, 0))}});
    // The player plays a movie of its own meanwhile.
    ASSERT_EQ(prep(movie_of({with({mve_video_buffers(2, 20, 10, 1, 0)}, {show(), show()})})), MOVIE_OK);
    ASSERT_EQ(StepMovie(), MOVIE_OK);
    // A copy of the stream state, pointers included. The checks below compare the pointers and
    // positions, not the pixels behind them.
    MovieStream before = g_movie.s;

    seen_opcodes.clear();
    // A file of its own, because the player still reads its movie through the fixture's file. It
    // must outlive the reader.
    MemFile rf{m};
    FrameReader* fr = OpenMovieFrames(MovieHost::read, &rf, record_opcode);
    ASSERT_NE(fr, nullptr);
    DdSurface* surface = nullptr;
    uint32_t row_bytes = 0, height = 0;
    EXPECT_EQ(ReadMovieFrame(fr, &surface, &row_bytes, &height), MOVIE_OK);
    EXPECT_NE(surface, nullptr);
    EXPECT_NE(surface, before.cur_surface);
    EXPECT_EQ(row_bytes, 320u);
    EXPECT_EQ(height, 200u);
    // The callback gets the palette opcode but not the buffers, map, video data or show, which the
    // reader handles itself. Length 7 is 4 bytes of index and count plus one colour of 3.
    ASSERT_EQ(seen_opcodes.size(), 1u);
    EXPECT_EQ(seen_opcodes[0], (std::pair<int, uint32_t>{MVE_SET_PALETTE, 7}));
    EXPECT_EQ(ReadMovieFrame(fr, &surface, &row_bytes, &height), MOVIE_OK);
    // Opcode 99 stands after the second show, so only the third read comes to it and passes on the
    // callback's 42.
    EXPECT_EQ(ReadMovieFrame(fr, &surface, &row_bytes, &height), 42);
    EXPECT_EQ(g_movie.s.cur_surface, before.cur_surface);
    EXPECT_EQ(g_movie.s.prev_surface, before.prev_surface);
    EXPECT_EQ(g_movie.s.io.ptr, before.io.ptr);
    EXPECT_EQ(g_movie.s.pos, before.pos);
    EXPECT_EQ(g_movie.s.chunk_bytes, before.chunk_bytes);
    EXPECT_EQ(g_movie.s.row_bytes, 160u);
    // The row table lies outside the stream state. It must still hold the player's row of 160
    // bytes and not the reader's 320.
    EXPECT_EQ(g_movie.row_table[1], 160);
    CloseMovieFrames(fr);

    EXPECT_EQ(StepMovie(), MOVIE_OK);
    EXPECT_EQ(StepMovie(), MOVIE_DONE);
}

TEST_F(MovieTest, FrameReaderRefusals) {
    Bytes map(500, 0xEE);
    struct Case {
        const char* what;
        std::vector<MveOp> ops;
        int status;
    } cases[] = {
        {"16-bit buffers", {mve_video_buffers(2, 40, 25, 1, 1)}, MOVIE_ERR_VIDEO},
        {"line step 2", {mve_video_buffers(1, 40, 25, 2)}, MOVIE_ERR_VIDEO},
        {"direct copy", with(VIDEO_320x200, {mve_show_frame(1, 0, 0, 1)}), MOVIE_ERR_INVALID},
        {"old video data", with(VIDEO_320x200, {mve_op(MVE_DECODING_MAP, 0, map),
                                                mve_video(MVE_VIDEO_DATA, 2, 0, 0, 40, 25, 0, Bytes(100, 0))}),
         MOVIE_ERR_INVALID},
        {"end", {}, MOVIE_DONE},
    };
    for (const Case& c : cases) {
        MemFile rf{movie_of({with(c.ops, {show()})})};
        FrameReader* fr = OpenMovieFrames(MovieHost::read, &rf, nullptr);
        ASSERT_NE(fr, nullptr) << c.what;
        DdSurface* s;
        uint32_t rb, h;
        int r = ReadMovieFrame(fr, &s, &rb, &h);
        // The movie for this case has a single show, so the first read gets past that and the
        // second meets the end.
        if (c.status == MOVIE_DONE) r = ReadMovieFrame(fr, &s, &rb, &h);
        EXPECT_EQ(r, c.status) << c.what;
        CloseMovieFrames(fr);
    }
    Bytes bad = movie_of({});
    bad[3] ^= 1;
    MemFile rf{bad};
    EXPECT_EQ(OpenMovieFrames(MovieHost::read, &rf, nullptr), nullptr);
    // No player movie is prepared in this test, so the counts cover the readers alone, including
    // the one refused for its header. Neither memory nor surfaces may remain.
    EXPECT_EQ(host.frees, host.allocs);
    EXPECT_EQ(testing_dd_state().surfaces, 0);
}

}  // namespace

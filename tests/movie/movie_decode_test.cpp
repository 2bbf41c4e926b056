// Frame decoding: blocks worked by hand from the format's text, round trips
// through the project's own coders, and refusals of frames that break the
// format's limits.
#include <random>

#include "tests/movie/movie_fixture.h"
#include "tools/zefdata/endmovie.h"
#include "tools/zefdata/mvecode.h"

namespace {

struct DecodeTest : MovieTest {
    void make(int wb, int hb, int tc = 0, int flags = 0, int step = 1) {
        SetMovieDisplayFlags(flags);
        ASSERT_EQ(CreateMovieBuffers(uint32_t(wb), uint32_t(hb), uint32_t(step), tc), 1);
        ASSERT_EQ(LockMovieBuffers(), 1);
    }
    void TearDown() override {
        UnlockMovieBuffers();
        MovieTest::TearDown();
    }
    uint8_t* cur() { return g_movie.s.cur_pixels; }
    uint8_t* prev() { return g_movie.s.prev_pixels; }
    size_t bytes() const { return size_t(g_movie.s.row_bytes) * g_movie.s.buffer_height; }
    uint32_t rb() const { return g_movie.s.row_bytes; }
};

TEST_F(DecodeTest, SampleFramesRoundTrip) {
    make(40, 25);
    std::vector<uint8_t> frames[2] = {std::vector<uint8_t>(64000, 0), std::vector<uint8_t>(64000, 0)};
    std::vector<uint8_t> next(64000);
    for (int n = 0; n < SAMPLE_MOVIE_FRAMES; n++) {
        UnlockMovieBuffers();
        SwapMovieBuffers();
        ASSERT_EQ(LockMovieBuffers(), 1);
        sample_movie_frame(n, next.data());
        const uint8_t* c = n >= 2 ? frames[n % 2].data() : nullptr;
        const uint8_t* p = n >= 1 ? frames[(n + 1) % 2].data() : nullptr;
        Bytes map, data;
        mve_code_frame8(next.data(), c, p, 40, 25, false, &map, &data);
        ASSERT_EQ(DecodeMovieFrame8(map.data(), uint32_t(map.size()), data.data(), uint32_t(data.size()), 0, 0, 40, 25),
                  MOVIE_OK)
            << n;
        for (size_t i = 0; i < 64000; i++) ASSERT_EQ(cur()[i], next[i]) << "frame " << n << " at " << i;
        frames[n % 2] = next;
    }
}

}  // namespace

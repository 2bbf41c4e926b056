// The sample end movie played through the host interface on the real
// stand-ins, headless, on the virtual clock.
#include <cmath>

#include "tests/movie/movie_fixture.h"
#include "tools/zefdata/endmovie.h"

namespace {

std::vector<int16_t> g_heard;

void listen() {
    int16_t buf[2 * 4096];
    size_t n;
    while ((n = testing_sound_read(buf, 4096)) > 0) g_heard.insert(g_heard.end(), buf, buf + 2 * n);
}

TEST_F(MovieTest, SampleEndMoviePlaysItsFramesPaletteAndTone) {
    Bytes movie = make_sample_movie();
    g_heard.clear();
    listen();
    g_heard.clear();
    host.on_show = listen;
    ASSERT_EQ(prep(movie), MOVIE_OK);
    int frames = 0, status;
    while ((status = StepMovie()) == MOVIE_OK) frames++;
    EXPECT_EQ(status, MOVIE_DONE);
    EXPECT_EQ(frames, SAMPLE_MOVIE_FRAMES);

    ASSERT_EQ(host.shows.size(), size_t(SAMPLE_MOVIE_FRAMES));
    for (size_t i = 0; i < host.shows.size(); i++) {
        const ShowCall& s = host.shows[i];
        EXPECT_EQ(s.dx, 160) << i;
        EXPECT_EQ(s.dy, 140) << i;
        EXPECT_EQ(s.w, SAMPLE_MOVIE_W) << i;
        EXPECT_EQ(s.h, SAMPLE_MOVIE_H) << i;
        EXPECT_EQ(s.row_bytes, uint32_t(SAMPLE_MOVIE_W));
        // A period (67 ms) apart; the first frame waits for the clock's start.
        if (i >= 2) {
            EXPECT_EQ(s.time - host.shows[i - 1].time, 67u) << i;
        }
    }

    // Each change reaches the host black first, then in its colours.
    std::vector<const PaletteCall*> applied;
    for (const PaletteCall& p : host.palettes)
        if (!p.black && p.count) applied.push_back(&p);
    ASSERT_EQ(applied.size(), std::size(SAMPLE_MOVIE_PALETTE_CHANGES));
    for (size_t k = 0; k < applied.size(); k++) {
        const SampleMoviePaletteChange& c = SAMPLE_MOVIE_PALETTE_CHANGES[k];
        EXPECT_EQ(applied[k]->first, c.first);
        EXPECT_EQ(applied[k]->count, c.count);
        uint8_t want[768];
        sample_movie_palette(c.frame, want);
        EXPECT_EQ(memcmp(applied[k]->rgb.data() + 3 * c.first, want + 3 * c.first, 3 * size_t(c.count)), 0) << k;
    }

    // The tone: 440 Hz at a peak of 8000, in both channels, from 0.5 s to 3.5 s.
    listen();
    size_t from = DS_MIX_RATE / 2, to = DS_MIX_RATE * 7 / 2;
    ASSERT_GT(g_heard.size() / 2, to);
    double sum = 0;
    int crossings = 0;
    for (size_t i = from; i < to; i++) {
        int16_t l = g_heard[2 * i], r = g_heard[2 * i + 1];
        EXPECT_EQ(l, r);
        sum += double(l) * l;
        if ((g_heard[2 * i - 2] < 0) != (l < 0)) crossings++;
    }
    double rms = sqrt(sum / double(to - from));
    EXPECT_NEAR(rms, SAMPLE_MOVIE_TONE_PEAK / sqrt(2.0), 150.0);
    double hz = crossings / 2.0 / 3.0;
    EXPECT_NEAR(hz, SAMPLE_MOVIE_TONE_HZ, 3.0);

    EndMovie();
    EXPECT_EQ(testing_dd_state().surfaces, 0);
    EXPECT_EQ(testing_sound_buffer_count(), 0);
}

TEST_F(MovieTest, SampleEndMovieIsWrittenUnderItsGameName) {
    std::string dir = testing_temp_dir("endmovie");
    ASSERT_TRUE(write_sample_movie(dir));
    Bytes got;
    ASSERT_TRUE(read_file(dir + "/MISC/FLIC/ZEFBZK.MVE", &got));
    EXPECT_TRUE(got == make_sample_movie());
}

}  // namespace

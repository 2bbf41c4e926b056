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

namespace {

TEST(SampleEndMovie, HoldsEveryEightBitMethod) {
    Bytes m = make_sample_movie();
    int used[16] = {};
    size_t at = 26;
    while (at + 4 <= m.size()) {
        size_t len = m[at] | (m[at + 1] << 8);
        size_t body = at + 4, end = body + len;
        if (len == 0) break;
        for (size_t p = body; p + 4 <= end;) {
            size_t n = m[p] | (m[p + 1] << 8);
            if (m[p + 2] == 15)
                for (size_t i = p + 4; i < p + 4 + n; i++) {
                    used[m[i] & 15]++;
                    if ((m[i] & 15) != 6) used[m[i] >> 4]++;
                }
            p += 4 + n;
        }
        at = end;
    }
    for (int k = 0; k < 16; k++) EXPECT_GT(used[k], 0) << "method " << k;
}

}  // namespace

namespace {

// Frame 45 of the sample end movie as the show call-back receives it, in the
// movie palette's colours (components 0..63 widened as x << 2 | x >> 4),
// compared with tests/movie/data/end_movie_frame.ppm. After a change that
// alters the picture on purpose, look at the new frame and remake it with:
//   ZEF_REMAKE_REFERENCE=1 build/tests/test_movie --gtest_filter='*ReferenceImage*'
const std::string REFERENCE = std::string(ZEF_TEST_SOURCE_DIR) + "/tests/movie/data/end_movie_frame.ppm";
constexpr int REFERENCE_FRAME = 45;

int g_frame;
MovieHost* g_host;
std::vector<uint8_t> g_rgb;

void take_frame() {
    if (g_frame++ != REFERENCE_FRAME) return;
    const ShowCall& s = g_host->shows.back();
    const uint8_t* pal = g_host->palettes.back().rgb.data();
    g_rgb.clear();
    for (int y = s.sy; y < s.sy + s.h; y++)
        for (int x = s.sx; x < s.sx + s.w; x++) {
            const uint8_t* c = pal + 3 * s.pixels[size_t(y) * s.row_bytes + size_t(x)];
            for (int j = 0; j < 3; j++) g_rgb.push_back(uint8_t((c[j] << 2) | (c[j] >> 4)));
        }
}

TEST_F(MovieTest, SampleEndMovieFrameMatchesItsReferenceImage) {
    host.keep_pixels = true;
    host.on_show = take_frame;
    g_host = &host;
    g_frame = 0;
    ASSERT_EQ(prep(make_sample_movie()), MOVIE_OK);
    while (StepMovie() == MOVIE_OK) {
    }
    ASSERT_EQ(g_rgb.size(), size_t(SAMPLE_MOVIE_W) * SAMPLE_MOVIE_H * 3);
    if (getenv("ZEF_REMAKE_REFERENCE")) {
        FILE* f = fopen(REFERENCE.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fprintf(f, "P6\n%d %d\n255\n", SAMPLE_MOVIE_W, SAMPLE_MOVIE_H);
        fwrite(g_rgb.data(), 1, g_rgb.size(), f);
        fclose(f);
    }
    FILE* f = fopen(REFERENCE.c_str(), "rb");
    ASSERT_NE(f, nullptr) << REFERENCE;
    int w = 0, h = 0, max = 0;
    ASSERT_EQ(fscanf(f, "P6 %d %d %d", &w, &h, &max), 3);
    fgetc(f);
    std::vector<uint8_t> want(size_t(w) * size_t(h) * 3);
    size_t got = fread(want.data(), 1, want.size(), f);
    fclose(f);
    ASSERT_EQ(got, want.size());
    EXPECT_TRUE(want == g_rgb);
    // The frame is the movie's own picture in the palette it was shown with.
    std::vector<uint8_t> px(size_t(SAMPLE_MOVIE_W) * SAMPLE_MOVIE_H);
    uint8_t pal[768];
    sample_movie_frame(REFERENCE_FRAME, px.data());
    sample_movie_palette(REFERENCE_FRAME, pal);
    for (size_t i = 0; i < px.size(); i++)
        for (int j = 0; j < 3; j++)
            ASSERT_EQ(g_rgb[3 * i + j], uint8_t((pal[3 * px[i] + j] << 2) | (pal[3 * px[i] + j] >> 4))) << i;
}

}  // namespace

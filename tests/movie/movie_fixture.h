// A host of the movie player for tests: the movie read from memory, the
// allocator counted, every show and palette call recorded, and the display
// and sound stand-ins with the virtual clock.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "movie/movie.h"
#include "movie/movie_internal.h"
#include "platform/ddraw.h"
#include "platform/dsound.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tools/zefdata/mve.h"

struct MemFile {
    Bytes bytes;
    size_t pos = 0;
    int reads = 0;
    int fail_at_read = -1;   // this read (counted from 0) fails
};

struct ShowCall {
    DdSurface* surface;
    uint32_t row_bytes, height;
    int sx, sy, w, h, dx, dy;
    uint32_t time;
    std::vector<uint8_t> pixels;   // the surface's rows as shown
};

struct PaletteCall {
    bool black;   // the black palette was handed over
    int first, count;
    std::vector<uint8_t> rgb;   // the whole 768 bytes as handed over
};

struct MovieHost {
    static MovieHost* current;
    std::vector<ShowCall> shows;
    std::vector<PaletteCall> palettes;
    std::vector<char> order;   // 'p' palette, 'b' black palette, 's' show
    int allocs = 0, frees = 0;
    bool refuse_alloc = false;
    bool keep_pixels = false;
    int allow_allocs = -1;   // allocations that go through before the rest are refused
    void (*on_show)() = nullptr;

    static void* alloc(uint32_t n) {
        if (current->refuse_alloc || current->allow_allocs == 0) return nullptr;
        if (current->allow_allocs > 0) current->allow_allocs--;
        current->allocs++;
        return malloc(n);
    }
    static void release(void* p) {
        current->frees++;
        free(p);
    }
    static int read(void* file, void* buffer, uint32_t count) {
        MemFile* f = static_cast<MemFile*>(file);
        int n = f->reads++;
        if (n == f->fail_at_read || f->bytes.size() - f->pos < count) return 0;
        memcpy(buffer, f->bytes.data() + f->pos, count);
        f->pos += count;
        return 1;
    }
    static int show(DdSurface* s, uint32_t rb, uint32_t h, int sx, int sy, int w, int hh, int dx, int dy) {
        ShowCall c{s, rb, h, sx, sy, w, hh, dx, dy, timeGetTime(), {}};
        if (current->keep_pixels) {
            DdSurfaceDesc d{};
            if (dd_surface_lock(s, &d, 0) == DD_OK) {
                const uint8_t* p = static_cast<const uint8_t*>(d.pixels);
                c.pixels.assign(p, p + size_t(rb) * h);
                dd_surface_unlock(s, nullptr);
            }
        }
        current->shows.push_back(c);
        current->order.push_back('s');
        if (current->on_show) current->on_show();
        return 0;
    }
    static void palette(const uint8_t* rgb, int first, int count) {
        bool black = rgb == MOVIE_BLACK_PALETTE;
        current->palettes.push_back(PaletteCall{black, first, count, std::vector<uint8_t>(rgb, rgb + 768)});
        current->order.push_back(black ? 'b' : 'p');
    }
};

struct MovieTest : ::testing::Test {
    MovieHost host;
    DdObject* dd = nullptr;
    DirectSound* ds = nullptr;
    MemFile file;

    void SetUp() override {
        MovieHost::current = &host;
        testing_set_clock(1000000);
        testing_dd_reset();
        testing_sound_fail_none();
        ASSERT_EQ(dd_create(&dd), DD_OK);
        ASSERT_EQ(DirectSoundCreate(&ds), DS_OK);
        reset_movie();
        SetMovieMemoryFuncs(MovieHost::alloc, MovieHost::release);
        SetMovieShowFunc(MovieHost::show);
        SetMovieReadFunc(MovieHost::read);
        SetMoviePaletteFunc(MovieHost::palette);
        SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, 0);
        SetMovieSound(ds);
        SetMovieDirectDraw(dd);
    }
    void TearDown() override {
        EndMovie();
        ReleaseMovieAudio();
        EXPECT_EQ(testing_sound_buffer_count(), 0);
        reset_movie();
        DirectSound_Release(ds);
        testing_dd_reset();
        testing_sound_fail_none();
    }
    static void reset_movie() {
        EndMovie();
        ReleaseMovieAudio();
        SetMovieDisplayFlags(0);
        SetMovieScale(4);
        SetMovieBreakFunc(nullptr);
        g_movie.s = MovieStream{};
        g_movie.clock_running = false;
        g_movie.late_flag = g_movie.frame_skipped = false;
        g_movie.ring_read = g_movie.ring_write = 0;
        g_movie.write_pos = g_movie.last_length = 0;
        g_movie.update_rect = MovieRect{};
        memset(g_movie.palette_rgb, 0, sizeof g_movie.palette_rgb);
        g_movie.video_mode = 0;
    }
    int prep(const Bytes& movie, int x = -1, int y = -1, int stream = 0) {
        file = MemFile{};
        file.bytes = movie;
        return PrepMovie(&file, x, y, stream);
    }
};

inline MovieHost* MovieHost::current = nullptr;

// A movie of one chunk per entry, each ended by an end-of-chunk opcode, and a
// last chunk with the end of the movie.
inline Bytes movie_of(const std::vector<std::vector<MveOp>>& chunks, bool trailer = true) {
    std::vector<MveChunk> cs;
    for (const auto& ops : chunks) {
        MveChunk c{0, ops};
        c.ops.push_back(mve_op(MVE_END_OF_CHUNK));
        cs.push_back(c);
    }
    cs.push_back(MveChunk{0, {mve_op(MVE_END_OF_MOVIE)}});
    return mve_file(cs, trailer);
}

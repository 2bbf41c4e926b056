// Decoding speed of the movie player: the sample end movie played from memory
// through the host interface, every frame's video and DPCM audio, with the
// virtual clock so no wait paces it, on one core. Prints the best of a few
// runs; the last line is realtime_ratio=<the movie's playing time over the
// time its decoding took>.
//
// ZEF_BENCH_SHORT=1 (or --short) makes fewer runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "movie/movie.h"
#include "platform/ddraw.h"
#include "platform/dsound.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tools/zefdata/endmovie.h"

namespace {

struct Memory {
    const Bytes* bytes;
    size_t pos;
};

int read_memory(void* file, void* buffer, uint32_t count) {
    Memory* m = static_cast<Memory*>(file);
    if (m->bytes->size() - m->pos < count) return 0;
    memcpy(buffer, m->bytes->data() + m->pos, count);
    m->pos += count;
    return 1;
}

int frames_shown;
int show(DdSurface*, uint32_t, uint32_t, int, int, int, int, int, int) {
    frames_shown++;
    return 0;
}
void palette(const uint8_t*, int, int) {}
void* alloc(uint32_t n) { return malloc(n); }

}  // namespace

int main(int argc, char** argv) {
    setenv("ZEF_HEADLESS", "1", 1);
    setenv("ZEF_CLOCK", "virtual", 1);
    bool short_run = (getenv("ZEF_BENCH_SHORT") && strcmp(getenv("ZEF_BENCH_SHORT"), "0") != 0) ||
                     (argc > 1 && strcmp(argv[1], "--short") == 0);
    testing_set_clock(1000);
    DdObject* dd = nullptr;
    DirectSound* ds = nullptr;
    if (dd_create(&dd) != DD_OK || DirectSoundCreate(&ds) != DS_OK) {
        fprintf(stderr, "movie_bench: no display or sound stand-in\n");
        return 1;
    }
    Bytes movie = make_sample_movie();
    SetMovieMemoryFuncs(alloc, free);
    SetMovieReadFunc(read_memory);
    SetMovieShowFunc(show);
    SetMoviePaletteFunc(palette);
    SetMovieScreen(640, 480, 640, 0, nullptr, 0, 0, nullptr, 0);
    SetMovieSound(ds);
    SetMovieDirectDraw(dd);

    double best = 1e30, played_ms = 0;
    for (int run = 0; run < (short_run ? 3 : 20); run++) {
        Memory m{&movie, 0};
        frames_shown = 0;
        uint32_t t0 = timeGetTime();
        auto start = std::chrono::steady_clock::now();
        int status = PrepMovie(&m, -1, -1, 0);
        while (status == 0) status = StepMovie();
        EndMovie();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        played_ms = double(timeGetTime() - t0);
        if (status != -1 || frames_shown != SAMPLE_MOVIE_FRAMES) {
            fprintf(stderr, "movie_bench: the movie ended with %d after %d frames\n", status, frames_shown);
            return 1;
        }
        if (ms < best) best = ms;
    }
    printf("movie_bench: sample end movie, %d frames of %dx%d 8-bit video and %d Hz DPCM audio, %zu bytes\n",
           SAMPLE_MOVIE_FRAMES, SAMPLE_MOVIE_W, SAMPLE_MOVIE_H, SAMPLE_MOVIE_RATE, movie.size());
    printf("decode %.3f ms for %.0f ms of movie (%.3f ms a frame)\n", best, played_ms, best / SAMPLE_MOVIE_FRAMES);
    printf("realtime_ratio=%.1f\n", played_ms / best);
    DirectSound_Release(ds);
    dd_release(dd);
    return 0;
}

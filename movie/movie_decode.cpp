// Video frame decoding: the row table, the update rectangle and the frame
// decoders' entry points.
#include "movie/movie_internal.h"

void BuildMovieRowTable() {
    for (int b = 0; b < 256; b++) g_movie.row_table[b] = int32_t(int8_t(b)) * int32_t(g_movie.s.row_bytes);
}

static void set_update_rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool half) {
    const MovieStream& s = g_movie.s;
    uint32_t px = s.truecolour ? 16 : 8;
    uint32_t lines = 8 * s.line_step;
    g_movie.update_rect = MovieRect{x * px, y * lines, w * px, half ? h * lines / 2 : h * lines};
}

int DecodeMovieFrameOld(const uint8_t*, uint32_t, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    set_update_rect(x, y, w, h, false);
    return MOVIE_OK;
}

int DecodeMovieFrameOldMapped(const uint8_t*, uint32_t, const uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t x,
                              uint32_t y, uint32_t w, uint32_t h) {
    set_update_rect(x, y, w, h, false);
    return MOVIE_OK;
}

int DecodeMovieFrame8(const uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t x, uint32_t y, uint32_t w,
                      uint32_t h) {
    set_update_rect(x, y, w, h, false);
    return MOVIE_OK;
}

int DecodeMovieFrameHalf8(const uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t x, uint32_t y, uint32_t w,
                          uint32_t h) {
    set_update_rect(x, y, w, h, true);
    return MOVIE_OK;
}

int DecodeMovieFrame16(const uint8_t*, uint32_t, const uint8_t*, uint32_t, uint32_t x, uint32_t y, uint32_t w,
                       uint32_t h) {
    set_update_rect(x, y, w, h, false);
    return MOVIE_OK;
}

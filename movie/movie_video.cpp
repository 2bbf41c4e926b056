// Movie video buffers, palette and frame display: the two off-screen frame
// surfaces and their geometry, the video opcodes around the decoders, the
// movie palette and its opcodes, and the show step.
#include <cstring>

#include "movie/movie_internal.h"
#include "platform/ddraw.h"

const uint8_t MOVIE_BLACK_PALETTE[768] = {};

// ---- frame buffers ----

static bool half_height_wanted(int truecolour) {
    int low = g_movie.display_flags & 3;
    return !truecolour && (low == 1 || low == 2);
}

uint32_t MovieBufferHeight(uint32_t h, uint32_t step, int truecolour) {
    uint32_t rows = step * h * 8;
    return half_height_wanted(truecolour) ? rows / 2 : rows;
}

int MovieFitsScreen(uint32_t row_bytes, uint32_t buffer_height, int truecolour) {
    const MovieScreen& sc = g_movie.screen;
    int64_t shown = int64_t((row_bytes * 4 / uint32_t(g_movie.h_scale)) & ~15u);
    if (truecolour) shown /= 2;
    int64_t x = g_movie.x > 0 ? g_movie.x : 0, y = g_movie.y > 0 ? g_movie.y : 0;
    if (x + shown > sc.width || y + int64_t(buffer_height) > sc.height) return 0;
    return !truecolour || sc.is_16bit;
}

static DdSurface* make_buffer(uint32_t width, uint32_t height, int truecolour, uint32_t row_bytes) {
    DdSurfaceDesc d{};
    d.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    d.width = int32_t(width);
    d.height = int32_t(height);
    d.format = truecolour ? DdPixelFormat{16, false, 0x7C00, 0x03E0, 0x001F} : DdPixelFormat{8, true, 0, 0, 0};
    DdSurface* s = nullptr;
    if (dd_create_surface(g_movie.dd, &d, &s) != DD_OK) return nullptr;
    // The decoders address rows by row_bytes: rows must follow one another.
    DdSurfaceDesc got{};
    if (dd_surface_get_desc(s, &got) != DD_OK || got.pitch != int32_t(row_bytes)) {
        dd_surface_release(s);
        return nullptr;
    }
    return s;
}

int CreateMovieBuffers(uint32_t w, uint32_t h, uint32_t step, int truecolour) {
    MovieStream& s = g_movie.s;
    ReleaseMovieBuffers();
    s.width_blocks = uint8_t(w);
    s.height_blocks = uint8_t(h);
    s.line_step = uint8_t(step);
    s.row_bytes = w * 8;
    s.buffer_height = MovieBufferHeight(h, step, truecolour);
    s.half_height = half_height_wanted(truecolour);
    uint32_t row_bytes = truecolour ? s.row_bytes * 2 : s.row_bytes;
    s.cur_surface = make_buffer(s.row_bytes, s.buffer_height, truecolour, row_bytes);
    if (!s.cur_surface) return 0;
    s.prev_surface = make_buffer(s.row_bytes, s.buffer_height, truecolour, row_bytes);
    if (!s.prev_surface) return 0;
    s.truecolour = truecolour;
    s.block_line_skip = s.row_bytes * step - 8;
    if (truecolour) {
        s.row_bytes *= 2;
        s.block_line_skip *= 2;
    }
    s.block_row_bytes = s.row_bytes * step * 8;
    s.block_seven_rows = s.row_bytes * step * 7;
    BuildMovieRowTable();
    return 1;
}

int LockMovieBuffers() {
    MovieStream& s = g_movie.s;
    if (!s.cur_surface || !s.prev_surface) return 0;
    DdSurfaceDesc d{};
    if (dd_surface_lock(s.cur_surface, &d, 0) != DD_OK) return 0;
    s.cur_pixels = static_cast<uint8_t*>(d.pixels);
    if (dd_surface_lock(s.prev_surface, &d, 0) != DD_OK) {
        dd_surface_unlock(s.cur_surface, nullptr);
        s.cur_pixels = nullptr;
        return 0;
    }
    s.prev_pixels = static_cast<uint8_t*>(d.pixels);
    return 1;
}

void UnlockMovieBuffers() {
    MovieStream& s = g_movie.s;
    if (s.cur_surface) dd_surface_unlock(s.cur_surface, nullptr);
    if (s.prev_surface) dd_surface_unlock(s.prev_surface, nullptr);
    s.cur_pixels = s.prev_pixels = nullptr;
}

void SwapMovieBuffers() {
    MovieStream& s = g_movie.s;
    DdSurface* t = s.cur_surface;
    s.cur_surface = s.prev_surface;
    s.prev_surface = t;
}

void ReleaseMovieBuffers() {
    MovieStream& s = g_movie.s;
    if (s.cur_surface) dd_surface_release(s.cur_surface);
    if (s.prev_surface) dd_surface_release(s.prev_surface);
    s.cur_surface = s.prev_surface = nullptr;
}

// ---- video opcodes ----

int MovieVideoOpcode(int type, int version, const uint8_t* data, uint32_t length) {
    MovieStream& s = g_movie.s;
    if (length < MOVIE_VIDEO_HEADER_BYTES) return MOVIE_ERR_INVALID;
    if (type == MOVIE_OP_VIDEO_DATA && version < 3) return MOVIE_ERR_INVALID;
    if (movie_u16(data + 12) & 1) SwapMovieBuffers();
    if (type == MOVIE_OP_VIDEO_DATA && s.truecolour && g_movie.display_flags) return MOVIE_ERR_INVALID;
    // The older codings know only full-height buffers.
    if (type != MOVIE_OP_VIDEO_DATA && s.half_height) return MOVIE_ERR_INVALID;
    // A map serves only the chunk and the call it came in.
    if (type == MOVIE_OP_VIDEO_DATA && !g_movie.decoding_map) return MOVIE_ERR_INVALID;
    if (type == MOVIE_OP_VIDEO_OLD_MAPPED && (!g_movie.decoding_map || !g_movie.old_map)) return MOVIE_ERR_INVALID;
    if (!LockMovieBuffers()) return MOVIE_ERR_SURFACE_LOST;
    uint32_t x = movie_u16(data + 4), y = movie_u16(data + 6), w = movie_u16(data + 8), h = movie_u16(data + 10);
    const uint8_t* stream = data + MOVIE_VIDEO_HEADER_BYTES;
    uint32_t n = length - MOVIE_VIDEO_HEADER_BYTES;
    const uint8_t* map = g_movie.decoding_map;
    uint32_t map_bytes = g_movie.decoding_map_bytes;
    int r;
    if (type == MOVIE_OP_VIDEO_OLD)
        r = DecodeMovieFrameOld(stream, n, x, y, w, h);
    else if (type == MOVIE_OP_VIDEO_OLD_MAPPED)
        r = DecodeMovieFrameOldMapped(g_movie.old_map, g_movie.old_map_bytes, map, map_bytes, stream, n, x, y, w, h);
    else if (s.truecolour)
        r = DecodeMovieFrame16(map, map_bytes, stream, n, x, y, w, h);
    else if (s.half_height)
        r = DecodeMovieFrameHalf8(map, map_bytes, stream, n, x, y, w, h);
    else
        r = DecodeMovieFrame8(map, map_bytes, stream, n, x, y, w, h);
    UnlockMovieBuffers();
    return r;
}

int SetMovieGraphicsMode(int) { return 0; }

int MovieVideoModeOpcode(int mode) {
    if (!g_movie.video_mode_enabled) return MOVIE_OK;
    int flags = g_movie.display_flags;
    if (flags && !(flags & 4)) mode |= 0x8000;
    int16_t m = int16_t(mode);
    if (m != g_movie.video_mode && !SetMovieGraphicsMode(m)) return MOVIE_ERR_MODE;
    g_movie.video_mode = m;
    return MOVIE_OK;
}

// ---- palette ----

void LoadVgaPalette(const uint8_t*, int, int) {
    // No palette ports to write: a host that wants the colours installs its own call-back.
}

void ApplyMoviePalette(int first, int count) {
    if (!g_movie.s.truecolour) g_movie.palette(g_movie.palette_rgb, first, count);
}

void BlankMoviePalette(int first, int count) {
    if (!g_movie.s.truecolour) g_movie.palette(MOVIE_BLACK_PALETTE, first, count);
}

static void set_entry(int e, uint8_t r, uint8_t g, uint8_t b) {
    if (e < 0 || e > 255) return;
    g_movie.palette_rgb[3 * e] = r;
    g_movie.palette_rgb[3 * e + 1] = g;
    g_movie.palette_rgb[3 * e + 2] = b;
}

void SetMoviePaletteEntries(const uint8_t* rgb, int first, int count) {
    for (int i = 0; i < count && first + i <= 255; i++) set_entry(first + i, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}

int UnpackPackedPalette(const uint8_t* data, uint32_t length) {
    uint32_t at = 0;
    for (int group = 0; group < 32; group++) {
        if (at >= length) return MOVIE_ERR_INVALID;
        uint8_t flags = data[at++];
        for (int bit = 0; bit < 8; bit++) {
            if (!(flags & (1 << bit))) continue;
            if (length - at < 3) return MOVIE_ERR_INVALID;
            set_entry(8 * group + bit, data[at], data[at + 1], data[at + 2]);
            at += 3;
        }
    }
    return MOVIE_OK;
}

// 63 x i / (n - 1); a ramp of one step stays at 0.
static uint8_t ramp(int i, int n) { return n > 1 ? uint8_t(63 * i / (n - 1)) : 0; }

void MakeGradientPalette(const uint8_t* six) {
    int a0 = six[0], ar = six[1], ac = six[2], b0 = six[3], br = six[4], bc = six[5];
    for (int i = 0; i < ar; i++)
        for (int j = 0; j < ac; j++) set_entry(a0 + i * ac + j, ramp(i, ar), 0, uint8_t(ramp(j, ac) * 5 / 8));
    for (int i = 0; i < br; i++)
        for (int j = 0; j < bc; j++) set_entry(b0 + i * bc + j, 0, ramp(i, br), uint8_t(ramp(j, bc) * 5 / 8));
}

// ---- display ----

// The shown width in bytes, of the form 16k + 12.
static int shown_width() {
    int w = int(g_movie.s.row_bytes * 4 / uint32_t(g_movie.h_scale)) - 12;
    return (w & ~15) + 12;
}

// Word i of a stretched row is read at (i / 4) x 12 + (i mod 4) x 3: four words
// out of every 12 bytes, and three out of the last 9.
static void copy_words(uint8_t* dst, const uint8_t* src, uint32_t from, uint32_t to) {
    if (g_movie.h_scale == 4) {
        memcpy(dst + 4 * from, src + 4 * from, 4 * (to - from));
        return;
    }
    for (uint32_t i = from; i < to; i++) memcpy(dst + 4 * i, src + (i / 4) * 12 + (i % 4) * 3, 4);
}

// Writes words [from, to) of a row whose start lies rs bytes into the
// window, those that lie wholly inside it: the part of a row after a bank
// change, or a row longer than the window, stays in the window.
static void put_words(int64_t rs, const uint8_t* src, uint32_t from, uint32_t to) {
    const MovieScreen& sc = g_movie.screen;
    int64_t lo = rs < 0 ? (-rs + 3) / 4 : 0, hi = (int64_t(sc.window_size) - rs) / 4;
    if (lo < from) lo = from;
    if (hi > to) hi = to;
    if (lo < hi) copy_words(sc.window_base + rs, src, uint32_t(lo), uint32_t(hi));
}

static void copy_banked(const uint8_t* src, uint32_t pitch, uint32_t rows, uint32_t words, int64_t o,
                        uint32_t dpitch) {
    const MovieScreen& sc = g_movie.screen;
    uint32_t gran = sc.granularity ? sc.granularity : sc.window_size;
    if (gran == 0 || sc.window_size == 0) return;
    int bank = int(o / gran);
    int64_t rs = o % gran;   // the row's start inside the window
    sc.bank(bank, sc.window);
    int64_t size = sc.window_size, bytes = int64_t(words) * 4;
    for (uint32_t row = 0; row < rows; row++, src += pitch, rs += dpitch) {
        while (rs >= size) {
            bank += int(sc.banks_per_window);
            rs -= size;
            sc.bank(bank, sc.window);
        }
        if (rs + bytes <= size) {
            put_words(rs, src, 0, words);
            continue;
        }
        uint32_t fit = uint32_t((size - rs) / 4);
        put_words(rs, src, 0, fit);
        bank += int(sc.banks_per_window);
        rs -= size;
        sc.bank(bank, sc.window);
        put_words(rs, src, fit, words);
    }
}

// The words of a row that stay inside the source row from x: a stretched
// row reads word i at 3i, so n words read 3n + 1 bytes.
static uint32_t words_within(uint32_t pitch, uint32_t x, uint32_t words) {
    if (x >= pitch) return 0;
    uint32_t room = pitch - x;
    uint32_t most = g_movie.h_scale == 4 ? room / 4 : (room - 1) / 3;
    return words < most ? words : most;
}

void CopyFrameToScreen(const uint8_t* src, uint32_t pitch, uint32_t height, const MovieRect& r, int x, int y,
                       int mode) {
    const MovieScreen& sc = g_movie.screen;
    // The rectangle is the last decoded one, which a new pair of buffers
    // keeps: only what lies inside the current rows is copied.
    if (!sc.window_base || r.y >= height) return;
    uint32_t rows = r.height < height - r.y ? r.height : height - r.y;
    uint32_t words = words_within(pitch, r.x, r.width / 4);
    uint32_t dpitch = uint32_t(sc.pitch) * (mode ? 2 : 1);
    src += size_t(r.y) * pitch + r.x;
    int64_t dx = int64_t(x) + r.x;
    if (mode && r.x >= pitch / 2) dx -= pitch / 2;
    int64_t dy = int64_t(y) + r.y;
    int64_t o = dy * dpitch + dx + ((mode & 1) ? sc.pitch : 0);
    if (sc.bank) {
        copy_banked(src, pitch, rows, words, o, dpitch);
        return;
    }
    // The frame's mode can ask for rows past the screen the host described:
    // those are not written.
    int64_t extent = sc.window_size ? int64_t(sc.window_size) : int64_t(sc.height) * sc.pitch;
    for (uint32_t row = 0; row < rows; row++, src += pitch, o += dpitch)
        if (o >= 0 && o + int64_t(words) * 4 <= extent) copy_words(sc.window_base + o, src, 0, words);
}

// Copies the rectangle out of the current surface into screen memory.
static void direct_copy(const MovieRect& r, int x, int y, int mode) {
    MovieStream& s = g_movie.s;
    DdSurfaceDesc d{};
    if (!s.cur_surface || dd_surface_lock(s.cur_surface, &d, 0) != DD_OK) return;
    CopyFrameToScreen(static_cast<const uint8_t*>(d.pixels), s.row_bytes, s.buffer_height, r, x, y, mode);
    dd_surface_unlock(s.cur_surface, nullptr);
}

int ShowMovieFrame(int x, int y, int mode) {
    MovieStream& s = g_movie.s;
    const MovieScreen& sc = g_movie.screen;
    int wp = shown_width();
    if (x < 0) x = s.truecolour ? (sc.width - wp / 2) / 2 : (sc.width - wp) / 2;
    if (s.truecolour) x *= 2;
    if (y < 0)
        y = (g_movie.display_flags & 4) ? (sc.height - 2 * int(s.buffer_height)) / 2 : (sc.height - int(s.buffer_height)) / 2;
    x &= ~3;
    if (g_movie.display_flags & 4) y /= 2;
    const MovieRect& u = g_movie.update_rect;
    // A stretched row of one block has no shown width left: nothing goes out.
    if (g_movie.h_scale != 4 && wp <= 0) return 0;
    // A stretched frame goes out whole in width.
    MovieRect r = g_movie.h_scale == 4 ? u : MovieRect{0, u.y, uint32_t(wp), u.height};
    if (mode != 0 && sc.window_base) {
        direct_copy(r, x, y, mode);
        return 0;
    }
    if (!s.cur_surface) return 0;
    return g_movie.show(s.cur_surface, s.row_bytes, s.buffer_height, int(r.x), int(r.y), int(r.width),
                        int(r.height), x, y);
}

void MovieShowStep(int first, int count, int mode) {
    MovieState& m = g_movie;
    m.frames++;
    bool old_map = m.old_map != nullptr;
    bool blank = count != 0 && !old_map && !m.screen.is_16bit;
    if (blank)
        BlankMoviePalette(first, count);
    else
        ApplyMoviePalette(first, count);
    if (old_map) {
        // a frame of the old coding with its map is not displayed
    } else if (m.late_flag && count == 0) {
        m.frame_skipped = true;
        m.skipped++;
    } else {
        ShowMovieFrame(m.x, m.y, mode);
    }
    if (blank) ApplyMoviePalette(first, count);
}

// Video frame decoding: the row table, the update rectangle, the map walk of
// opcode 17 with its block methods in 8-bit colour (full and half height) and
// in 16-bit colour, and the block copy.
//
// A position is a byte offset into a frame buffer; a copy names its source
// buffer and offset, so every read and write can be checked against the
// buffer it touches. A limit the frame breaks ends it with MOVIE_ERR_INVALID:
// what can be checked for the whole frame is checked before anything is
// written, the rest block by block.
#include <cstring>

#include "movie/movie_internal.h"

// ---- pattern tables, built once from the bit order: bit i (least
// significant first) picks the pair's second colour for pixel or cell i ----

namespace {

// Ready-made masks let paint2 choose between two colours without a branch per pixel, and the index
// table saves paint4 the shifting.
template <typename Px>
struct PatternTables {
    Px narrow[16][4];      // a nibble of four pixels: all ones where the bit is set
    Px wide[16][8];        // a nibble of four 2-pixel cells
    uint8_t four[256][4];  // a byte of four 2-bit colour indices
};

// Bits are taken lowest first. For the nibble 5, narrow holds ones, zero, ones, zero from left to
// right; for the byte 0xE4, four holds 0, 1, 2, 3.
template <typename Px>
constexpr PatternTables<Px> make_tables() {
    PatternTables<Px> t{};
    for (int n = 0; n < 16; n++)
        for (int i = 0; i < 4; i++) {
            Px m = (n >> i) & 1 ? Px(~Px(0)) : Px(0);
            t.narrow[n][i] = m;
            t.wide[n][2 * i] = t.wide[n][2 * i + 1] = m;
        }
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < 4; k++) t.four[b][k] = uint8_t((b >> (2 * k)) & 3);
    return t;
}

// One set per pixel type, computed at compile time, so nothing has to be initialised before the
// first frame.
template <typename Px>
constexpr PatternTables<Px> TABLES = make_tables<Px>();

// The 8 x 8 pixels a pattern or fill method paints, before they go into the
// buffer (all eight lines, or every second one at half height).
template <typename Px>
struct Tile {
    // Eight lines of eight pixels, left uninitialised by the block functions, so a method that
    // succeeds must have painted the whole of it before store_tile runs.
    Px px[64];
};

// Two colours over a part of the block: rows of cols cells of cw x ch
// pixels; a row of 8 cells takes a byte, a row of 4 a nibble (low first).
template <typename Px>
void paint2(Tile<Px>& t, int x0, int y0, int cols, int rows, int cw, int ch, Px c0, Px c1, const uint8_t* bits) {
    const PatternTables<Px>& tb = TABLES<Px>;
    // XOR with d turns c0 into c1, so a mask of ones below yields c1 and a mask of zeros leaves
    // c0.
    Px d = Px(c0 ^ c1);
    for (int r = 0; r < rows; r++) {
        // Rows of four cells share a byte in twos: row 0 takes the low nibble of bits[0], row 1
        // the high one, row 2 the low nibble of bits[1].
        unsigned v = cols == 8 ? bits[r] : (bits[r >> 1] >> ((r & 1) * 4)) & 15;
        Px* line = t.px + (y0 + r * ch) * 8 + x0;
        for (int q = 0; q < cols / 4; q++, v >>= 4) {
            const Px* m = cw == 1 ? tb.narrow[v & 15] : tb.wide[v & 15];
            for (int k = 0; k < 4 * cw; k++) line[q * 4 * cw + k] = Px(c0 ^ (d & m[k]));
        }
        // Cells two pixels high are painted on their upper line and then copied to the one below.
        if (ch == 2) memcpy(line + 8, line, sizeof(Px) * size_t(cols * cw));
    }
}

// Four colours: a row of 4 cells takes a byte, a row of 8 two bytes.
template <typename Px>
void paint4(Tile<Px>& t, int x0, int y0, int cols, int rows, int cw, int ch, const Px* c, const uint8_t* idx) {
    const PatternTables<Px>& tb = TABLES<Px>;
    for (int r = 0; r < rows; r++) {
        Px* line = t.px + (y0 + r * ch) * 8 + x0;
        for (int q = 0; q < cols / 4; q++) {
            // The index pointer runs on through the rows, so 8 columns by 8 rows use 16 bytes and
            // 4 by 4 use 4.
            const uint8_t* ix = tb.four[*idx++];
            for (int k = 0; k < 4; k++)
                for (int j = 0; j < cw; j++) line[(q * 4 + k) * cw + j] = c[ix[k]];
        }
        if (ch == 2) memcpy(line + 8, line, sizeof(Px) * size_t(cols * cw));
    }
}

template <typename Px>
void fill_rect(Tile<Px>& t, int x0, int y0, int w, int h, Px c) {
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) t.px[y * 8 + x] = c;
}

// ---- the decoding state of one call ----

struct Stream {
    const uint8_t* p;
    const uint8_t* end;
    // Hands out n bytes and moves past them, or returns false and leaves the position where it
    // was, so a method never reads beyond the data it was given.
    bool take(uint32_t n, const uint8_t** out) {
        if (uint32_t(end - p) < n) return false;
        *out = p;
        p += n;
        return true;
    }
    // Looks ahead without consuming. The pattern methods need it because the first colours decide
    // how many bytes the block takes.
    bool has(uint32_t n) const { return uint32_t(end - p) >= n; }
};

struct Frame {
    uint8_t* cur;
    const uint8_t* prev;
    size_t size;          // bytes of each buffer
    uint32_t rb;          // row_bytes
    // Line offsets in bytes, indexed by a vertical distance stored as a byte.
    const int32_t* rows;  // MovieRowTable
    Stream main, vec;
};

// The two streams start out empty. The walk sets main, and vec as well for 16-bit colour; the
// older codings use neither.
Frame frame_of_state() {
    const MovieStream& s = g_movie.s;
    return Frame{s.cur_pixels, s.prev_pixels, size_t(s.row_bytes) * s.buffer_height, s.row_bytes, g_movie.row_table,
                 {nullptr, nullptr}, {nullptr, nullptr}};
}

// The block copy: `lines` lines of `bytes` bytes, each from the top and each
// from the left in 4-byte units, reading the source as it stands.
bool block_copy(Frame& f, size_t at, bool from_prev, int64_t d, int lines, uint32_t bytes, uint32_t spacing) {
    int64_t src = int64_t(at) + d;
    // One past the last byte read. The sums are signed and 64 bits wide so that a vector pointing
    // before the buffer shows up as a negative src instead of wrapping. Only the source is checked
    // here; the destination must already lie inside the buffer, which the callers' region check
    // provides.
    int64_t last = src + int64_t(lines - 1) * spacing + bytes;
    if (src < 0 || last > int64_t(f.size)) return false;
    if (from_prev) {
        // The two frames are separate buffers, so whole lines can be copied at once.
        for (int k = 0; k < lines; k++) memcpy(f.cur + at + size_t(k) * spacing, f.prev + src + int64_t(k) * spacing, bytes);
        return true;
    }
    for (int k = 0; k < lines; k++) {
        uint8_t* dl = f.cur + at + size_t(k) * spacing;
        const uint8_t* sl = f.cur + src + int64_t(k) * spacing;
        // Source and destination may overlap within the current frame, and the unit size then
        // shapes the result. With d = -4 the first unit copies the four bytes left of the block,
        // the second reads what the first just wrote, and so those four bytes repeat along the
        // line.
        for (uint32_t u = 0; u < bytes; u += 4) {
            uint32_t w;
            memcpy(&w, sl + u, 4);
            memcpy(dl + u, &w, 4);
        }
    }
    return true;
}

template <typename Px>
void store_tile(Frame& f, size_t at, const Tile<Px>& t, bool half) {
    for (int k = 0; k < (half ? 4 : 8); k++)
        memcpy(f.cur + at + size_t(k) * f.rb, t.px + (half ? 2 * k : k) * 8, 8 * sizeof(Px));
}

}  // namespace

// ---- vectors ----

MovieVector MovieNearVector(uint8_t b) {
    // Codes below 56 reach 8 to 14 pixels right and 0 to 7 down: 10 gives (11, 1). The others
    // reach -14 to 14 across and 8 to 14 down: 56 gives (-14, 8). One of the two distances is thus
    // at least 8, so the source never overlaps an 8 x 8 block.
    if (b < 56) return MovieVector{8 + b % 7, b / 7};
    return MovieVector{-14 + (b - 56) % 29, 8 + (b - 56) / 29};
}

// A nibble for each direction, biased by 8: 0x88 is no movement, 0x00 is (-8, -8) and 0xFF is (7,
// 7).
MovieVector MovieSmallVector(uint8_t b) { return MovieVector{(b & 15) - 8, (b >> 4) - 8}; }

namespace {

// ---- 8-bit methods ----

bool method8_patterns(int m, Stream& st, Tile<uint8_t>& t) {
    const uint8_t* p;
    if (!st.has(2)) return false;
    // The order of the two colours doubles as a flag: an ascending or equal pair selects one form
    // of the method, a descending pair another. Nothing is consumed until the form, and with it
    // the length, is known.
    uint8_t p0 = st.p[0], p1 = st.p[1];
    switch (m) {
    case 7:
        if (p0 <= p1) {
            // Two colours and a byte for each of the 8 lines make 10; the coarse form below has 4
            // x 4 cells of 2 x 2 pixels, so its pattern fits 2 bytes.
            if (!st.take(10, &p)) return false;
            paint2<uint8_t>(t, 0, 0, 8, 8, 1, 1, p0, p1, p + 2);
        } else {
            if (!st.take(4, &p)) return false;
            paint2<uint8_t>(t, 0, 0, 4, 4, 2, 2, p0, p1, p + 2);
        }
        return true;
    case 8:
        if (p0 <= p1) {
            // Four quadrants of two colours and two pattern bytes each. They come column by
            // column: top left, bottom left, top right, bottom right.
            if (!st.take(16, &p)) return false;
            static const int QX[4] = {0, 0, 4, 4}, QY[4] = {0, 4, 0, 4};
            for (int q = 0; q < 4; q++) paint2<uint8_t>(t, QX[q], QY[q], 4, 4, 1, 1, p[4 * q], p[4 * q + 1], p + 4 * q + 2);
        } else {
            if (!st.take(12, &p)) return false;
            // The second pair's order is a flag too: ascending splits the block into left and
            // right halves, descending into top and bottom. Each half takes 6 bytes.
            if (p[6] <= p[7]) {
                paint2<uint8_t>(t, 0, 0, 4, 8, 1, 1, p0, p1, p + 2);
                paint2<uint8_t>(t, 4, 0, 4, 8, 1, 1, p[6], p[7], p + 8);
            } else {
                paint2<uint8_t>(t, 0, 0, 8, 4, 1, 1, p0, p1, p + 2);
                paint2<uint8_t>(t, 0, 4, 8, 4, 1, 1, p[6], p[7], p + 8);
            }
        }
        return true;
    case 9: {
        if (!st.has(4)) return false;
        bool a = st.p[0] <= st.p[1], b = st.p[2] <= st.p[3];
        // Four colours, then 2 bits per cell: 16 bytes for single pixels, 4 for cells of 2 x 2,
        // and 8 for either 2 x 1 or 1 x 2, which makes 20, 8 and 12.
        uint32_t n = a && b ? 20 : a ? 8 : 12;
        if (!st.take(n, &p)) return false;
        if (a && b)
            paint4<uint8_t>(t, 0, 0, 8, 8, 1, 1, p, p + 4);
        else if (a)
            paint4<uint8_t>(t, 0, 0, 4, 4, 2, 2, p, p + 4);
        else if (b)
            paint4<uint8_t>(t, 0, 0, 4, 8, 2, 1, p, p + 4);
        else
            paint4<uint8_t>(t, 0, 0, 8, 4, 1, 2, p, p + 4);
        return true;
    }
    default:   // 10
        // As in method 8 the first pair tells quadrants from halves, here with four colours per
        // part: 4 x (4 + 4) bytes or 2 x (4 + 8).
        if (p0 <= p1) {
            if (!st.take(32, &p)) return false;
            static const int QX[4] = {0, 0, 4, 4}, QY[4] = {0, 4, 0, 4};
            for (int q = 0; q < 4; q++) paint4<uint8_t>(t, QX[q], QY[q], 4, 4, 1, 1, p + 8 * q, p + 8 * q + 4);
        } else {
            if (!st.take(24, &p)) return false;
            if (p[12] <= p[13]) {
                paint4<uint8_t>(t, 0, 0, 4, 8, 1, 1, p, p + 4);
                paint4<uint8_t>(t, 4, 0, 4, 8, 1, 1, p + 12, p + 16);
            } else {
                paint4<uint8_t>(t, 0, 0, 8, 4, 1, 1, p, p + 4);
                paint4<uint8_t>(t, 0, 4, 8, 4, 1, 1, p + 12, p + 16);
            }
        }
        return true;
    }
}

bool method8_fills(int m, Stream& st, Tile<uint8_t>& t) {
    const uint8_t* p;
    switch (m) {
    case 11:
        if (!st.take(64, &p)) return false;
        memcpy(t.px, p, 64);
        return true;
    case 12:
        if (!st.take(16, &p)) return false;
        // One colour per 2 x 2 cell, row by row: j = 5 lands at pixel (2, 2).
        for (int j = 0; j < 16; j++) fill_rect<uint8_t>(t, 2 * (j % 4), 2 * (j / 4), 2, 2, p[j]);
        return true;
    case 13:
        if (!st.take(4, &p)) return false;
        fill_rect<uint8_t>(t, 0, 0, 4, 4, p[0]);
        fill_rect<uint8_t>(t, 4, 0, 4, 4, p[1]);
        fill_rect<uint8_t>(t, 0, 4, 4, 4, p[2]);
        fill_rect<uint8_t>(t, 4, 4, 4, 4, p[3]);
        return true;
    case 14:
        if (!st.take(1, &p)) return false;
        memset(t.px, p[0], 64);
        return true;
    default:   // 15
        if (!st.take(2, &p)) return false;
        // A checkerboard with p[0] in the top left corner; neighbours across and down get the
        // other colour.
        for (int k = 0; k < 8; k++)
            for (int i = 0; i < 8; i++) t.px[k * 8 + i] = p[(i + k) & 1];
        return true;
    }
}

// Half height keeps every second line of what the full method paints, but
// the checkerboard alternates on the kept lines.
void half_checker(Tile<uint8_t>& t) {
    for (int i = 0; i < 8; i++) {
        uint8_t a = t.px[i], b = t.px[8 + i];
        t.px[16 + i] = b;
        t.px[48 + i] = b;
        t.px[32 + i] = a;
    }
}

// Carries out one map nibble for the block at byte offset at. False means that the data ran out, a
// source lay outside its buffer or the nibble is not allowed, and the walk then ends the frame.
template <bool Half>
bool block8(Frame& f, int m, size_t at) {
    const int lines = Half ? 4 : 8;
    const uint8_t* p;
    MovieVector v;
    switch (m) {
    case 0: return block_copy(f, at, true, 0, lines, 8, f.rb);
    // The block keeps what the current buffer already holds.
    case 1: return true;
    case 2:
    case 3:
    case 4:
    case 5:
        if (m == 5) {
            if (!f.main.take(2, &p)) return false;
            v = MovieVector{int8_t(p[0]), int8_t(p[1])};
        } else {
            if (!f.main.take(1, &p)) return false;
            v = m == 4 ? MovieSmallVector(p[0]) : MovieNearVector(p[0]);
            // Turned round, the same table points left or up, to blocks the walk has already
            // passed, while method 2 points to places it has yet to reach.
            if (m == 3) v = MovieVector{-v.dx, -v.dy};
        }
        // The buffer has half the lines, so the distance is halved, rounding towards zero: 5
        // becomes 2 and -5 becomes -2.
        if (Half) v.dy /= 2;
        // Methods 2 and 3 copy within the current frame, 4 and 5 from the previous one. A negative
        // dy becomes a byte index, so -1 looks up entry 255, which is minus one line.
        return block_copy(f, at, m >= 4, v.dx + int64_t(f.rows[uint8_t(v.dy)]), lines, 8, f.rb);
    case 6: return false;   // only a skip run in a low nibble, which the walk takes
    default: {
        Tile<uint8_t> t;
        bool ok = m <= 10 ? method8_patterns(m, f.main, t) : method8_fills(m, f.main, t);
        if (!ok) return false;
        if (Half && m == 15) half_checker(t);
        store_tile(f, at, t, Half);
        return true;
    }
    }
}

// ---- 16-bit methods ----

constexpr uint16_t FLAG = 0x8000;

void words(const uint8_t* p, int n, uint16_t* out) {
    for (int i = 0; i < n; i++) out[i] = movie_u16(p + 2 * i);
}

bool method16_patterns(int m, Stream& st, Tile<uint16_t>& t) {
    const uint8_t* p;
    uint16_t c[8];
    if (!st.has(2)) return false;
    // A 5:5:5 colour leaves its top bit free, so that bit selects the form here where 8-bit colour
    // uses the order of a pair. It is cleared before the colour is painted.
    bool flag0 = movie_u16(st.p) & FLAG;
    static const int QX[4] = {0, 0, 4, 4}, QY[4] = {0, 4, 0, 4};
    switch (m) {
    case 7:
        // Two colours take 4 bytes; the pattern adds 2 for the coarse cells or 8 for single
        // pixels.
        if (!st.take(flag0 ? 6 : 12, &p)) return false;
        words(p, 2, c);
        if (flag0)
            paint2<uint16_t>(t, 0, 0, 4, 4, 2, 2, c[0] & ~FLAG, c[1] & ~FLAG, p + 4);
        else
            paint2<uint16_t>(t, 0, 0, 8, 8, 1, 1, c[0], c[1], p + 4);
        return true;
    case 8:
        if (!flag0) {
            if (!st.take(24, &p)) return false;
            for (int q = 0; q < 4; q++) {
                words(p + 6 * q, 2, c);
                paint2<uint16_t>(t, QX[q], QY[q], 4, 4, 1, 1, c[0], c[1], p + 6 * q + 4);
            }
            return true;
        }
        if (!st.take(16, &p)) return false;
        words(p, 2, c);
        words(p + 8, 2, c + 2);
        // Both forms take 16 bytes. The flag on the second half's first colour separates left and
        // right from top and bottom.
        if (!(c[2] & FLAG)) {
            paint2<uint16_t>(t, 0, 0, 4, 8, 1, 1, c[0] & ~FLAG, c[1] & ~FLAG, p + 4);
            paint2<uint16_t>(t, 4, 0, 4, 8, 1, 1, c[2], c[3], p + 12);
        } else {
            paint2<uint16_t>(t, 0, 0, 8, 4, 1, 1, c[0] & ~FLAG, c[1] & ~FLAG, p + 4);
            paint2<uint16_t>(t, 0, 4, 8, 4, 1, 1, c[2] & ~FLAG, c[3] & ~FLAG, p + 12);
        }
        return true;
    case 9: {
        if (!st.has(8)) return false;
        words(st.p, 4, c);
        bool f0 = c[0] & FLAG, f2 = c[2] & FLAG;
        // Four colours take 8 bytes and the indices 16, 4 or 8. The flags sit on the first and
        // third colours, which are cleaned below whichever form was found.
        uint32_t n = !f0 && !f2 ? 24 : !f0 ? 12 : 16;
        if (!st.take(n, &p)) return false;
        c[0] &= ~FLAG;
        c[2] &= ~FLAG;
        if (!f0 && !f2)
            paint4<uint16_t>(t, 0, 0, 8, 8, 1, 1, c, p + 8);
        else if (!f0)
            paint4<uint16_t>(t, 0, 0, 4, 4, 2, 2, c, p + 8);
        else if (!f2)
            paint4<uint16_t>(t, 0, 0, 4, 8, 2, 1, c, p + 8);
        else
            paint4<uint16_t>(t, 0, 0, 8, 4, 1, 2, c, p + 8);
        return true;
    }
    default:   // 10
        if (!flag0) {
            // Each quadrant carries 8 bytes of colours and 4 of indices, 48 together; the halves
            // further down carry 8 and 8, so 32.
            if (!st.take(48, &p)) return false;
            for (int q = 0; q < 4; q++) {
                words(p + 12 * q, 4, c);
                paint4<uint16_t>(t, QX[q], QY[q], 4, 4, 1, 1, c, p + 12 * q + 8);
            }
            return true;
        }
        if (!st.take(32, &p)) return false;
        words(p, 4, c);
        words(p + 16, 4, c + 4);
        c[0] &= ~FLAG;
        if (!(c[4] & FLAG)) {
            paint4<uint16_t>(t, 0, 0, 4, 8, 1, 1, c, p + 8);
            paint4<uint16_t>(t, 4, 0, 4, 8, 1, 1, c + 4, p + 24);
        } else {
            c[4] &= ~FLAG;
            paint4<uint16_t>(t, 0, 0, 8, 4, 1, 1, c, p + 8);
            paint4<uint16_t>(t, 0, 4, 8, 4, 1, 1, c + 4, p + 24);
        }
        return true;
    }
}

bool method16_fills(int m, Stream& st, Tile<uint16_t>& t) {
    const uint8_t* p;
    switch (m) {
    case 11:
        if (!st.take(128, &p)) return false;
        words(p, 64, t.px);
        return true;
    case 12:
        if (!st.take(32, &p)) return false;
        // The same cell order as in 8-bit colour, with two bytes per colour.
        for (int j = 0; j < 16; j++) fill_rect<uint16_t>(t, 2 * (j % 4), 2 * (j / 4), 2, 2, movie_u16(p + 2 * j));
        return true;
    case 13:
        if (!st.take(8, &p)) return false;
        fill_rect<uint16_t>(t, 0, 0, 4, 4, movie_u16(p));
        fill_rect<uint16_t>(t, 4, 0, 4, 4, movie_u16(p + 2));
        fill_rect<uint16_t>(t, 0, 4, 4, 4, movie_u16(p + 4));
        fill_rect<uint16_t>(t, 4, 4, 4, 4, movie_u16(p + 6));
        return true;
    default:   // 14
        if (!st.take(2, &p)) return false;
        fill_rect<uint16_t>(t, 0, 0, 8, 8, movie_u16(p));
        return true;
    }
}

bool block16(Frame& f, int m, size_t at) {
    const uint8_t* p;
    MovieVector v;
    switch (m) {
    case 0: return block_copy(f, at, true, 0, 8, 16, f.rb);
    case 1:
    // Leaves the block untouched, as method 1 does; the 8-bit checkerboard has no counterpart
    // here.
    case 15: return true;
    case 2:
    case 3:
    case 4:
        // These one-byte vectors come from the second stream, while the two-byte ones of methods 5
        // and 6 lie in the main stream among the colours.
        if (!f.vec.take(1, &p)) return false;
        v = m == 4 ? MovieSmallVector(p[0]) : MovieNearVector(p[0]);
        if (m == 3) v = MovieVector{-v.dx, -v.dy};
        // Horizontal distances count pixels and are doubled into bytes; the row table already
        // gives bytes.
        return block_copy(f, at, m == 4, 2 * int64_t(v.dx) + f.rows[uint8_t(v.dy)], 8, 16, f.rb);
    case 5:
    case 6:
        if (!f.main.take(2, &p)) return false;
        // The raw byte can index the table directly, because its entries were built by reading the
        // index as signed. Method 5 copies from the previous frame, 6 from the current one.
        return block_copy(f, at, m == 5, 2 * int64_t(int8_t(p[0])) + f.rows[p[1]], 8, 16, f.rb);
    default: {
        Tile<uint16_t> t;
        bool ok = m <= 10 ? method16_patterns(m, f.main, t) : method16_fills(m, f.main, t);
        if (!ok) return false;
        store_tile(f, at, t, false);
        return true;
    }
    }
}

// ---- the map walk ----

void set_update_rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, bool half) {
    const MovieStream& s = g_movie.s;
    // The rectangle's horizontal values are bytes, so an 8-pixel block counts 16 with 16-bit
    // pixels. An 8-bit region at block (2, 3) of 10 x 5 blocks with a line step of 1 gives 16, 24,
    // 80, 40, and at half height 16, 12, 80, 20.
    uint32_t px = s.truecolour ? 16 : 8;
    uint32_t lines = 8 * s.line_step;
    g_movie.update_rect = MovieRect{x * px, y * (half ? lines / 2 : lines), w * px, half ? h * lines / 2 : h * lines};
}

bool region_fits(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const MovieStream& s = g_movie.s;
    // Both buffers must exist, even for a frame that copies nothing, and the region must lie
    // inside the frame in blocks.
    return s.cur_pixels && s.prev_pixels && h >= 1 && x + w <= s.width_blocks && y + h <= s.height_blocks;
}

// The map must hold a byte for every pair the region codes; 8-bit maps may
// start skip runs in a low nibble (never in a high one, never past the end).
bool map_covers(const uint8_t* map, uint32_t length, uint32_t pairs, bool skips) {
    if (!map) return false;
    uint32_t i = 0;
    for (uint32_t done = 0; done < pairs; i++) {
        if (i >= length) return false;
        uint8_t b = map[i];
        if (skips && (b & 15) == 6) {
            // The run covers this pair and hi + 1 more: 0x36 stands for 5 pairs. The count must
            // match the one in walk, because walk reads the map without checking its length.
            done += (b >> 4) + 2u;
            if (done > pairs) return false;
        } else {
            if (skips && (b >> 4) == 6) return false;
            done++;
        }
    }
    return true;
}

enum WalkKind { WALK_8, WALK_HALF, WALK_16 };

// Checks the region and the whole map, then takes one map byte per pair of blocks, with the low
// nibble for the left block. A bad block ends the frame with the earlier ones already written. The
// update rectangle is set before the checks and so is there on failure too.
template <WalkKind K>
int walk(const uint8_t* map, uint32_t map_length, const uint8_t* data, uint32_t length, uint32_t x, uint32_t y,
         uint32_t w, uint32_t h) {
    set_update_rect(x, y, w, h, K == WALK_HALF);
    const MovieStream& s = g_movie.s;
    // The map codes blocks in pairs, so an odd width cannot be expressed.
    if (!region_fits(x, y, w, h) || (w & 1) || s.line_step != 1) return MOVIE_ERR_INVALID;
    if (!map_covers(map, map_length, w / 2 * h, K != WALK_16)) return MOVIE_ERR_INVALID;
    Frame f = frame_of_state();
    if (K == WALK_16) {
        // 16-bit data opens with a word giving the offset of the vector stream. An offset past the
        // end would make that stream's length negative, so it is refused here.
        if (length < 2 || movie_u16(data) > length) return MOVIE_ERR_INVALID;
        f.main = Stream{data + 2, data + length};
        f.vec = Stream{data + movie_u16(data), data + length};
    } else {
        f.main = Stream{data, data + length};
    }
    const uint32_t bs = K == WALK_16 ? 16 : 8;           // bytes of a block's line
    const uint32_t lines = K == WALK_HALF ? 4 : 8;        // lines of a block in the buffer
    size_t at = size_t(y) * lines * f.rb + size_t(x) * bs;
    // After a row the offset has moved along one buffer line by w blocks; this takes it to the
    // start of the next block row. With 640 bytes per line, 80 blocks and 8 lines it is 5120 - 640
    // = 4480.
    size_t next_row = size_t(lines) * f.rb - size_t(w) * bs;
    // Declared outside both loops because a run may continue into the next block row.
    uint32_t skip = 0;
    const uint8_t* mp = map;
    for (uint32_t r = 0; r < h; r++, at += next_row) {
        for (uint32_t pair = 0; pair < w / 2; pair++, at += 2 * bs) {
            if (skip) {
                skip--;
                continue;
            }
            uint8_t b = *mp++;
            int lo = b & 15, hi = b >> 4;
            bool ok;
            if (K == WALK_16) {
                ok = block16(f, lo, at) && block16(f, hi, at + bs);
            } else if (lo == 6) {
                // Neither buffer is touched for skipped pairs, so they keep the current frame's
                // old pixels; the loop's own step still moves the offset on.
                skip = uint32_t(hi) + 1;
                continue;
            } else {
                ok = block8<K == WALK_HALF>(f, lo, at) && block8<K == WALK_HALF>(f, hi, at + bs);
            }
            if (!ok) return MOVIE_ERR_INVALID;
        }
    }
    return MOVIE_OK;
}

}  // namespace

void BuildMovieRowTable() {
    // The index is read as a signed byte: 1 gives one line down, 255 one line up. The table
    // depends on row_bytes and must be rebuilt when that changes.
    for (int b = 0; b < 256; b++) g_movie.row_table[b] = int32_t(int8_t(b)) * int32_t(g_movie.s.row_bytes);
}

int DecodeMovieFrame8(const uint8_t* map, uint32_t map_length, const uint8_t* data, uint32_t length, uint32_t x,
                      uint32_t y, uint32_t w, uint32_t h) {
    return walk<WALK_8>(map, map_length, data, length, x, y, w, h);
}

int DecodeMovieFrameHalf8(const uint8_t* map, uint32_t map_length, const uint8_t* data, uint32_t length,
                          uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    return walk<WALK_HALF>(map, map_length, data, length, x, y, w, h);
}

int DecodeMovieFrame16(const uint8_t* map, uint32_t map_length, const uint8_t* data, uint32_t length, uint32_t x,
                       uint32_t y, uint32_t w, uint32_t h) {
    return walk<WALK_16>(map, map_length, data, length, x, y, w, h);
}

// ---- the older codings ----

namespace {

// Change bits: taken from the top of each 16-bit word; the lowest set bit of
// a word is its stop mark, not a data bit.
struct ChangeBits {
    const uint8_t* p;
    const uint8_t* end;
    uint16_t rest = 0;
    bool loaded = false;
    // 0 or 1, or -1 when the words ran out.
    int take() {
        for (;;) {
            if (!loaded) {
                if (end - p < 2) return -1;
                rest = movie_u16(p);
                p += 2;
                loaded = true;
            }
            // When the shift leaves nothing, b was the stop mark and the next word is loaded.
            // 0xA000 yields 1 and 0 and then its third bit is the mark; 0x0001 yields fifteen
            // zeros; a word of 0 yields nothing.
            int b = rest >> 15;
            rest = uint16_t(rest << 1);
            if (rest) return b;
            loaded = false;
        }
    }
};

// Maps a running block number to its byte offset. The blocks are ordered field by field, and
// within a field row by row; each field starts one buffer line below the one before.
struct OldWalk {
    uint32_t w, h, fields;
    size_t origin, field_bytes, block_row, block_bytes;
    size_t at(uint32_t i) const {
        // For 40 x 25 blocks and 2 fields, number 1041 is field 1, row 1, column 1.
        uint32_t f = i / (w * h), r = (i / w) % h, c = i % w;
        return origin + f * field_bytes + r * block_row + c * block_bytes;
    }
    uint32_t count() const { return w * h * fields; }
};

// The blocks' words: every block's for the plain coding, the changed blocks'
// for the mapped one (null bits); the raw blocks they name.
bool old_words_fit(const uint8_t* bits, uint32_t bits_length, uint32_t words_length, uint32_t blocks,
                   uint32_t* words_used, uint32_t* raws, const uint8_t* words) {
    // A dry run over the same bits and words that decode_old will read, so that its loops need no
    // length checks of their own.
    uint32_t used = 0, raw = 0;
    ChangeBits cb{bits, bits ? bits + bits_length : nullptr};
    for (uint32_t i = 0; i < blocks; i++) {
        if (bits) {
            int b = cb.take();
            if (b < 0) return false;
            if (!b) continue;
        }
        if (words_length / 2 <= used) return false;
        // A word of 0 names a raw block, whose pixels must be present in the data.
        if (movie_u16(words + 2 * used) == 0) raw++;
        used++;
    }
    *words_used = used;
    *raws = raw;
    return true;
}

// Null bits mean that every block has a word. The lengths are checked first, then the frame is
// written in two passes that each reread the bits and words from the start.
int decode_old(const uint8_t* bits, uint32_t bits_length, const uint8_t* words, uint32_t words_length,
               const uint8_t* pixels, uint32_t pixels_length, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    set_update_rect(x, y, w, h, false);
    const MovieStream& s = g_movie.s;
    uint32_t L = s.line_step;
    if (!region_fits(x, y, w, h) || w < 1 || w > 255 || h > 255 || L < 1) return MOVIE_ERR_INVALID;
    uint32_t px = s.truecolour ? 2 : 1;
    Frame f = frame_of_state();
    OldWalk ow{w, h, L, size_t(y) * 8 * L * f.rb + size_t(x) * 8 * px, f.rb, s.block_row_bytes, 8 * px};
    uint32_t used, raws;
    if (!old_words_fit(bits, bits_length, words_length, ow.count(), &used, &raws, words)) return MOVIE_ERR_INVALID;
    uint32_t raw_bytes = 64 * px;
    if (uint64_t(raws) * raw_bytes > pixels_length) return MOVIE_ERR_INVALID;
    // The lines of one block lie line_step buffer lines apart, with those of the other fields
    // between them.
    size_t spacing = size_t(f.rb) * L;
    // Raw blocks are stored in the first pass and copies made in the second, so a copy within the
    // current frame can take its pixels from a raw block that comes later in the order.
    for (int pass = 0; pass < 2; pass++) {
        ChangeBits cb{bits, bits ? bits + bits_length : nullptr};
        const uint8_t* wp = words;
        const uint8_t* pp = pixels;
        for (uint32_t i = 0; i < ow.count(); i++) {
            // The result -1 cannot occur here, since old_words_fit has already drawn the same
            // number of bits.
            if (bits && !cb.take()) continue;
            uint16_t u = movie_u16(wp);
            wp += 2;
            size_t at = ow.at(i);
            if (u == 0) {
                if (pass == 0)
                    for (int k = 0; k < 8; k++, pp += 8 * px) memcpy(f.cur + at + k * spacing, pp, 8 * px);
                continue;
            }
            if (pass == 0) continue;
            // The top bit selects the previous frame. The rest is a distance in pixels with a bias
            // of 16384: 0xC000 is the same place in the previous frame, and 0x3FF8 is 8 pixels to
            // the left in the current one.
            bool from_prev = u >= 0x8000;
            int64_t d = (int64_t(u) - (from_prev ? 49152 : 16384)) * px;
            if (!block_copy(f, at, from_prev, d, 8, 8 * px, uint32_t(spacing))) return MOVIE_ERR_INVALID;
        }
    }
    return MOVIE_OK;
}

}  // namespace

int DecodeMovieFrameOld(const uint8_t* data, uint32_t length, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    // The block words come first, the pixels of the raw blocks after them.
    const MovieStream& s = g_movie.s;
    // Computed in 64 bits so that large sizes cannot wrap and slip under length. A line step of 0
    // counts as 1 here and is refused later by decode_old.
    uint64_t word_bytes = uint64_t(w) * h * (s.line_step ? s.line_step : 1) * 2;
    if (word_bytes > length) {
        set_update_rect(x, y, w, h, false);
        return MOVIE_ERR_INVALID;
    }
    return decode_old(nullptr, 0, data, uint32_t(word_bytes), data + word_bytes, length - uint32_t(word_bytes), x, y,
                      w, h);
}

int DecodeMovieFrameOldMapped(const uint8_t* bits, uint32_t bits_length, const uint8_t* words,
                              uint32_t words_length, const uint8_t* data, uint32_t length, uint32_t x, uint32_t y,
                              uint32_t w, uint32_t h) {
    // Null bits must be caught here, because decode_old would take them for the plain coding and
    // expect a word for every block.
    if (!bits || !words) {
        set_update_rect(x, y, w, h, false);
        return MOVIE_ERR_INVALID;
    }
    return decode_old(bits, bits_length, words, words_length, data, length, x, y, w, h);
}

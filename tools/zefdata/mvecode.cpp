// Coders of MVE video.
#include "tools/zefdata/mvecode.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <map>
#include <string>

namespace {

// ---- pattern codings as laid out in the data ----

enum Rel : int8_t { ANY = 0, LE = 1, GT = 2 };

// A part of a block painted from its own colours: rows of cols cells of
// cw x ch pixels from (x0, y0); its colours and pattern bytes at byte offsets.
struct Part {
    int8_t x0, y0, cols, rows, cw, ch;
    int8_t colours_at, pattern_at;
    // 8-bit: how colours 0 and 1 (and 2 and 3) must compare.
    Rel rel01, rel23;
    // 16-bit: the flag (bit 15) a colour must carry (-1 any) and whether it
    // is used without its flag.
    int8_t flag[4];
    // A flag of 0 or 1, or a set bare, limits the slot to colours with bit 15 clear, because that
    // bit is then a marker and not part of the colour (see slots16).
    bool bare[4];
};

// bytes is the size of the finished coding and colours the number of colour slots in each part.
// Only the first parts elements of part are used.
struct Coding {
    int8_t method, variant, bytes, colours, parts;
    Part part[4];
};

#define P8(x, y, c, r, cw, ch, ca, pa, r01, r23) Part{x, y, c, r, cw, ch, ca, pa, r01, r23, {-1, -1, -1, -1}, {}}

// code_pattern writes no variant number. The variants of one method differ in how their colour
// pairs must compare, and that tells them apart: method 9 has LE/LE, LE/GT, GT/LE and GT/GT. The
// sizes follow from the layout: method 9 variant 0 has 4 colours and 64 cells of 2 bits, 4 + 16 =
// 20 bytes.
const Coding CODINGS8[] = {
    {7, 0, 10, 2, 1, {P8(0, 0, 8, 8, 1, 1, 0, 2, LE, ANY)}},
    {7, 1, 4, 2, 1, {P8(0, 0, 4, 4, 2, 2, 0, 2, GT, ANY)}},
    {8, 0, 16, 2, 4,
     {P8(0, 0, 4, 4, 1, 1, 0, 2, LE, ANY), P8(0, 4, 4, 4, 1, 1, 4, 6, ANY, ANY), P8(4, 0, 4, 4, 1, 1, 8, 10, ANY, ANY),
      P8(4, 4, 4, 4, 1, 1, 12, 14, ANY, ANY)}},
    {8, 1, 12, 2, 2, {P8(0, 0, 4, 8, 1, 1, 0, 2, GT, ANY), P8(4, 0, 4, 8, 1, 1, 6, 8, LE, ANY)}},
    {8, 2, 12, 2, 2, {P8(0, 0, 8, 4, 1, 1, 0, 2, GT, ANY), P8(0, 4, 8, 4, 1, 1, 6, 8, GT, ANY)}},
    {9, 0, 20, 4, 1, {P8(0, 0, 8, 8, 1, 1, 0, 4, LE, LE)}},
    {9, 1, 8, 4, 1, {P8(0, 0, 4, 4, 2, 2, 0, 4, LE, GT)}},
    {9, 2, 12, 4, 1, {P8(0, 0, 4, 8, 2, 1, 0, 4, GT, LE)}},
    {9, 3, 12, 4, 1, {P8(0, 0, 8, 4, 1, 2, 0, 4, GT, GT)}},
    {10, 0, 32, 4, 4,
     {P8(0, 0, 4, 4, 1, 1, 0, 4, LE, ANY), P8(0, 4, 4, 4, 1, 1, 8, 12, ANY, ANY),
      P8(4, 0, 4, 4, 1, 1, 16, 20, ANY, ANY), P8(4, 4, 4, 4, 1, 1, 24, 28, ANY, ANY)}},
    {10, 1, 24, 4, 2, {P8(0, 0, 4, 8, 1, 1, 0, 4, GT, ANY), P8(4, 0, 4, 8, 1, 1, 12, 16, LE, ANY)}},
    {10, 2, 24, 4, 2, {P8(0, 0, 8, 4, 1, 1, 0, 4, GT, ANY), P8(0, 4, 8, 4, 1, 1, 12, 16, GT, ANY)}},
};

#define P16(x, y, c, r, cw, ch, ca, pa, f0, f1, f2, f3, b0, b1, b2, b3) \
    Part{x, y, c, r, cw, ch, ca, pa, ANY, ANY, {f0, f1, f2, f3}, {b0, b1, b2, b3}}

// Here bit 15 of certain stored colours does the work that the colour order does in the 8-bit
// table. Colours take 2 bytes, so method 7 variant 0 needs 4 + 8 = 12 bytes.
const Coding CODINGS16[] = {
    {7, 0, 12, 2, 1, {P16(0, 0, 8, 8, 1, 1, 0, 4, 0, -1, -1, -1, 0, 0, 0, 0)}},
    {7, 1, 6, 2, 1, {P16(0, 0, 4, 4, 2, 2, 0, 4, 1, -1, -1, -1, 1, 1, 0, 0)}},
    {8, 0, 24, 2, 4,
     {P16(0, 0, 4, 4, 1, 1, 0, 4, 0, -1, -1, -1, 0, 0, 0, 0), P16(0, 4, 4, 4, 1, 1, 6, 10, -1, -1, -1, -1, 0, 0, 0, 0),
      P16(4, 0, 4, 4, 1, 1, 12, 16, -1, -1, -1, -1, 0, 0, 0, 0),
      P16(4, 4, 4, 4, 1, 1, 18, 22, -1, -1, -1, -1, 0, 0, 0, 0)}},
    {8, 1, 16, 2, 2,
     {P16(0, 0, 4, 8, 1, 1, 0, 4, 1, -1, -1, -1, 1, 1, 0, 0), P16(4, 0, 4, 8, 1, 1, 8, 12, 0, -1, -1, -1, 0, 0, 0, 0)}},
    {8, 2, 16, 2, 2,
     {P16(0, 0, 8, 4, 1, 1, 0, 4, 1, -1, -1, -1, 1, 1, 0, 0), P16(0, 4, 8, 4, 1, 1, 8, 12, 1, -1, -1, -1, 1, 1, 0, 0)}},
    {9, 0, 24, 4, 1, {P16(0, 0, 8, 8, 1, 1, 0, 8, 0, -1, 0, -1, 1, 0, 1, 0)}},
    {9, 1, 12, 4, 1, {P16(0, 0, 4, 4, 2, 2, 0, 8, 0, -1, 1, -1, 1, 0, 1, 0)}},
    {9, 2, 16, 4, 1, {P16(0, 0, 4, 8, 2, 1, 0, 8, 1, -1, 0, -1, 1, 0, 1, 0)}},
    {9, 3, 16, 4, 1, {P16(0, 0, 8, 4, 1, 2, 0, 8, 1, -1, 1, -1, 1, 0, 1, 0)}},
    {10, 0, 48, 4, 4,
     {P16(0, 0, 4, 4, 1, 1, 0, 8, 0, -1, -1, -1, 0, 0, 0, 0), P16(0, 4, 4, 4, 1, 1, 12, 20, -1, -1, -1, -1, 0, 0, 0, 0),
      P16(4, 0, 4, 4, 1, 1, 24, 32, -1, -1, -1, -1, 0, 0, 0, 0),
      P16(4, 4, 4, 4, 1, 1, 36, 44, -1, -1, -1, -1, 0, 0, 0, 0)}},
    {10, 1, 32, 4, 2,
     {P16(0, 0, 4, 8, 1, 1, 0, 8, 1, -1, -1, -1, 1, 0, 0, 0), P16(4, 0, 4, 8, 1, 1, 16, 24, 0, -1, -1, -1, 0, 0, 0, 0)}},
    {10, 2, 32, 4, 2,
     {P16(0, 0, 8, 4, 1, 1, 0, 8, 1, -1, -1, -1, 1, 0, 0, 0), P16(0, 4, 8, 4, 1, 1, 16, 24, 1, -1, -1, -1, 1, 0, 0, 0)}},
};

template <typename T>
const Coding* find_coding(int method, int variant) {
    // Both tables have 12 rows and share the loop bound below, so a new row needs the bound
    // changed as well.
    const Coding* table = sizeof(T) == 1 ? CODINGS8 : CODINGS16;
    for (int i = 0; i < 12; i++)
        if (table[i].method == method && table[i].variant == variant) return &table[i];
    return nullptr;
}

// The colour of each cell of a part; false when a cell is not of one colour.
template <typename T>
bool cell_colours(const T* px, const Part& p, T* cells) {
    for (int r = 0; r < p.rows; r++)
        for (int c = 0; c < p.cols; c++) {
            int x = p.x0 + c * p.cw, y = p.y0 + r * p.ch;
            T v = px[y * 8 + x];
            for (int j = 0; j < p.ch; j++)
                for (int i = 0; i < p.cw; i++)
                    if (px[(y + j) * 8 + x + i] != v) return false;
            cells[r * p.cols + c] = v;
        }
    return true;
}

template <typename T>
int distinct(const T* v, int n, T* out, int max) {
    int k = 0;
    for (int i = 0; i < n; i++) {
        bool seen = false;
        for (int j = 0; j < k; j++) seen = seen || out[j] == v[i];
        if (seen) continue;
        if (k == max) return -1;
        out[k++] = v[i];
    }
    return k;
}

// 8-bit: two colours in the order the relation asks for.
bool pair8(const uint8_t* set, int n, Rel rel, uint8_t* out) {
    // A pair that no pixel uses must still satisfy the relation, since it helps to mark the
    // variant: 1, 0 for GT and 0, 0 otherwise.
    if (n == 0) {
        out[0] = rel == GT ? 1 : 0;
        out[1] = 0;
        return true;
    }
    uint8_t a = set[0], b = n == 2 ? set[1] : set[0];
    if (a > b) std::swap(a, b);
    if (rel != GT) {
        out[0] = a;
        out[1] = b;
    } else if (a != b) {
        out[0] = b;
        out[1] = a;
    } else {
        // One colour cannot be greater than itself, so a filler is added: 5 becomes 5, 4. Colour 0
        // has nothing below it and goes second, after 1.
        out[0] = a > 0 ? a : 1;
        out[1] = a > 0 ? uint8_t(a - 1) : 0;
    }
    return true;
}

bool slots8(const uint8_t* d, int n, const Part& p, int colours, uint8_t* slots) {
    if (colours == 2) return pair8(d, n, p.rel01, slots);
    // Split the colours between the two pairs.
    for (int mask = 0; mask < (1 << n); mask++) {
        // mask picks the colours of the first pair, and the first split with at most two on each
        // side is taken. Four colours get there at mask 3, three at mask 1, and one or two already
        // at mask 0, with the first pair left empty.
        uint8_t a[4], b[4];
        int na = 0, nb = 0;
        for (int i = 0; i < n; i++) {
            if (mask & (1 << i))
                a[na++] = d[i];
            else
                b[nb++] = d[i];
        }
        if (na > 2 || nb > 2) continue;
        pair8(a, na, p.rel01, slots);
        pair8(b, nb, p.rel23, slots + 2);
        return true;
    }
    return false;
}

// Looks for an order in which each colour with bit 15 set lands in a slot that leaves this bit
// free. Missing colours count as 0 and fit in any slot. In method 7 variant 0 only slot 0 is
// limited, so 0x8001 and 5 are placed as 5, 0x8001, while two colours with the bit set fail.
bool slots16(const uint16_t* d, int n, const Part& p, int colours, uint16_t* slots) {
    uint16_t v[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; i++) v[i] = d[i];
    int order[4] = {0, 1, 2, 3};
    do {
        bool ok = true;
        for (int i = 0; i < colours && ok; i++) {
            uint16_t c = v[order[i]];
            if ((p.flag[i] >= 0 || p.bare[i]) && (c & 0x8000)) ok = false;
        }
        // In a do-while, continue goes to the condition, so the next order is tried. order starts
        // sorted, which next_permutation needs to reach all of them.
        if (!ok) continue;
        for (int i = 0; i < colours; i++) slots[i] = v[order[i]];
        return true;
    } while (std::next_permutation(order, order + colours));
    return false;
}

template <typename T>
void put_colour(Bytes& out, int at, T v) {
    out[size_t(at)] = uint8_t(v);
    if (sizeof(T) == 2) out[size_t(at) + 1] = uint8_t(v >> 8);
}

template <typename T>
bool code_part(const T* px, const Part& p, int colours, Bytes& out) {
    T cells[64], d[4], slots[4];
    if (!cell_colours(px, p, cells)) return false;
    int n = distinct(cells, p.rows * p.cols, d, colours);
    if (n < 0) return false;
    bool ok;
    if constexpr (sizeof(T) == 1)
        ok = slots8(d, n, p, colours, slots);
    else
        ok = slots16(d, n, p, colours, slots);
    if (!ok) return false;
    for (int i = 0; i < colours; i++) {
        T stored = slots[i];
        // The marker goes only into the stored value; slots keeps the plain colour, so the cell
        // search below still matches.
        if (sizeof(T) == 2 && p.flag[i] == 1) stored = T(stored | 0x8000);
        put_colour<T>(out, p.colours_at + i * int(sizeof(T)), stored);
    }
    for (int r = 0; r < p.rows; r++)
        for (int c = 0; c < p.cols; c++) {
            // Each cell colour was given a slot, so the search ends; of two equal slots the lower
            // number is used.
            int k = 0;
            while (slots[k] != cells[r * p.cols + c]) k++;
            if (colours == 2) {
                int bit = p.cols == 8 ? (r * 8 + c) : (r * 4 + c);   // nibbles pack two rows a byte
                out[size_t(p.pattern_at + bit / 8)] |= uint8_t(k << (bit % 8));
            } else {
                // Two bits a cell and four cells a byte, lowest bits first. With 8 columns a row
                // takes two bytes: row 3, column 5 is in byte 3 * 2 + 1 = 7, shifted by 2.
                int at = p.pattern_at + r * (p.cols / 4) + c / 4;
                out[size_t(at)] |= uint8_t(k << (2 * (c % 4)));
            }
        }
    return true;
}

template <typename T>
bool code_pattern(int method, int variant, const T* px, Bytes* out) {
    const Coding* c = find_coding<T>(method, variant);
    if (!c) return false;
    // Filled on the side, so a part that cannot be coded leaves the output as it was. The search
    // in code_block relies on a failed try adding nothing. The zeros matter too, as patterns are
    // set with OR.
    Bytes b(size_t(c->bytes), 0);
    for (int i = 0; i < c->parts; i++)
        if (!code_part<T>(px, c->part[i], c->colours, b)) return false;
    put_bytes(*out, b);
    return true;
}

template <typename T>
bool uniform(const T* px, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++)
            if (px[y * 8 + x] != px[y0 * 8 + x0]) return false;
    return true;
}

template <typename T>
void put_px(Bytes& out, T v) {
    put_u8(out, uint8_t(v));
    if (sizeof(T) == 2) put_u8(out, uint8_t(v >> 8));
}

template <typename T>
bool code_fill(int method, const T* px, Bytes* out) {
    switch (method) {
    case 11:
        for (int i = 0; i < 64; i++) put_px<T>(*out, px[i]);
        return true;
    case 12:
        // All cells are checked before the first one is written, so a failure adds nothing. Cell j
        // = 6 starts at x 4, y 2.
        for (int j = 0; j < 16; j++)
            if (!uniform(px, 2 * (j % 4), 2 * (j / 4), 2, 2)) return false;
        for (int j = 0; j < 16; j++) put_px<T>(*out, px[2 * (j / 4) * 8 + 2 * (j % 4)]);
        return true;
    case 13: {
        static const int QX[4] = {0, 4, 0, 4}, QY[4] = {0, 0, 4, 4};   // TL, TR, BL, BR
        for (int q = 0; q < 4; q++)
            if (!uniform(px, QX[q], QY[q], 4, 4)) return false;
        for (int q = 0; q < 4; q++) put_px<T>(*out, px[QY[q] * 8 + QX[q]]);
        return true;
    }
    case 14:
        if (!uniform(px, 0, 0, 8, 8)) return false;
        put_px<T>(*out, px[0]);
        return true;
    case 15:
        if (sizeof(T) == 2) return false;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                if (px[y * 8 + x] != px[(x + y) & 1]) return false;
        put_px<T>(*out, px[0]);
        put_px<T>(*out, px[1]);
        return true;
    default: return false;
    }
}

}  // namespace

int mve_variants(int method) {
    switch (method) {
    case 7: return 2;
    case 8: return 3;
    case 9: return 4;
    case 10: return 3;
    default: return 1;
    }
}

bool mve_block8(int method, int variant, const uint8_t* px, Bytes* out) {
    if (method >= 7 && method <= 10) return code_pattern<uint8_t>(method, variant, px, out);
    return code_fill<uint8_t>(method, px, out);
}

bool mve_block16(int method, int variant, const uint16_t* px, Bytes* out) {
    if (method >= 7 && method <= 10) return code_pattern<uint16_t>(method, variant, px, out);
    return code_fill<uint16_t>(method, px, out);
}

bool mve_vector_byte(int method, int dx, int dy, uint8_t* out) {
    // Method 3 is method 2 with the vector reversed, so one numbering serves both: -3, -9 is
    // looked up as 3, 9 and gives 56 + 29 + 17 = 102.
    if (method == 3) {
        dx = -dx;
        dy = -dy;
        method = 2;
    }
    int b = -1;
    if (method == 2) {
        // 0..55: dx 8..14, dy 0..7; 56..255: dx -14..14, dy 8 on, 29 to a row.
        if (dy >= 0 && dy <= 7 && dx >= 8 && dx <= 14)
            b = dy * 7 + (dx - 8);
        else if (dy >= 8 && dx >= -14 && dx <= 14)
            b = 56 + (dy - 8) * 29 + (dx + 14);
    } else if (method == 4) {
        if (dx >= -8 && dx <= 7 && dy >= -8 && dy <= 7) b = (dy + 8) * 16 + (dx + 8);
    }
    // Besides vectors outside the ranges, this cuts the last row of method 2: at dy 14, dx 11
    // gives 255 and dx 12 no longer fits in a byte.
    if (b < 0 || b > 255) return false;
    *out = uint8_t(b);
    return true;
}

// ---- the frame coder ----

namespace {

struct Vector {
    int dx, dy;
};

// The vectors a copy method codes, from its byte (the inverse of mve_vector_byte).
bool vector_of(int method, int b, Vector* v) {
    // Tries the vectors one by one. 16 each way is enough, as methods 2 to 4 reach no further than
    // 14 in either direction.
    for (int dy = -16; dy <= 16; dy++)
        for (int dx = -16; dx <= 16; dx++) {
            uint8_t got;
            if (mve_vector_byte(method, dx, dy, &got) && got == b) {
                *v = Vector{dx, dy};
                return true;
            }
        }
    return false;
}

// The vectors of methods 2, 3 and 4 by byte, found once.
struct VectorTable {
    Vector v[3][256];
    bool ok[3][256];
    VectorTable() {
        for (int m = 2; m <= 4; m++)
            for (int b = 0; b < 256; b++) ok[m - 2][b] = vector_of(m, b, &v[m - 2][b]);
    }
};

const VectorTable& vectors() {
    static const VectorTable t;
    return t;
}

// The state of one frame while it is coded. Positions are pixel indices, the same in every buffer.
// next is the picture to reach and prev may be null; work and known are brought up to date block
// by block. vec takes the one-byte vectors of 16-bit frames, main all other block data.
template <typename T>
struct Coder {
    int wb, hb, lines;
    bool half;
    size_t rb;                 // pixels a row
    const T* next;
    const T* prev;
    std::vector<T> work;       // the current buffer as the decoder will have it
    // One entry a pixel, 0 until its content in work is certain; copies from work may not touch
    // such pixels.
    std::vector<uint8_t> known;
    std::vector<uint8_t> methods;
    Bytes main, vec;

    size_t size() const { return rb * size_t(hb) * size_t(lines); }

    void target(size_t at, T* px) const {
        // The block as 8 lines; at half height each kept line twice.
        for (int k = 0; k < 8; k++) memcpy(px + 8 * k, next + at + size_t(half ? k / 2 : k) * rb, 8 * sizeof(T));
    }

    bool same(const T* buf, int64_t src, size_t at, bool need_known) const {
        // Only the first and last pixel of the source are held against the buffer's limits, so a
        // source may run past the end of one row into the next.
        if (src < 0 || src + int64_t(lines - 1) * int64_t(rb) + 8 > int64_t(size())) return false;
        for (int k = 0; k < lines; k++) {
            const T* a = buf + src + int64_t(k) * int64_t(rb);
            if (memcmp(a, next + at + size_t(k) * rb, 8 * sizeof(T)) != 0) return false;
            if (need_known)
                for (int i = 0; i < 8; i++)
                    if (!known[size_t(src + int64_t(k) * int64_t(rb) + i)]) return false;
        }
        return true;
    }

    // A source that shares bytes with the block would be read part-written.
    bool overlaps(int64_t src, size_t at) const {
        int64_t d = src - int64_t(at);
        // m is how many lines a source line lies below a block line, and e the distance between
        // their starts; less than 8 apart, they share pixels. With rows of 320, vector 3, -2 is
        // caught at m = 2, where e is 3.
        for (int m = 1 - lines; m < lines; m++) {
            int64_t e = d + int64_t(m) * int64_t(rb);
            if (e > -8 && e < 8) return true;
        }
        return false;
    }

    int64_t offset(Vector v) const {
        int dy = half ? v.dy / 2 : v.dy;   // halved toward zero
        return int64_t(v.dx) + int64_t(dy) * int64_t(rb);
    }

    bool try_copy(int method, size_t at, Bytes* bytes, bool to_vec) {
        const VectorTable& vt = vectors();
        // Method 4 reads prev, methods 2 and 3 the buffer being written. Only these two need the
        // known and overlap tests, as prev does not change during the frame.
        bool from_prev = method == 4;
        const T* buf = from_prev ? prev : work.data();
        if (!buf) return false;
        for (int b = 0; b < 256; b++) {
            if (!vt.ok[method - 2][b]) continue;
            int64_t src = int64_t(at) + offset(vt.v[method - 2][b]);
            if (!from_prev && overlaps(src, at)) continue;
            if (same(buf, src, at, !from_prev)) {
                put_u8(to_vec ? vec : *bytes, uint8_t(b));
                return true;
            }
        }
        return false;
    }

    // Methods 5 (previous buffer) and 6 (current, 16-bit) with the vector in full.
    bool try_full_vector(bool from_prev, size_t at, Bytes* bytes) {
        const T* buf = from_prev ? prev : work.data();
        if (!buf) return false;
        for (int dy = -16; dy <= 16; dy++)
            for (int dx = -16; dx <= 16; dx++) {
                int64_t src = int64_t(at) + offset(Vector{dx, dy});
                if (!from_prev && overlaps(src, at)) continue;
                if (same(buf, src, at, !from_prev)) {
                    put_u8(*bytes, uint8_t(int8_t(dx)));
                    put_u8(*bytes, uint8_t(int8_t(dy)));
                    return true;
                }
            }
        return false;
    }

    void done(size_t at) {
        // Every coding is exact, so the block in work now equals next. This has to run before the
        // next block is coded, because that one may copy from here.
        for (int k = 0; k < lines; k++) {
            memcpy(work.data() + at + size_t(k) * rb, next + at + size_t(k) * rb, 8 * sizeof(T));
            memset(known.data() + at + size_t(k) * rb, 1, 8);
        }
    }
};

// Steps of the search, cheapest first: a method, and a variant for 7..10;
// -1 .. -4 are the copies 2 to 5 (and 6 in 16-bit colour).
struct Step {
    // The copies stand in the lists under their own method numbers, 2 to 6, with variant 0;
    // code_block uses these numbers to choose between try_copy and try_full_vector.
    int8_t method, variant;
};
// The sizes rise from 1 byte (14, 3, 2, 4) over 2 (15, 5) and 4 (13, and 7 variant 1) to 64 for
// method 11, so the first hit is also a smallest one. Method 11 must stay last, as it accepts any
// block.
const Step ORDER8[] = {{14, 0}, {3, 0}, {2, 0}, {4, 0}, {15, 0}, {5, 0}, {13, 0}, {7, 1}, {9, 1}, {7, 0}, {8, 1},
                       {8, 2},  {9, 2}, {9, 3}, {12, 0}, {8, 0}, {9, 0}, {10, 1}, {10, 2}, {10, 0}, {11, 0}};
// A colour costs 2 bytes here, so the one-byte vectors come before method 14, and 7 variant 1 (6
// bytes) before 13 (8 bytes). Method 15 is left out, as code_fill refuses it for 16-bit pixels.
const Step ORDER16[] = {{3, 0}, {2, 0}, {4, 0}, {14, 0}, {5, 0}, {6, 0}, {7, 1}, {13, 0}, {7, 0}, {9, 1}, {8, 1},
                        {8, 2}, {9, 2}, {9, 3}, {8, 0}, {9, 0}, {12, 0}, {10, 1}, {10, 2}, {10, 0}, {11, 0}};

// Half height keeps every second line, but its checkerboard alternates.
bool half_checker(const uint8_t* px, Bytes* out) {
    for (int k = 0; k < 4; k++)
        for (int x = 0; x < 8; x++)
            if (px[2 * k * 8 + x] != px[(x + k) & 1]) return false;
    put_u8(*out, px[0]);
    put_u8(*out, px[1]);
    return true;
}

template <typename T>
int code_block(Coder<T>& c, size_t at, Bytes* bytes) {
    bool wide = sizeof(T) == 2;
    // The two cases without data come first: 1 leaves the block as it is, 0 takes it from the same
    // place in prev. 1 goes before 0 because make_map folds only pairs of 1 into skip runs.
    if (c.known[at] && c.same(c.work.data(), int64_t(at), at, true)) return 1;
    if (c.prev && c.same(c.prev, int64_t(at), at, false)) return 0;
    T px[64];
    c.target(at, px);
    const Step* order = wide ? ORDER16 : ORDER8;
    size_t steps = wide ? std::size(ORDER16) : std::size(ORDER8);
    for (size_t i = 0; i < steps; i++) {
        const Step& s = order[i];
        int m = s.method;
        bool ok;
        if (m >= 2 && m <= 4)
            ok = c.try_copy(m, at, bytes, wide);
        else if (m == 5 || m == 6)
            ok = c.try_full_vector(m == 5, at, bytes);
        else if constexpr (sizeof(T) == 1)
            ok = c.half && m == 15 ? half_checker(px, bytes) : mve_block8(m, s.variant, px, bytes);
        else
            ok = mve_block16(m, s.variant, px, bytes);
        if (ok) return m;
    }
    return -1;   // never: method 11 gives every block
}

template <typename T>
void code_frame(Coder<T>& c, const T* cur) {
    size_t n = c.size();
    c.work.assign(n, T(0));
    // Without a current buffer the content of work means nothing yet, so pixels become known only
    // as their blocks are done.
    c.known.assign(n, cur ? 1 : 0);
    if (cur) memcpy(c.work.data(), cur, n * sizeof(T));
    for (int r = 0; r < c.hb; r++)
        for (int b = 0; b < c.wb; b++) {
            size_t at = size_t(r) * size_t(c.lines) * c.rb + size_t(b) * 8;
            Bytes bytes;
            int m = code_block(c, at, &bytes);
            c.methods.push_back(uint8_t(m));
            put_bytes(c.main, bytes);
            c.done(at);
        }
}

// The map: a byte a pair, low nibble the left block; runs of unchanged pairs
// become skip runs of 2 to 17 pairs.
Bytes make_map(const std::vector<uint8_t>& m, bool skips) {
    Bytes map;
    // A map byte covers two blocks, so the number of blocks has to be even.
    size_t pairs = m.size() / 2;
    for (size_t p = 0; p < pairs;) {
        size_t run = 0;
        while (skips && p + run < pairs && run < 17 && m[2 * (p + run)] == 1 && m[2 * (p + run) + 1] == 1) run++;
        if (run >= 2) {
            // Low nibble 6 marks a skip run. 8-bit frames do not use method 6, while 16-bit frames
            // do and therefore ask for no skips. 17 pairs is the limit because 15 fills the high
            // nibble: twenty unchanged pairs give 0xF6 and then 0x16.
            put_u8(map, uint8_t(((run - 2) << 4) | 6));
            p += run;
            continue;
        }
        put_u8(map, uint8_t(m[2 * p] | (m[2 * p + 1] << 4)));
        p++;
    }
    return map;
}

}  // namespace

void mve_code_frame8(const uint8_t* next, const uint8_t* cur, const uint8_t* prev, int wb, int hb, bool half,
                     Bytes* map, Bytes* data) {
    Coder<uint8_t> c{wb, hb, half ? 4 : 8, half, size_t(wb) * 8, next, prev, {}, {}, {}, {}, {}};
    code_frame(c, cur);
    put_bytes(*map, make_map(c.methods, true));
    put_bytes(*data, c.main);
}

void mve_code_frame16(const uint16_t* next, const uint16_t* cur, const uint16_t* prev, int wb, int hb, Bytes* map,
                      Bytes* data) {
    Coder<uint16_t> c{wb, hb, 8, false, size_t(wb) * 8, next, prev, {}, {}, {}, {}, {}};
    code_frame(c, cur);
    put_bytes(*map, make_map(c.methods, false));
    // The distance from this field to the vector bytes: 100 bytes in main give 102. With 16 bits
    // for it, main may hold at most 65533 bytes.
    put_u16(*data, uint16_t(2 + c.main.size()));
    put_bytes(*data, c.main);
    put_bytes(*data, c.vec);
}

// ---- the older codings ----

bool mve_block_word(bool from_prev, int offset, uint16_t* out) {
    // Both buffers share one word: 32768 to 65535 mean the previous one, 1 to 32767 the current
    // one. The current range is one shorter so that 0 stays free to announce a raw block.
    int lo = from_prev ? -16384 : -16383;
    if (offset < lo || offset > 16383) return false;
    *out = uint16_t(offset + (from_prev ? 49152 : 16384));
    return true;
}

Bytes mve_change_bits(const std::vector<bool>& bits) {
    Bytes b;
    for (size_t i = 0; i < bits.size(); i += 15) {
        size_t k = std::min<size_t>(15, bits.size() - i);
        uint16_t w = 0;
        for (size_t j = 0; j < k; j++)
            if (bits[i + j]) w = uint16_t(w | (1u << (15 - j)));
        // The flags 1, 0, 1 alone give 0x8000 + 0x2000 and the mark 0x1000, so 0xB000; after 15
        // flags the mark is bit 0.
        w = uint16_t(w | (1u << (15 - k)));   // the stop mark under the data bits
        put_u16(b, w);
    }
    return b;
}

void mve_code_frame_old(const uint8_t* next, const uint8_t* cur, const uint8_t* prev, int wb, int hb, int line_step,
                        int pixel_bytes, bool mapped, Bytes* bits, Bytes* words, Bytes* pixels) {
    size_t row = size_t(wb) * 8 * size_t(pixel_bytes);   // bytes a buffer line
    size_t spacing = row * size_t(line_step);
    size_t line_bytes = 8 * size_t(pixel_bytes);
    auto at_of = [&](int f, int r, int c) { return size_t(f) * row + size_t(r) * spacing * 8 + size_t(c) * line_bytes; };
    auto block = [&](const uint8_t* buf, size_t at) {
        std::string s;
        for (int k = 0; k < 8; k++) s.append(reinterpret_cast<const char*>(buf + at + k * spacing), line_bytes);
        return s;
    };
    std::vector<bool> changed;
    std::map<std::string, size_t> raws;   // content of a raw block -> its place
    for (int f = 0; f < line_step; f++)
        for (int r = 0; r < hb; r++)
            for (int c = 0; c < wb; c++) {
                size_t at = at_of(f, r, c);
                std::string b = block(next, at);
                // An unchanged block leaves a 0 flag and no word. Without a map or a current
                // buffer there is no such way out, and each block gets a word.
                if (mapped && cur && block(cur, at) == b) {
                    changed.push_back(false);
                    continue;
                }
                changed.push_back(true);
                uint16_t w;
                if (prev && block(prev, at) == b && mve_block_word(true, 0, &w)) {
                    put_u16(*words, w);
                    continue;
                }
                auto it = raws.find(b);
                // The word counts in pixels, so the byte distance is divided by the pixel size.
                // When the earlier raw block is too far away for the word, the content is sent raw
                // again, and emplace keeps the first place.
                if (it != raws.end() &&
                    mve_block_word(false, int((int64_t(it->second) - int64_t(at)) / pixel_bytes), &w)) {
                    put_u16(*words, w);
                    continue;
                }
                raws.emplace(b, at);
                put_u16(*words, 0);
                put_bytes(*pixels, b.data(), b.size());
            }
    if (mapped) put_bytes(*bits, mve_change_bits(changed));
}

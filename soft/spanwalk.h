// The span walks that every span path shares, and the plain path itself.
// Each path's file compiles this for its own instruction set, so all of it
// has internal linkage: no copy built for one set can stand in for another.
//
// The fillers walk the state AffineFill keeps: the texel position as one
// offset (v x width + u) and the two fractions at the top of their
// accumulators, so the carry out of an accumulator moves the offset by one
// texel (u) or one texel row (v). Per pixel: v and u accumulators step, the
// texel at the offset is fetched, then the offset moves by step, or
// step_carry when v carried, plus the u carry. The row spans reach the same
// offsets from whole positions (below).
// Every span covers both end pixels; its last pixel repeats the texel before
// it, so a span of n + 1 pixels samples n positions.
#pragma once
#include <cstdint>
#include <cstring>

#include "main/app/viewbuf.h"
#include "soft/raster.h"

// The two sets of each vector path, the Pentium set's twelve kinds first;
// null where this build has no code for the path's instruction set.
extern const SpanRoutine* const span_sets_sse2;
extern const SpanRoutine* const span_sets_sse41;
extern const SpanRoutine* const span_sets_avx2;
// Their rows routines of groups 0..7, the Pentium set's eight first.
extern const SpanRowsRoutine* const span_rows_sse2;
extern const SpanRowsRoutine* const span_rows_sse41;
extern const SpanRowsRoutine* const span_rows_avx2;

namespace {

// The Pentium set's texel sums land below the u fraction, whose low 16 bits
// are otherwise zero: the start and every step are whole 16.16 values moved
// up by 16. The fetch after k steps has summed the texels of the first
// k - 1 pixels, at most 255 (k - 1); below 65536 that sum never carries into
// the fraction, so the texel offsets are those of the family-6 set. Spans of
// up to this many steps therefore take the family-6 loop in both sets.
constexpr int PENTIUM_SAME_STEPS = 65535 / 255 + 1;

struct Walk {
    uint32_t offset;
    uint32_t u_acc, v_acc;
    uint32_t last;  // the texel fetched by the previous pixel
};

struct Steps {
    uint32_t step, step_carry;
    uint32_t du_frac, dv_frac;
};

struct Texels {
    const uint8_t* base;
    uint32_t limit;  // reads without wrap are kept below it
    uint32_t mask;   // wrap kinds: u_mask | v_mask
};

template <bool WRAP>
[[gnu::always_inline]] inline uint8_t fetch(const Texels& t, uint32_t offset) {
    if (WRAP)
        return t.base[offset & t.mask];
    // Coordinates inside the texture never reach the clamp; strays read the
    // last texel instead of whatever lies beyond the block.
    return t.base[offset < t.limit ? offset : t.limit - 1];
}

template <bool KEY>
[[gnu::always_inline]] inline void put(uint8_t* d, uint8_t texel) {
    if (!KEY || texel)
        *d = texel;
}

// n pixels from d in direction DIR, each fetched at the walk's position
// before it steps; returns the next pixel and leaves the last texel.
template <bool KEY, bool WRAP, bool PENTIUM, int DIR>
[[gnu::always_inline]] inline uint8_t* walk(uint8_t* d, int n, Walk& w, const Steps& s, const Texels& t,
                                            uint8_t& texel) {
    // Locals throughout: the byte stores could alias anything in memory.
    uint32_t offset = w.offset, u_acc = w.u_acc, v_acc = w.v_acc, last = w.last;
    const uint32_t step = s.step, step_carry = s.step_carry, du_frac = s.du_frac, dv_frac = s.dv_frac;
    const Texels tl = t;
    uint8_t tx = texel;
#pragma GCC unroll 4
    for (int i = 0; i < n; i++) {
        uint32_t v = v_acc + dv_frac;
        uint32_t v_carry = v < v_acc;
        v_acc = v;
        // The Pentium set holds the u step in the register that receives
        // each texel, so the previous texel rides along below the fraction.
        uint32_t u = u_acc + du_frac + (PENTIUM ? last : 0);
        uint32_t u_carry = u < u_acc;
        u_acc = u;
        tx = fetch<WRAP>(tl, offset);
        if (PENTIUM)
            last = tx;
        offset += (v_carry ? step_carry : step) + u_carry;
        put<KEY>(d, tx);
        d += DIR;
    }
    w.offset = offset;
    w.u_acc = u_acc;
    w.v_acc = v_acc;
    w.last = last;
    texel = tx;
    return d;
}

// n steps written as n + 1 pixels: the last repeats the one before, and with
// no steps the one pixel takes the texel at the position reached.
template <bool KEY, bool WRAP, bool PENTIUM, int DIR>
[[gnu::always_inline]] inline void run(uint8_t* d, int n, Walk& w, const Steps& s, const Texels& t) {
    if (PENTIUM && n <= PENTIUM_SAME_STEPS)
        return run<KEY, WRAP, false, DIR>(d, n, w, s, t);
    if (n <= 0) {
        put<KEY>(d, fetch<WRAP>(t, w.offset));
        return;
    }
    uint8_t texel = 0;
    d = walk<KEY, WRAP, PENTIUM, DIR>(d, n, w, s, t, texel);
    put<KEY>(d, texel);
}

inline Texels span_texels(const SpanParams& p) {
    return {p.texels, p.texel_limit, uint32_t(p.u_mask | p.v_mask)};
}

// Groups 0..7 keep the position whole, which gives the offset of the carry
// walk above to the same bits without its flag chain: u has its integer part
// from bit 32, its fraction in bits 16..31 and, below that, what the Pentium
// set's texel sums leave there; v is 20.12. The offset is
// (v >> 12) x width + (u >> 32).
struct Position {
    int64_t u, v;
    uint32_t last;  // the texel fetched by the previous pixel
};

struct PositionSteps {
    int64_t du, dv;
};

// u in 16.16 and v in 20.12, as the spans take them.
inline Position start_position(float u, float v) {
    return {int64_t(fixed_floor(u, 65536.0f)) * 65536, int64_t(fixed_floor(v, 4096.0f)), 0};
}

inline PositionSteps position_steps(float du, float dv) {
    return {int64_t(fixed_floor(du, 65536.0f)) * 65536, int64_t(fixed_floor(dv, 4096.0f))};
}

inline uint32_t offset_of(int64_t u, int64_t v, int shift) {
    return uint32_t((uint64_t(v >> 12) << shift) + uint64_t(u >> 32));
}

template <bool WRAP>
[[gnu::always_inline]] inline uint8_t fetch_at(const Texels& t, const Position& pos, int shift) {
    return fetch<WRAP>(t, offset_of(pos.u, pos.v, shift));
}

// Whether n steps from pos stay inside the texels, so that the reads need
// no clamp. Both coordinates move linearly, so their ends bound them; the
// Pentium set's sums add at most 255 a pixel below the fraction.
template <bool PENTIUM>
inline bool stays_inside(const Position& pos, const PositionSteps& s, int n, int shift, uint32_t limit) {
    int64_t u1 = pos.u + n * s.du, v1 = pos.v + n * s.dv;
    int64_t u_lo = (pos.u < u1 ? pos.u : u1) >> 32;
    int64_t u_hi = ((pos.u < u1 ? u1 : pos.u) + (PENTIUM ? 255 * int64_t(n) : 0)) >> 32;
    int64_t v_lo = (pos.v < v1 ? pos.v : v1) >> 12;
    int64_t v_hi = (pos.v < v1 ? v1 : pos.v) >> 12;
    int64_t width = int64_t(1) << shift;
    return v_lo * width + u_lo >= 0 && v_hi * width + u_hi < int64_t(limit);
}

template <bool KEY, bool WRAP, bool PENTIUM, bool CLAMP>
[[gnu::always_inline]] inline uint8_t* walk_position(uint8_t* d, int n, Position& pos, const PositionSteps& s,
                                                     const Texels& t, int shift, uint8_t& texel) {
    int64_t u = pos.u, v = pos.v;
    uint32_t last = pos.last;
    const int64_t du = s.du, dv = s.dv;
    const uint8_t* base = t.base;
    const uint32_t limit = t.limit, mask = t.mask;
    uint8_t tx = texel;
    for (int i = 0; i < n; i++) {
        uint32_t offset = offset_of(u, v, shift);
        tx = WRAP ? base[offset & mask] : CLAMP ? base[offset < limit ? offset : limit - 1] : base[offset];
        // The Pentium set holds the u step in the register that receives
        // each texel, so the previous texel rides along below the fraction.
        u += du + (PENTIUM ? int64_t(last) : 0);
        v += dv;
        if (PENTIUM)
            last = tx;
        put<KEY>(d, tx);
        d++;
    }
    pos = {u, v, last};
    texel = tx;
    return d;
}

// n pixels from d, without clamping the reads when they cannot stray.
template <bool KEY, bool WRAP, bool PENTIUM>
[[gnu::always_inline]] inline uint8_t* walk_span(uint8_t* d, int n, Position& pos, const PositionSteps& s,
                                                 const Texels& t, int shift, uint8_t& texel) {
    if (WRAP || stays_inside<PENTIUM>(pos, s, n, shift, t.limit))
        return walk_position<KEY, WRAP, PENTIUM, false>(d, n, pos, s, t, shift, texel);
    return walk_position<KEY, WRAP, PENTIUM, true>(d, n, pos, s, t, shift, texel);
}

// Group 0..3's segments: up to the next column of 32, then 32 at a time,
// then the rest r. The last pixel repeats the one before unless r is 0,
// that is unless the span ends on a column of 32.
inline int first_segment(int left_x, int count) {
    int k = (left_x & 31) ? 32 - (left_x & 31) : 0;
    return k && count >= k ? k : count >= 32 ? 32 : count;
}

inline bool last_repeats(int left_x, int count) {
    return ((left_x + count) & 31) != 0;
}

// Group 0..3: exact at the start, then corrected at every view column that
// is a multiple of 32; the texel position runs on across the corrections,
// only the steps change. Each segment end's division is issued before the
// pixels of the segment ahead of it are written.
template <bool KEY, bool WRAP, bool PENTIUM>
void span_persp_plain(const SpanParams& p) {
    if (PENTIUM && p.count <= PENTIUM_SAME_STEPS)
        return span_persp_plain<KEY, WRAP, false>(p);
    const Texels t = span_texels(p);
    const int shift = p.log2_width;
    const float dw = p.dw_dx, du = p.du_dx, dv = p.dv_dx;
    const float dw32 = p.dw_dx32, du32 = p.du_dx32, dv32 = p.dv_dx32;
    float ww = p.w_left, uz = p.u_left, vz = p.v_left, ue, ve;
    uint8_t* d = p.dest;
    const int count = p.count;
    float z = 1.0f / ww;
    float us = uz * z, vs = vz * z;
    Position pos = start_position(us, vs);
    if (count <= 0) {
        put<KEY>(d, fetch_at<WRAP>(t, pos, shift));
        return;
    }
    auto advance = [&](int steps) __attribute__((always_inline)) {
        if (steps == 32) {
            ww += dw32;
            uz += du32;
            vz += dv32;
        } else {
            float f = float(steps);
            ww += f * dw;
            uz += f * du;
            vz += f * dv;
        }
        float ze = 1.0f / ww;
        ue = uz * ze;
        ve = vz * ze;
    };
    int rest = count, n = first_segment(p.left_x, count);
    advance(n);
    uint8_t texel = 0;
    for (;;) {
        float recip = recip_table[n];
        PositionSteps s = position_steps((ue - us) * recip, (ve - vs) * recip);
        us = ue;
        vs = ve;
        rest -= n;
        int next = rest >= 32 ? 32 : rest;
        if (next > 0)
            advance(next);
        d = walk_span<KEY, WRAP, PENTIUM>(d, n, pos, s, t, shift, texel);
        if (next == 0)
            break;
        n = next;
    }
    // The last pixel repeats the one before; after a segment ending on the
    // span's end it takes the position reached.
    put<KEY>(d, last_repeats(p.left_x, count) ? texel : fetch_at<WRAP>(t, pos, shift));
}

// Group 4..7: both ends exact, constant steps between. The divisor is
// count + 2, as the routines always had it.
template <bool KEY, bool WRAP, bool PENTIUM>
void span_ends_plain(const SpanParams& p) {
    if (PENTIUM && p.count <= PENTIUM_SAME_STEPS)
        return span_ends_plain<KEY, WRAP, false>(p);
    const Texels t = span_texels(p);
    const int shift = p.log2_width, count = p.count;
    uint8_t* d = p.dest;
    float zl = 1.0f / p.w_left, zr = 1.0f / p.w_right;
    float ul = p.u_left * zl, vl = p.v_left * zl;
    float ur = p.u_right * zr, vr = p.v_right * zr;
    Position pos = start_position(ul, vl);
    if (count <= 0) {
        put<KEY>(d, fetch_at<WRAP>(t, pos, shift));
        return;
    }
    float recip = recip_table[count + 2];
    PositionSteps s = position_steps((ur - ul) * recip, (vr - vl) * recip);
    uint8_t texel = 0;
    d = walk_span<KEY, WRAP, PENTIUM>(d, count, pos, s, t, shift, texel);
    put<KEY>(d, texel);
}

// The plain path's filler rows: the carry walk pixel by pixel.
struct PlainRows {
    static PlainRows make(const Steps&, const Texels&, bool) { return {}; }
};

template <bool KEY, bool WRAP, bool PENTIUM, int DIR>
[[gnu::always_inline]] inline void fill_row(uint8_t* d, int n, Walk& w, const Steps& s, const Texels& t,
                                            const PlainRows&) {
    run<KEY, WRAP, PENTIUM, DIR>(d, n, w, s, t);
}

// Group 8..11: one half of an affine triangle, row by row from the long edge
// toward the short edge, leaving the long edge's progress for the next half.
// Rows is what a path's fill_row draws a row with, made once a half.
template <bool KEY, bool WRAP, bool PENTIUM, class Rows>
void fill_half() {
    AffineFill& f = affine_fill;
    if (--f.rows <= 0)
        return;
    const Texels t = {f.texels, f.texel_limit, f.wrap_mask};
    const Steps s = {f.step, f.step_carry, f.du_frac, f.dv_frac};
    const Rows r = Rows::make(s, t, WRAP);
    AffineFill a = f;
    do {
        int left = a.long_x >> 16, right = a.short_x >> 16;
        Walk w = {a.texel_row, a.u_frac, a.v_frac, 0};
        if (a.long_x > a.short_x)
            fill_row<KEY, WRAP, PENTIUM, -1>(a.row_ptr + left, left - right, w, s, t, r);
        else
            fill_row<KEY, WRAP, PENTIUM, 1>(a.row_ptr + left, right - left, w, s, t, r);
        step_fill_row(a, WRAP);
    } while (--a.rows > 0);
    f = a;
}

// The plain path's entry points.
template <bool KEY, bool WRAP, bool PENTIUM>
void span_persp_plain_entry() {
    span_persp_plain<KEY, WRAP, PENTIUM>(span_params);
}

template <bool KEY, bool WRAP, bool PENTIUM>
void span_ends_plain_entry() {
    span_ends_plain<KEY, WRAP, PENTIUM>(span_params);
}

template <bool KEY, bool WRAP, bool PENTIUM>
void fill_affine_plain() {
    fill_half<KEY, WRAP, PENTIUM, PlainRows>();
}

}  // namespace

// The twelve kinds in table order for one register use, from a path's
// three routine templates.
#define SPAN_SET(PERSP, ENDS, FILL, PENTIUM)                                                   \
    PERSP<false, false, PENTIUM>, PERSP<true, false, PENTIUM>, PERSP<false, true, PENTIUM>,    \
        PERSP<true, true, PENTIUM>, ENDS<false, false, PENTIUM>, ENDS<true, false, PENTIUM>,   \
        ENDS<false, true, PENTIUM>, ENDS<true, true, PENTIUM>, FILL<false, false, PENTIUM>,    \
        FILL<true, false, PENTIUM>, FILL<false, true, PENTIUM>, FILL<true, true, PENTIUM>

// The eight rows routines of groups 0..7 in table order for one register
// use.
#define SPAN_ROWS(PERSP, ENDS, PENTIUM)                                                         \
    PERSP<false, false, PENTIUM>, PERSP<true, false, PENTIUM>, PERSP<false, true, PENTIUM>,    \
        PERSP<true, true, PENTIUM>, ENDS<false, false, PENTIUM>, ENDS<true, false, PENTIUM>,   \
        ENDS<false, true, PENTIUM>, ENDS<true, true, PENTIUM>

// The span routines: twelve kinds built from one core, registered twice, as
// the family-6 set and as the Pentium set.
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
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "main/app/viewbuf.h"
#include "soft/raster.h"

SpanParams span_params;
AffineFill affine_fill;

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
[[maybe_unused]] inline Position start_position(float u, float v) {
    return {int64_t(fixed_floor(u, 65536.0f)) * 65536, int64_t(fixed_floor(v, 4096.0f)), 0};
}

[[maybe_unused]] inline PositionSteps position_steps(float du, float dv) {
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

#if defined(__SSE2__)
// The family-6 set's row spans in vectors. The floating-point values sit in
// vectors (u/z, 1/z, v/z, 0), projected to (u, 1, v, 0); every lane does the
// scalar operations of the plain form, in the same order, so the values are
// the same to the bit. Positions are 32-bit lanes (u 16.16 in lane 0, v
// 20.12 in lane 2), pixels go four at a time.
//
// 32-bit positions give offset_of's offsets as long as every position
// fits. The check is made on the floating-point ends instead: with |u| below
// 2^14 and |v| below 2^18 at the start and at every segment end, the fixed
// positions there stay below 2^30 (the floors lose less than one unit a
// step, rounding a few hundred units a segment), and the positions between
// lie between those of the ends. Spans that fail it take the plain form.
struct Vectors {
    __m128 one;
    __m128 scale;  // u to 16.16, v to 20.12
    __m128 limit;  // of |u|, 1, |v|, 0 for the 32-bit positions
    __m128 keep;   // all but lane 3
};

inline Vectors span_vectors() {
    return {_mm_set1_ps(1.0f), _mm_setr_ps(65536.0f, 0.0f, 4096.0f, 0.0f),
            _mm_setr_ps(16384.0f, 2.0f, 262144.0f, 1.0f), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))};
}

// (u/z, 1/z, v/z, 0) from the three floats 1/z, u/z, v/z at p.
inline __m128 load_uwv(const float* p, const Vectors& k) {
    __m128 x = _mm_loadu_ps(p);
    return _mm_and_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 2, 0, 1)), k.keep);
}

// (u, 1, v, 0): u/z and v/z times 1/(1/z).
inline __m128 project(__m128 a, const Vectors& k) {
    return _mm_mul_ps(a, _mm_div_ps(k.one, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 1, 1, 1))));
}

// Whether |u| and |v| of a projection are small enough for 32-bit lanes
// (false for infinities and NaNs).
inline bool small(__m128 e, const Vectors& k) {
    __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), e);
    return _mm_movemask_ps(_mm_cmplt_ps(magnitude, k.limit)) == 15;
}

// fixed_floor of each lane.
inline __m128i fixed_floor4(__m128 value, __m128 one) {
    __m128 f = _mm_mul_ps(value, one);
    __m128i i = _mm_cvttps_epi32(f);
    __m128i down = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), f));
    __m128i indefinite = _mm_cmpeq_epi32(i, _mm_set1_epi32(INT32_MIN));
    return _mm_add_epi32(i, _mm_andnot_si128(indefinite, down));
}

// Lanes 0 and 2 of x times n.
inline __m128i times(__m128i x, int n) {
    return _mm_mul_epu32(x, _mm_set1_epi32(n));
}

// The positions of four pixels from p on, u in u and v in v (lanes 0 and 2
// of p and s).
inline void four_positions(__m128i p, __m128i s, __m128i& u, __m128i& v) {
    __m128i p1 = _mm_add_epi32(p, s), p2 = _mm_add_epi32(p1, s), p3 = _mm_add_epi32(p2, s);
    __m128i a = _mm_unpacklo_epi32(p, p1), b = _mm_unpacklo_epi32(p2, p3);
    __m128i c = _mm_unpackhi_epi32(p, p1), e = _mm_unpackhi_epi32(p2, p3);
    u = _mm_unpacklo_epi64(a, b);
    v = _mm_unpacklo_epi64(c, e);
}

template <int L>
inline __m128i lane_times_4(__m128i s) {
    return _mm_slli_epi32(_mm_shuffle_epi32(s, _MM_SHUFFLE(L, L, L, L)), 2);
}

struct Fetch {
    __m128i shift;  // log2_width as a shift count
    __m128i bound;  // wrap kinds: u_mask | v_mask; else the last texel's offset, biased
    const uint8_t* base;
};

inline Fetch span_fetch(const SpanParams& p, bool wrap) {
    uint32_t bound = wrap ? uint32_t(p.u_mask | p.v_mask) : (p.texel_limit - 1) ^ 0x80000000u;
    return {_mm_cvtsi32_si128(p.log2_width), _mm_set1_epi32(int32_t(bound)), p.texels};
}

// The texels at four lane positions as one little-endian word; reads
// without wrap are clamped as fetch clamps them.
// The texel offsets of four lane positions u, v, through the stack: the
// reads take them from there more cheaply than out of a vector register.
template <bool WRAP>
[[gnu::always_inline]] inline void four_offsets(__m128i u, __m128i v, const Fetch& f, uint32_t* o) {
    __m128i off = _mm_add_epi32(_mm_sll_epi32(_mm_srai_epi32(v, 12), f.shift), _mm_srai_epi32(u, 16));
    if (WRAP) {
        off = _mm_and_si128(off, f.bound);
    } else {
        const __m128i bias = _mm_set1_epi32(INT32_MIN);
        __m128i over = _mm_cmpgt_epi32(_mm_xor_si128(off, bias), f.bound);
        off = _mm_or_si128(_mm_andnot_si128(over, off), _mm_and_si128(over, _mm_xor_si128(f.bound, bias)));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(o), off);
}

template <bool WRAP>
[[gnu::always_inline]] inline uint32_t four_texels(__m128i u, __m128i v, const Fetch& f) {
    alignas(16) uint32_t o[4];
    four_offsets<WRAP>(u, v, f, o);
    const uint8_t* b = f.base;
    return uint32_t(b[o[0]]) | uint32_t(b[o[1]]) << 8 | uint32_t(b[o[2]]) << 16 | uint32_t(b[o[3]]) << 24;
}

// The four texels at lane positions u, v into d .. d + 3 (key kinds: those
// that are not 0); returns the last.
template <bool KEY, bool WRAP>
[[gnu::always_inline]] inline uint8_t copy_four(uint8_t* d, __m128i u, __m128i v, const Fetch& f);

// The bytes of texels that mask selects (key kinds: and that are not 0)
// into the four view bytes at d.
template <bool KEY>
[[gnu::always_inline]] inline void put_four(uint8_t* d, uint32_t texels, uint32_t mask) {
    if (KEY) {
        uint32_t high = (((texels & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | texels) & 0x80808080u;
        mask &= (high >> 7) * 0xFFu;
    }
    if (!KEY && mask == ~0u) {
        memcpy(d, &texels, 4);
        return;
    }
    uint32_t old;
    memcpy(&old, d, 4);
    old ^= (old ^ texels) & mask;
    memcpy(d, &old, 4);
}

template <bool KEY, bool WRAP>
[[gnu::always_inline]] inline uint8_t copy_four(uint8_t* d, __m128i u, __m128i v, const Fetch& f) {
    if (KEY) {
        uint32_t texels = four_texels<WRAP>(u, v, f);
        put_four<KEY>(d, texels, ~0u);
        return uint8_t(texels >> 24);
    }
    alignas(16) uint32_t o[4];
    four_offsets<WRAP>(u, v, f, o);
    const uint8_t* b = f.base;
    d[0] = b[o[0]];
    d[1] = b[o[1]];
    d[2] = b[o[2]];
    return d[3] = b[o[3]];
}

// n >= 1 pixels from d at positions p + i s; returns the last one's texel.
// Four or more end with the four pixels before their end (pixels written
// twice get the same texel); fewer go through a byte mask, so the view
// bytes after them keep their values.
template <bool KEY, bool WRAP>
[[gnu::always_inline]] inline uint8_t walk_four(uint8_t* d, int n, __m128i p, __m128i s, Fetch f) {
    __m128i u, v;
    four_positions(p, s, u, v);
    if (n < 4) {
        uint32_t texels = four_texels<WRAP>(u, v, f);
        put_four<KEY>(d, texels, ~0u >> (8 * (4 - n)));
        return uint8_t(texels >> (8 * (n - 1)));
    }
    __m128i back = times(s, n - 4);
    __m128i u_end = _mm_add_epi32(u, _mm_shuffle_epi32(back, 0)), v_end = _mm_add_epi32(v, _mm_shuffle_epi32(back, 0xAA));
    const __m128i du4 = lane_times_4<0>(s), dv4 = lane_times_4<2>(s);
    uint8_t* end = d + n - 4;
    for (; d < end; d += 4) {
        copy_four<KEY, WRAP>(d, u, v, f);
        u = _mm_add_epi32(u, du4);
        v = _mm_add_epi32(v, dv4);
    }
    return copy_four<KEY, WRAP>(end, u_end, v_end, f);
}

// Advances a by n pixels and returns the projection there; a full segment
// adds the times-32 gradients d32, as the plain form.
inline __m128 advance(__m128& a, int n, __m128 d1, __m128 d32, const Vectors& k) {
    bool full = n == 32;
    a = _mm_add_ps(a, _mm_mul_ps(full ? d32 : d1, _mm_set1_ps(full ? 1.0f : float(n))));
    return project(a, k);
}

inline Position position_of(__m128i pos) {
    return {int64_t(_mm_cvtsi128_si32(pos)) * 65536, int64_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(pos, 0xAA))), 0};
}

inline PositionSteps position_steps_of(__m128i s) {
    Position p = position_of(s);
    return {p.u, p.v};
}

// A span's pixels from its start: four at a time from 32-bit lanes while the
// positions are small, pixel by pixel from the first segment whose end is
// not (and throughout in the Pentium set's long spans). steps gives the
// segments one by one: it returns the steps of the segment of n pixels
// beginning at pixel i, whether its end is small, and the segment after it
// (0 for none). The last pixel repeats the texel before it, or takes the
// position reached.
template <bool KEY, bool WRAP, bool PENTIUM, class Steps_>
[[gnu::always_inline]] inline void walk_row(const SpanParams& p, __m128i pos, bool lanes, int n, bool repeat,
                                            Steps_ steps) {
    const Texels t = span_texels(p);
    const Fetch f = span_fetch(p, WRAP);
    const int shift = p.log2_width;
    const bool sums = PENTIUM && p.count > PENTIUM_SAME_STEPS;
    uint8_t* d = p.dest;
    Position q = position_of(pos);
    uint8_t texel = 0;
    for (;;) {
        bool small_end;
        int next;
        __m128i s = steps(n, small_end, next);
        if (lanes && !small_end) {
            lanes = false;
            q = position_of(pos);
        }
        if (lanes) {
            texel = walk_four<KEY, WRAP>(d, n + (next == 0 && !repeat), pos, s, f);
            pos = _mm_add_epi32(pos, times(s, n));
            d += n;
        } else if (sums) {
            d = walk_span<KEY, WRAP, true>(d, n, q, position_steps_of(s), t, shift, texel);
        } else {
            d = walk_span<KEY, WRAP, false>(d, n, q, position_steps_of(s), t, shift, texel);
        }
        if (next == 0)
            break;
        n = next;
    }
    if (!lanes)
        put<KEY>(d, repeat ? texel : fetch_at<WRAP>(t, q, shift));
    else if (repeat)
        put<KEY>(d, texel);
}

// The one pixel of a span with a count of 0 or less: the start texel.
template <bool KEY, bool WRAP>
[[gnu::always_inline]] inline void one_pixel(const SpanParams& p, __m128i pos, bool lanes) {
    if (lanes)
        walk_four<KEY, WRAP>(p.dest, 1, pos, _mm_setzero_si128(), span_fetch(p, WRAP));
    else
        put<KEY>(p.dest, fetch_at<WRAP>(span_texels(p), position_of(pos), p.log2_width));
}

template <bool KEY, bool WRAP, bool PENTIUM>
[[gnu::noinline]] void span_persp_sse(const SpanParams& p) {
    const Vectors k = span_vectors();
    __m128 a = load_uwv(&p.w_left, k);
    __m128 e = project(a, k);
    __m128i pos = fixed_floor4(e, k.scale);
    bool lanes = (!PENTIUM || p.count <= PENTIUM_SAME_STEPS) && small(e, k);
    if (p.count <= 0)
        return one_pixel<KEY, WRAP>(p, pos, lanes);
    const __m128 d1 = load_uwv(&p.dw_dx, k), d32 = load_uwv(&p.dw_dx32, k);
    int n = first_segment(p.left_x, p.count), rest = p.count;
    __m128 e1 = advance(a, n, d1, d32, k);
    // Each segment end's division goes ahead of the pixels before it.
    walk_row<KEY, WRAP, PENTIUM>(p, pos, lanes, n, last_repeats(p.left_x, p.count),
                                 [&](int m, bool& small_end, int& next) __attribute__((always_inline)) {
                                     __m128i s = fixed_floor4(
                                         _mm_mul_ps(_mm_sub_ps(e1, e), _mm_set1_ps(recip_table[m])), k.scale);
                                     small_end = small(e1, k);
                                     e = e1;
                                     rest -= m;
                                     next = rest >= 32 ? 32 : rest;
                                     if (next > 0)
                                         e1 = advance(a, next, d1, d32, k);
                                     return s;
                                 });
}

template <bool KEY, bool WRAP, bool PENTIUM>
[[gnu::noinline]] void span_ends_sse(const SpanParams& p) {
    const Vectors k = span_vectors();
    __m128 e = project(load_uwv(&p.w_left, k), k);
    __m128i pos = fixed_floor4(e, k.scale);
    bool lanes = (!PENTIUM || p.count <= PENTIUM_SAME_STEPS) && small(e, k);
    if (p.count <= 0)
        return one_pixel<KEY, WRAP>(p, pos, lanes);
    __m128 e1 = project(load_uwv(&p.w_right, k), k);
    walk_row<KEY, WRAP, PENTIUM>(p, pos, lanes, p.count, true,
                                 [&](int m, bool& small_end, int& next) __attribute__((always_inline)) {
                                     small_end = small(e1, k);
                                     next = 0;
                                     return fixed_floor4(
                                         _mm_mul_ps(_mm_sub_ps(e1, e), _mm_set1_ps(recip_table[m + 2])), k.scale);
                                 });
}
#endif

// Group 0..3: exact at the start, then corrected at every view column that
// is a multiple of 32; the texel position runs on across the corrections,
// only the steps change. Each segment end's division is issued before the
// pixels of the segment ahead of it are written.
template <bool KEY, bool WRAP, bool PENTIUM>
void span_persp() {
#if defined(__SSE2__)
    if (PENTIUM && span_params.count <= PENTIUM_SAME_STEPS)
        span_persp_sse<KEY, WRAP, false>(span_params);
    else
        span_persp_sse<KEY, WRAP, PENTIUM>(span_params);
#else
    if (PENTIUM && span_params.count <= PENTIUM_SAME_STEPS)
        return span_persp<KEY, WRAP, false>();
    const SpanParams& p = span_params;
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
#endif
}

// Group 4..7: both ends exact, constant steps between. The divisor is
// count + 2, as the routines always had it.
template <bool KEY, bool WRAP, bool PENTIUM>
void span_ends() {
#if defined(__SSE2__)
    if (PENTIUM && span_params.count <= PENTIUM_SAME_STEPS)
        span_ends_sse<KEY, WRAP, false>(span_params);
    else
        span_ends_sse<KEY, WRAP, PENTIUM>(span_params);
#else
    if (PENTIUM && span_params.count <= PENTIUM_SAME_STEPS)
        return span_ends<KEY, WRAP, false>();
    const SpanParams& p = span_params;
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
#endif
}

#if defined(__SSE2__)
// The family-6 fillers four pixels at a time. After i steps the carry walk
// has moved the offset by i x step, plus (step_carry - step) for each carry
// of the v fraction and 1 for each carry of the u fraction; with the 16
// fraction bits f and df of each apart, the carries are (f + i df) >> 16.
// That holds in 32-bit lanes for rows of up to 65535 steps, and the
// multiplication by step_carry - step is a shift when it is a power of two,
// as the set-up makes it (the texel row pitch).
constexpr int MAX_FILL_LANES_STEPS = 65535;

struct FillLanes {
    __m128i offset, u, v;  // of four pixels in a row
};

struct FillRamps {
    FillLanes ramp;   // 0, 1, 2 and 3 steps
    FillLanes four;   // four steps
    __m128i shift;    // log2 of step_carry - step
    __m128i bound;    // wrap kinds: the wrap mask; else the last texel's offset, biased
    bool usable;      // step_carry - step is a power of two
};

inline __m128i ramp_of(uint32_t d) {
    return _mm_setr_epi32(0, int32_t(d), int32_t(2 * d), int32_t(3 * d));
}

inline FillRamps fill_ramps(const Steps& s, const Texels& t, bool wrap) {
    uint32_t pitch = s.step_carry - s.step, du = s.du_frac >> 16, dv = s.dv_frac >> 16;
    FillRamps r;
    r.ramp = {ramp_of(s.step), ramp_of(du), ramp_of(dv)};
    r.four = {_mm_set1_epi32(int32_t(4 * s.step)), _mm_set1_epi32(int32_t(4 * du)), _mm_set1_epi32(int32_t(4 * dv))};
    r.usable = pitch != 0 && (pitch & (pitch - 1)) == 0;
    r.shift = _mm_cvtsi32_si128(r.usable ? __builtin_ctz(pitch) : 0);
    r.bound = _mm_set1_epi32(int32_t(wrap ? t.mask : (t.limit - 1) ^ 0x80000000u));
    return r;
}

// The lanes of pixels i .. i + 3 of a row walked from w.
inline FillLanes fill_lanes(const Walk& w, const Steps& s, const FillRamps& r, uint32_t i) {
    return {_mm_add_epi32(_mm_set1_epi32(int32_t(w.offset + i * s.step)), r.ramp.offset),
            _mm_add_epi32(_mm_set1_epi32(int32_t((w.u_acc >> 16) + i * (s.du_frac >> 16))), r.ramp.u),
            _mm_add_epi32(_mm_set1_epi32(int32_t((w.v_acc >> 16) + i * (s.dv_frac >> 16))), r.ramp.v)};
}

// The pixels of lanes l at d, d + DIR, d + 2 DIR, d + 3 DIR; returns the
// last one's texel.
template <bool KEY, bool WRAP, int DIR>
[[gnu::always_inline]] inline uint8_t fill_four(uint8_t* d, const FillLanes& l, const FillRamps& r,
                                               const uint8_t* base) {
    __m128i off = _mm_add_epi32(l.offset, _mm_add_epi32(_mm_sll_epi32(_mm_srli_epi32(l.v, 16), r.shift),
                                                        _mm_srli_epi32(l.u, 16)));
    if (WRAP) {
        off = _mm_and_si128(off, r.bound);
    } else {
        const __m128i bias = _mm_set1_epi32(INT32_MIN);
        __m128i over = _mm_cmpgt_epi32(_mm_xor_si128(off, bias), r.bound);
        off = _mm_or_si128(_mm_andnot_si128(over, off), _mm_and_si128(over, _mm_xor_si128(r.bound, bias)));
    }
    alignas(16) uint32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o), off);
    uint8_t t3 = base[o[3]];
    put<KEY>(d, base[o[0]]);
    put<KEY>(d + DIR, base[o[1]]);
    put<KEY>(d + 2 * DIR, base[o[2]]);
    put<KEY>(d + 3 * DIR, t3);
    return t3;
}

// A row of 4 <= n <= MAX_FILL_LANES_STEPS steps as run draws it: the last
// four pixels from n - 4 (pixels written twice get the same texel), then
// the last pixel again.
template <bool KEY, bool WRAP, int DIR>
[[gnu::always_inline]] inline void run_four(uint8_t* d, int n, const Walk& w, const Steps& s, const FillRamps& r,
                                            const uint8_t* base) {
    const FillLanes last = fill_lanes(w, s, r, uint32_t(n - 4));
    FillLanes l = fill_lanes(w, s, r, 0);
    uint8_t* end = d + DIR * (n - 4);
    for (int i = 4; i < n; i += 4) {
        fill_four<KEY, WRAP, DIR>(d, l, r, base);
        l.offset = _mm_add_epi32(l.offset, r.four.offset);
        l.u = _mm_add_epi32(l.u, r.four.u);
        l.v = _mm_add_epi32(l.v, r.four.v);
        d += 4 * DIR;
    }
    put<KEY>(end + 4 * DIR, fill_four<KEY, WRAP, DIR>(end, last, r, base));
}
#endif

// One row of a filler from the long edge's column to the short edge's.
template <bool KEY, bool WRAP, bool PENTIUM, int DIR>
[[gnu::always_inline]] inline void fill_row(uint8_t* d, int n, Walk& w, const Steps& s, const Texels& t,
                                            const void* ramps) {
#if defined(__SSE2__)
    const FillRamps& r = *static_cast<const FillRamps*>(ramps);
    if ((!PENTIUM || n <= PENTIUM_SAME_STEPS) && n >= 4 && n <= MAX_FILL_LANES_STEPS && r.usable)
        return run_four<KEY, WRAP, DIR>(d, n, w, s, r, t.base);
#else
    (void)ramps;
#endif
    run<KEY, WRAP, PENTIUM, DIR>(d, n, w, s, t);
}

// Group 8..11: one half of an affine triangle, row by row from the long edge
// toward the short edge, leaving the long edge's progress for the next half.
template <bool KEY, bool WRAP, bool PENTIUM>
void fill_affine() {
    AffineFill& f = affine_fill;
    if (--f.rows <= 0)
        return;
    const Texels t = {f.texels, f.texel_limit, f.wrap_mask};
    const Steps s = {f.step, f.step_carry, f.du_frac, f.dv_frac};
#if defined(__SSE2__)
    const FillRamps ramps = fill_ramps(s, t, WRAP);
    const void* r = &ramps;
#else
    const void* r = nullptr;
#endif
    AffineFill a = f;
    do {
        int left = a.long_x >> 16, right = a.short_x >> 16;
        Walk w = {a.texel_row, a.u_frac, a.v_frac, 0};
        if (a.long_x > a.short_x)
            fill_row<KEY, WRAP, PENTIUM, -1>(a.row_ptr + left, left - right, w, s, t, r);
        else
            fill_row<KEY, WRAP, PENTIUM, 1>(a.row_ptr + left, right - left, w, s, t, r);
        uint32_t v = a.v_frac + a.row_dv_frac;
        uint32_t v_carry = v < a.v_frac;
        a.v_frac = v;
        uint32_t u = a.u_frac + a.row_du_frac;
        uint32_t u_carry = u < a.u_frac;
        a.u_frac = u;
        a.texel_row += (v_carry ? a.row_step_carry : a.row_step) + u_carry;
        if (WRAP)
            a.texel_row &= a.wrap_mask;
        a.long_x = int32_t(uint32_t(a.long_x) + uint32_t(a.long_dx));
        a.short_x = int32_t(uint32_t(a.short_x) + uint32_t(a.short_dx));
        a.row_ptr += VIEW_PITCH;
    } while (--a.rows > 0);
    f = a;
}

}  // namespace

// The twelve kinds in table order for one register use.
#define SPAN_SET(PENTIUM)                                                   \
    {                                                                       \
        span_persp<false, false, PENTIUM>, span_persp<true, false, PENTIUM>, \
        span_persp<false, true, PENTIUM>, span_persp<true, true, PENTIUM>,   \
        span_ends<false, false, PENTIUM>, span_ends<true, false, PENTIUM>,   \
        span_ends<false, true, PENTIUM>, span_ends<true, true, PENTIUM>,     \
        fill_affine<false, false, PENTIUM>, fill_affine<true, false, PENTIUM>, \
        fill_affine<false, true, PENTIUM>, fill_affine<true, true, PENTIUM>, \
    }

const SpanRoutine span_set_family6[SPAN_KINDS] = SPAN_SET(false);
const SpanRoutine span_set_pentium[SPAN_KINDS] = SPAN_SET(true);
// Until start-up chooses, the set of every processor that is not family 6.
SpanRoutine SpanTable[SPAN_KINDS] = SPAN_SET(true);

void select_span_set(int family6) {
    memcpy(SpanTable, family6 ? span_set_family6 : span_set_pentium, sizeof SpanTable);
}

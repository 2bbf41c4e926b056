// The span routines in vectors, for the instruction set the including file
// is compiled for (SSE2 at least); it names the table of its two sets
// SPAN_VECTOR_SETS. Every lane does the plain path's operations in the same
// order, so every path gives the same pixels.
#pragma once
#include <emmintrin.h>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "soft/spanwalk.h"

namespace {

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

// (u/z, 1/z, v/z, 0) from x, 1/z, u/z, v/z.
inline __m128 uwv(__m128 x, const Vectors& k) {
    return _mm_and_ps(_mm_shuffle_ps(x, x, _MM_SHUFFLE(0, 3, 1, 2)), k.keep);
}

inline __m128 load_uwv(const float* block, const Vectors& k) {
    return uwv(_mm_load_ps(block), k);
}

// One row's part of the parameters: its first pixel, column and count, and
// x, 1/z, u/z, v/z at both ends.
struct RowSpan {
    uint8_t* dest;
    int left_x, count;
    __m128 left, right;
};

inline RowSpan row_of(const SpanParams& p) {
    return {p.dest, p.left_x, p.count, _mm_load_ps(&p.x_left), _mm_load_ps(&p.x_right)};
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
#if defined(__SSE4_1__)
    // Floored first, the truncation is exact in range and answers the
    // integer indefinite itself out of range.
    return _mm_cvttps_epi32(_mm_floor_ps(f));
#else
    __m128i i = _mm_cvttps_epi32(f);
    __m128i down = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), f));
    __m128i indefinite = _mm_cmpeq_epi32(i, _mm_set1_epi32(INT32_MIN));
    return _mm_add_epi32(i, _mm_andnot_si128(indefinite, down));
#endif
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

// Texel offsets without wrap past the last texel read the last texel, the
// offsets compared without sign as fetch compares them. SSE2 compares with
// sign only, so its bound is biased by 2^31.
inline uint32_t clamp_bound(uint32_t limit) {
#if defined(__SSE4_1__)
    return limit - 1;
#else
    return (limit - 1) ^ 0x80000000u;
#endif
}

inline __m128i clamp_offsets(__m128i off, __m128i bound) {
#if defined(__SSE4_1__)
    return _mm_min_epu32(off, bound);
#else
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    __m128i over = _mm_cmpgt_epi32(_mm_xor_si128(off, bias), bound);
    return _mm_or_si128(_mm_andnot_si128(over, off), _mm_and_si128(over, _mm_xor_si128(bound, bias)));
#endif
}

struct Fetch {
    __m128i shift;  // log2_width as a shift count
    __m128i bound;  // wrap kinds: u_mask | v_mask; else the last texel's offset, biased
    const uint8_t* base;
};

inline Fetch span_fetch(const SpanParams& p, bool wrap) {
    uint32_t bound = wrap ? uint32_t(p.u_mask | p.v_mask) : clamp_bound(p.texel_limit);
    return {_mm_cvtsi32_si128(p.log2_width), _mm_set1_epi32(int32_t(bound)), p.texels};
}

// What every row of a triangle shares: the constants, the gradients in
// lanes and the texels, made once for all its rows.
struct RowShared {
    Vectors k;
    __m128 d1, d32;  // of (u/z, 1/z, v/z, 0) per pixel and per 32
    Texels t;
    Fetch f;
    int shift;
#if defined(__AVX2__)
    __m256i row_shift;  // JoinedLanes' shifts to texel rows
#endif
};

inline RowShared row_shared(const SpanParams& p, bool wrap) {
    const Vectors k = span_vectors();
    return {k,
            load_uwv(&p.dx_dx, k),
            load_uwv(&p.dx_dx32, k),
            span_texels(p),
            span_fetch(p, wrap),
            p.log2_width,
#if defined(__AVX2__)
            _mm256_setr_epi32(0, 0, 0, 0, p.log2_width, p.log2_width, p.log2_width, p.log2_width)
#endif
    };
}

// Offsets without wrap past the last texel are clamped as fetch clamps them.
template <bool WRAP>
[[gnu::always_inline]] inline __m128i inside(__m128i off, __m128i bound) {
    return WRAP ? _mm_and_si128(off, bound) : clamp_offsets(off, bound);
}

// The texels at four offsets as one little-endian word. The offsets are
// read as four words (the compiler takes them from the register; forcing
// them through memory measured slower).
[[gnu::always_inline]] inline uint32_t texels_at(__m128i off, const uint8_t* b) {
    alignas(16) uint32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o), off);
    return uint32_t(b[o[0]]) | uint32_t(b[o[1]]) << 8 | uint32_t(b[o[2]]) << 16 | uint32_t(b[o[3]]) << 24;
}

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

// The four texels at offsets off into d .. d + 3 (key kinds: those that are
// not 0); returns the last.
template <bool KEY>
[[gnu::always_inline]] inline uint8_t copy_at(uint8_t* d, __m128i off, const uint8_t* b) {
    if (KEY) {
        uint32_t texels = texels_at(off, b);
        put_four<KEY>(d, texels, ~0u);
        return uint8_t(texels >> 24);
    }
    alignas(16) uint32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o), off);
    d[0] = b[o[0]];
    d[1] = b[o[1]];
    d[2] = b[o[2]];
    return d[3] = b[o[3]];
}

// The positions of four pixels in a row, u and v in lanes of their own,
// stepped four pixels at a time.
struct SplitLanes {
    __m128i u, v, du4, dv4;

    // Pixels 0..3 from p on by steps s (u and v in lanes 0 and 2).
    static SplitLanes make(__m128i p, __m128i s, const RowShared&) {
        SplitLanes l;
        four_positions(p, s, l.u, l.v);
        l.du4 = lane_times_4<0>(s);
        l.dv4 = lane_times_4<2>(s);
        return l;
    }
    template <bool WRAP>
    __m128i offsets(const Fetch& f) const {
        return inside<WRAP>(_mm_add_epi32(_mm_sll_epi32(_mm_srai_epi32(v, 12), f.shift), _mm_srai_epi32(u, 16)),
                            f.bound);
    }
    void step() {
        u = _mm_add_epi32(u, du4);
        v = _mm_add_epi32(v, dv4);
    }
    // The lanes k pixels on, from steps s.
    SplitLanes moved(__m128i s, int k) const {
        __m128i back = times(s, k);
        return {_mm_add_epi32(u, _mm_shuffle_epi32(back, 0)), _mm_add_epi32(v, _mm_shuffle_epi32(back, 0xAA)), du4,
                dv4};
    }
};

#if defined(__AVX2__)
// The same with u in the low half of one register and v in the high half,
// so that one operation steps both and one shifts both.
struct JoinedLanes {
    __m256i uv, duv, duv4;
    __m256i row_shift;  // 0 for u, log2_width for v

    static JoinedLanes make(__m128i p, __m128i s, const RowShared& sh) {
        const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
        JoinedLanes l;
        l.duv = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(s), spread);
        l.uv = _mm256_add_epi32(_mm256_permutevar8x32_epi32(_mm256_castsi128_si256(p), spread),
                                _mm256_mullo_epi32(l.duv, _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3)));
        l.duv4 = _mm256_slli_epi32(l.duv, 2);
        l.row_shift = sh.row_shift;
        return l;
    }
    template <bool WRAP>
    __m128i offsets(const Fetch& f) const {
        __m256i whole = _mm256_srav_epi32(uv, _mm256_setr_epi32(16, 16, 16, 16, 12, 12, 12, 12));
        __m256i w = _mm256_sllv_epi32(whole, row_shift);
        return inside<WRAP>(_mm_add_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)), f.bound);
    }
    void step() { uv = _mm256_add_epi32(uv, duv4); }
    JoinedLanes moved(__m128i, int k) const {
        JoinedLanes l = *this;
        l.uv = _mm256_add_epi32(uv, _mm256_mullo_epi32(duv, _mm256_set1_epi32(k)));
        return l;
    }
};
using Lanes = JoinedLanes;
#else
using Lanes = SplitLanes;
#endif

// n >= 1 pixels from d at positions p + i s; returns the last one's texel.
// Four or more end with the four pixels before their end (pixels written
// twice get the same texel); fewer go through a byte mask, so the view
// bytes after them keep their values.
template <bool KEY, bool WRAP>
[[gnu::always_inline]] inline uint8_t walk_four(uint8_t* d, int n, __m128i p, __m128i s, const RowShared& sh) {
    const Fetch& f = sh.f;
    Lanes l = Lanes::make(p, s, sh);
    if (n < 4) {
        uint32_t texels = texels_at(l.offsets<WRAP>(f), f.base);
        put_four<KEY>(d, texels, ~0u >> (8 * (4 - n)));
        return uint8_t(texels >> (8 * (n - 1)));
    }
    const Lanes last = l.moved(s, n - 4);
    uint8_t* end = d + n - 4;
    for (; d < end; d += 4) {
        copy_at<KEY>(d, l.offsets<WRAP>(f), f.base);
        l.step();
    }
    return copy_at<KEY>(end, last.offsets<WRAP>(f), f.base);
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
// not (and throughout in the Pentium set's long spans). The first segment
// has n pixels, steps s, an end that is small or not and the segment after
// it next (0 for none); steps gives the segments after it one by one: it
// returns the steps of the segment of n pixels, whether its end is small,
// and the segment after it. The last pixel repeats the texel before it, or
// takes the position reached.
template <bool KEY, bool WRAP, bool PENTIUM, class Steps_>
[[gnu::always_inline]] inline void walk_row(const RowShared& sh, uint8_t* d, int count, __m128i pos, bool lanes,
                                            int n, bool repeat, __m128i s, bool small_end, int next, Steps_ steps) {
    const Texels& t = sh.t;
    const int shift = sh.shift;
    const bool sums = PENTIUM && count > PENTIUM_SAME_STEPS;
    // The plain walk's position, made when it takes over.
    Position q = lanes ? Position{} : position_of(pos);
    uint8_t texel = 0;
    for (;;) {
        if (lanes && !small_end) {
            lanes = false;
            q = position_of(pos);
        }
        if (lanes) {
            texel = walk_four<KEY, WRAP>(d, n + (next == 0 && !repeat), pos, s, sh);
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
        s = steps(n, small_end, next);
    }
    if (!lanes)
        put<KEY>(d, repeat ? texel : fetch_at<WRAP>(t, q, shift));
    else if (repeat)
        put<KEY>(d, texel);
}

// The one pixel of a span with a count of 0 or less: the start texel.
template <bool KEY, bool WRAP>
[[gnu::always_inline]] inline void one_pixel(const RowShared& sh, uint8_t* d, __m128i pos, bool lanes) {
    if (lanes)
        walk_four<KEY, WRAP>(d, 1, pos, _mm_setzero_si128(), sh);
    else
        put<KEY>(d, fetch_at<WRAP>(sh.t, position_of(pos), sh.shift));
}

// Group 0..3's segment ends, stepped one segment ahead of the pixels.
struct PerspEnds {
    __m128 a;      // (u/z, 1/z, v/z, 0) at the end reached
    __m128 e, e1;  // projections at the current segment's start and end
    int rest;      // steps from the current segment's start to the span's end
};

// The steps of the current segment of m pixels and whether its end is
// small; then the next segment (0 for none) becomes current and its end's
// division is issued.
[[gnu::always_inline]] inline __m128i persp_step(PerspEnds& s, const RowShared& sh, int m, bool& small_end,
                                                 int& next) {
    const Vectors& k = sh.k;
    __m128i steps = fixed_floor4(_mm_mul_ps(_mm_sub_ps(s.e1, s.e), _mm_set1_ps(recip_table[m])), k.scale);
    small_end = small(s.e1, k);
    s.e = s.e1;
    s.rest -= m;
    next = s.rest >= 32 ? 32 : s.rest;
    if (next > 0)
        s.e1 = advance(s.a, next, sh.d1, sh.d32, k);
    return steps;
}

// The rest of a span pixel by pixel, from the segment of n pixels whose
// end is not small (its steps s, the segment after it next), as walk_row
// goes on once the lanes give way.
template <bool KEY, bool WRAP>
[[gnu::noinline]] void persp_plain_rest(const RowShared& sh, uint8_t* d, __m128i pos, int n, bool repeat, __m128i s,
                                        PerspEnds ends, int next) {
    Position q = position_of(pos);
    uint8_t texel = 0;
    for (;;) {
        d = walk_span<KEY, WRAP, false>(d, n, q, position_steps_of(s), sh.t, sh.shift, texel);
        if (next == 0)
            break;
        n = next;
        bool small_end;
        s = persp_step(ends, sh, n, small_end, next);
    }
    put<KEY>(d, repeat ? texel : fetch_at<WRAP>(sh.t, q, sh.shift));
}

// A span of group 0..3 whose start is small, in lanes segment by segment
// while the segment ends are small too, from the first segment's n pixels,
// steps s and the segment after it next.
template <bool KEY, bool WRAP>
[[gnu::always_inline]] inline void persp_lanes(const RowShared& sh, uint8_t* d, __m128i pos, int n, bool repeat,
                                               PerspEnds ends, __m128i s, bool small_end, int next) {
    for (;;) {
        if (!small_end)
            return persp_plain_rest<KEY, WRAP>(sh, d, pos, n, repeat, s, ends, next);
        if (next == 0) {
            uint8_t texel = walk_four<KEY, WRAP>(d, n + !repeat, pos, s, sh);
            if (repeat)
                put<KEY>(d + n, texel);
            return;
        }
        walk_four<KEY, WRAP>(d, n, pos, s, sh);
        pos = _mm_add_epi32(pos, times(s, n));
        d += n;
        n = next;
        s = persp_step(ends, sh, n, small_end, next);
    }
}

// What a row's pixels start from, made before they are drawn: the start
// position, the first segment and its steps, and for group 0..3 the next
// segment end's division issued. Made for several rows at once, the rows'
// divisions overlap, and no row's pixels wait for them.
struct RowStart {
    uint8_t* dest;
    int count;
    // Only for the Pentium set's long spans, which take its own routine.
    int left_x;
    __m128 left, right;
    PerspEnds ends;
    __m128i pos, s;
    int n, next;
    bool lanes, small_end, repeat;
};

template <bool ENDS, bool PENTIUM>
[[gnu::always_inline]] inline void start_row(const RowShared& sh, const RowSpan& r, RowStart& st) {
    const Vectors& k = sh.k;
    st.dest = r.dest;
    st.count = r.count;
    PerspEnds& ends = st.ends;
    ends.a = uwv(r.left, k);
    ends.e = project(ends.a, k);
    st.pos = fixed_floor4(ends.e, k.scale);
    st.lanes = (!PENTIUM || r.count <= PENTIUM_SAME_STEPS) && small(ends.e, k);
    if (r.count <= 0)
        return;
    if (ENDS) {
        ends.e1 = project(uwv(r.right, k), k);
        st.n = r.count;
        st.next = 0;
        st.repeat = true;
        st.small_end = small(ends.e1, k);
        st.s = fixed_floor4(_mm_mul_ps(_mm_sub_ps(ends.e1, ends.e), _mm_set1_ps(recip_table[r.count + 2])), k.scale);
        return;
    }
    st.n = first_segment(r.left_x, r.count);
    ends.rest = r.count;
    ends.e1 = advance(ends.a, st.n, sh.d1, sh.d32, k);
    st.repeat = last_repeats(r.left_x, r.count);
    st.s = persp_step(ends, sh, st.n, st.small_end, st.next);
}

template <bool ENDS, bool KEY, bool WRAP, bool PENTIUM>
[[gnu::always_inline]] inline void draw_row(const RowShared& sh, RowStart& st) {
    if (st.count <= 0)
        return one_pixel<KEY, WRAP>(sh, st.dest, st.pos, st.lanes);
    if (ENDS) {
        walk_row<KEY, WRAP, PENTIUM>(sh, st.dest, st.count, st.pos, st.lanes, st.n, true, st.s, st.small_end, 0,
                                     [](int, bool&, int&) { return _mm_setzero_si128(); });
    } else if (!PENTIUM && st.lanes) {
        persp_lanes<KEY, WRAP>(sh, st.dest, st.pos, st.n, st.repeat, st.ends, st.s, st.small_end, st.next);
    } else {
        walk_row<KEY, WRAP, PENTIUM>(sh, st.dest, st.count, st.pos, st.lanes, st.n, st.repeat, st.s, st.small_end,
                                     st.next, [&](int m, bool& small_end, int& next) __attribute__((always_inline)) {
                                         return persp_step(st.ends, sh, m, small_end, next);
                                     });
    }
}

// A row of group 0..3 (ENDS false) or 4..7 from what the triangle's rows
// share and the row's r.
template <bool ENDS, bool KEY, bool WRAP, bool PENTIUM>
[[gnu::noinline]] void span_row_sse(const SpanParams& p, const RowSpan& r) {
    const RowShared sh = row_shared(p, WRAP);
    RowStart st;
    start_row<ENDS, PENTIUM>(sh, r, st);
    draw_row<ENDS, KEY, WRAP, PENTIUM>(sh, st);
}

// The row spans' entry points: the Pentium set's short spans are the
// family-6 set's.
template <bool ENDS, bool KEY, bool WRAP, bool PENTIUM>
void span_vec() {
    RowSpan r = row_of(span_params);
    if (PENTIUM && r.count <= PENTIUM_SAME_STEPS)
        span_row_sse<ENDS, KEY, WRAP, false>(span_params, r);
    else
        span_row_sse<ENDS, KEY, WRAP, PENTIUM>(span_params, r);
}

template <bool KEY, bool WRAP, bool PENTIUM>
void span_persp_vec() {
    span_vec<false, KEY, WRAP, PENTIUM>();
}

template <bool KEY, bool WRAP, bool PENTIUM>
void span_ends_vec() {
    span_vec<true, KEY, WRAP, PENTIUM>();
}

// Rows set up this many at a time before any of them is drawn.
constexpr int ROW_BATCH = 32;

// Their rows routines: the triangle's parameters copied once, so that the
// view bytes written cannot change them, and what its rows share made
// once; the Pentium set's long spans go through its routine.
template <bool ENDS, bool KEY, bool WRAP, bool PENTIUM>
void span_rows_vec(uint8_t* row, int n, SpanEdge& left, SpanEdge& right) {
    const SpanParams p = span_params;
    const RowShared sh = row_shared(p, WRAP);
    RowStart st[ROW_BATCH];
    for (; n > 0; n -= ROW_BATCH, row += ROW_BATCH * VIEW_PITCH) {
        int m = n < ROW_BATCH ? n : ROW_BATCH, i = 0;
        walk_edge_rows(row, m, left, right, [&](uint8_t* dest, int lx, int count, SpanLanes l, SpanLanes r) {
            RowSpan s = {dest, lx, count, __m128(l), __m128(r)};
            start_row<ENDS, false>(sh, s, st[i]);
            if (PENTIUM && count > PENTIUM_SAME_STEPS) {
                st[i].left_x = lx;
                st[i].left = s.left;
                st[i].right = s.right;
            }
            i++;
        });
        for (i = 0; i < m; i++) {
            if (PENTIUM && st[i].count > PENTIUM_SAME_STEPS)
                span_row_sse<ENDS, KEY, WRAP, true>(p,
                                                    {st[i].dest, st[i].left_x, st[i].count, st[i].left, st[i].right});
            else
                draw_row<ENDS, KEY, WRAP, false>(sh, st[i]);
        }
    }
}

template <bool KEY, bool WRAP, bool PENTIUM>
void span_persp_rows(uint8_t* row, int n, SpanEdge& left, SpanEdge& right) {
    span_rows_vec<false, KEY, WRAP, PENTIUM>(row, n, left, right);
}

template <bool KEY, bool WRAP, bool PENTIUM>
void span_ends_rows(uint8_t* row, int n, SpanEdge& left, SpanEdge& right) {
    span_rows_vec<true, KEY, WRAP, PENTIUM>(row, n, left, right);
}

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
    FillLanes one;    // one step
    __m128i shift;    // log2 of step_carry - step
    __m128i bound;    // wrap kinds: the wrap mask; else the last texel's offset, biased
    bool usable;      // step_carry - step is a power of two
    static FillRamps make(const Steps& s, const Texels& t, bool wrap);
};

inline __m128i ramp_of(uint32_t d) {
    return _mm_setr_epi32(0, int32_t(d), int32_t(2 * d), int32_t(3 * d));
}

inline FillRamps fill_ramps(const Steps& s, const Texels& t, bool wrap) {
    uint32_t pitch = s.step_carry - s.step, du = s.du_frac >> 16, dv = s.dv_frac >> 16;
    FillRamps r;
    r.ramp = {ramp_of(s.step), ramp_of(du), ramp_of(dv)};
    r.four = {_mm_set1_epi32(int32_t(4 * s.step)), _mm_set1_epi32(int32_t(4 * du)), _mm_set1_epi32(int32_t(4 * dv))};
    r.one = {_mm_set1_epi32(int32_t(s.step)), _mm_set1_epi32(int32_t(du)), _mm_set1_epi32(int32_t(dv))};
    r.usable = pitch != 0 && (pitch & (pitch - 1)) == 0;
    r.shift = _mm_cvtsi32_si128(r.usable ? __builtin_ctz(pitch) : 0);
    r.bound = _mm_set1_epi32(int32_t(wrap ? t.mask : clamp_bound(t.limit)));
    return r;
}

// The lanes of pixels i .. i + 3 of a row walked from w.
inline FillLanes fill_lanes(const Walk& w, const Steps& s, const FillRamps& r, uint32_t i) {
    return {_mm_add_epi32(_mm_set1_epi32(int32_t(w.offset + i * s.step)), r.ramp.offset),
            _mm_add_epi32(_mm_set1_epi32(int32_t((w.u_acc >> 16) + i * (s.du_frac >> 16))), r.ramp.u),
            _mm_add_epi32(_mm_set1_epi32(int32_t((w.v_acc >> 16) + i * (s.dv_frac >> 16))), r.ramp.v)};
}

// The texels at offsets off into d, d + DIR, d + 2 DIR, d + 3 DIR (key
// kinds: those that are not 0); returns the last.
template <bool KEY, int DIR>
[[gnu::always_inline]] inline uint8_t put_four_of(uint8_t* d, __m128i off, const uint8_t* base) {
    alignas(16) uint32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o), off);
    uint8_t t3 = base[o[3]];
    put<KEY>(d, base[o[0]]);
    put<KEY>(d + DIR, base[o[1]]);
    put<KEY>(d + 2 * DIR, base[o[2]]);
    put<KEY>(d + 3 * DIR, t3);
    return t3;
}

// The pixels of lanes l at d, d + DIR, d + 2 DIR, d + 3 DIR; returns the
// last one's texel.
template <bool KEY, bool WRAP, int DIR>
[[gnu::always_inline]] inline uint8_t fill_four(uint8_t* d, const FillLanes& l, const FillRamps& r,
                                               const uint8_t* base) {
    __m128i off = _mm_add_epi32(l.offset, _mm_add_epi32(_mm_sll_epi32(_mm_srli_epi32(l.v, 16), r.shift),
                                                        _mm_srli_epi32(l.u, 16)));
    return put_four_of<KEY, DIR>(d, inside<WRAP>(off, r.bound), base);
}

// A row of 4 <= n <= MAX_FILL_LANES_STEPS steps as run draws it: the last
// four pixels from n - 4 (pixels written twice get the same texel), then
// the last pixel again.
template <bool KEY, bool WRAP, int DIR>
[[gnu::always_inline]] inline void run_four(uint8_t* d, int n, const Walk& w, const Steps& s, const FillRamps& r,
                                            const uint8_t* base) {
    FillLanes l = fill_lanes(w, s, r, 0);
#if defined(__SSE4_1__)
    // i steps on in every lane at once.
    const __m128i i = _mm_set1_epi32(n - 4);
    const FillLanes last = {_mm_add_epi32(l.offset, _mm_mullo_epi32(i, r.one.offset)),
                            _mm_add_epi32(l.u, _mm_mullo_epi32(i, r.one.u)),
                            _mm_add_epi32(l.v, _mm_mullo_epi32(i, r.one.v))};
#else
    const FillLanes last = fill_lanes(w, s, r, uint32_t(n - 4));
#endif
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

inline FillRamps FillRamps::make(const Steps& s, const Texels& t, bool wrap) {
    return fill_ramps(s, t, wrap);
}

#if defined(__AVX2__)
// The filler rows of eight or more steps eight pixels at a time, as
// run_four draws them four at a time.
struct FillLanes8 {
    __m256i offset, u, v;
};

inline __m256i ramp8_of(uint32_t d) {
    return _mm256_mullo_epi32(_mm256_set1_epi32(int32_t(d)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

template <bool KEY, bool WRAP, int DIR>
[[gnu::always_inline]] inline uint8_t fill_eight(uint8_t* d, const FillLanes8& l, __m128i shift, __m256i bound,
                                                const uint8_t* base) {
    __m256i off = _mm256_add_epi32(l.offset, _mm256_add_epi32(_mm256_sll_epi32(_mm256_srli_epi32(l.v, 16), shift),
                                                              _mm256_srli_epi32(l.u, 16)));
    off = WRAP ? _mm256_and_si256(off, bound) : _mm256_min_epu32(off, bound);
    put_four_of<KEY, DIR>(d, _mm256_castsi256_si128(off), base);
    return put_four_of<KEY, DIR>(d + 4 * DIR, _mm256_extracti128_si256(off, 1), base);
}

template <bool KEY, bool WRAP, int DIR>
[[gnu::always_inline]] inline void run_eight(uint8_t* d, int n, const Walk& w, const Steps& s, const FillRamps& r,
                                             const uint8_t* base) {
    const uint32_t du = s.du_frac >> 16, dv = s.dv_frac >> 16;
    FillLanes8 l = {_mm256_add_epi32(_mm256_set1_epi32(int32_t(w.offset)), ramp8_of(s.step)),
                    _mm256_add_epi32(_mm256_set1_epi32(int32_t(w.u_acc >> 16)), ramp8_of(du)),
                    _mm256_add_epi32(_mm256_set1_epi32(int32_t(w.v_acc >> 16)), ramp8_of(dv))};
    const __m256i i = _mm256_set1_epi32(n - 8);
    const FillLanes8 last = {_mm256_add_epi32(l.offset, _mm256_mullo_epi32(i, _mm256_set1_epi32(int32_t(s.step)))),
                             _mm256_add_epi32(l.u, _mm256_mullo_epi32(i, _mm256_set1_epi32(int32_t(du)))),
                             _mm256_add_epi32(l.v, _mm256_mullo_epi32(i, _mm256_set1_epi32(int32_t(dv))))};
    const FillLanes8 eight = {_mm256_set1_epi32(int32_t(8 * s.step)), _mm256_set1_epi32(int32_t(8 * du)),
                              _mm256_set1_epi32(int32_t(8 * dv))};
    const __m256i bound = _mm256_broadcastsi128_si256(r.bound);
    uint8_t* end = d + DIR * (n - 8);
    for (int k = 8; k < n; k += 8) {
        fill_eight<KEY, WRAP, DIR>(d, l, r.shift, bound, base);
        l.offset = _mm256_add_epi32(l.offset, eight.offset);
        l.u = _mm256_add_epi32(l.u, eight.u);
        l.v = _mm256_add_epi32(l.v, eight.v);
        d += 8 * DIR;
    }
    put<KEY>(end + 8 * DIR, fill_eight<KEY, WRAP, DIR>(end, last, r.shift, bound, base));
}
#endif

// One filler row: four pixels at a time where the lanes can hold it, else
// the carry walk.
template <bool KEY, bool WRAP, bool PENTIUM, int DIR>
[[gnu::always_inline]] inline void fill_row(uint8_t* d, int n, Walk& w, const Steps& s, const Texels& t,
                                            const FillRamps& r) {
    const bool in_lanes = (!PENTIUM || n <= PENTIUM_SAME_STEPS) && n <= MAX_FILL_LANES_STEPS && r.usable;
#if defined(__AVX2__)
    if (in_lanes && n >= 8)
        return run_eight<KEY, WRAP, DIR>(d, n, w, s, r, t.base);
#endif
    if (in_lanes && n >= 4)
        return run_four<KEY, WRAP, DIR>(d, n, w, s, r, t.base);
    run<KEY, WRAP, PENTIUM, DIR>(d, n, w, s, t);
}

// A filler's half triangle as fill_half walks it, the long edge's texel
// kept as its offset and the two fractions as plain 16-bit numbers: a row
// down adds the whole steps, and the fractions' carries move the offset by
// a texel and by a texel row, which the lanes' pitch gives as a shift.
template <bool KEY, bool WRAP, bool PENTIUM>
void fill_affine_vec() {
    AffineFill& f = affine_fill;
    const Texels t = {f.texels, f.texel_limit, f.wrap_mask};
    const Steps s = {f.step, f.step_carry, f.du_frac, f.dv_frac};
    const FillRamps r = FillRamps::make(s, t, WRAP);
    if (!r.usable || f.row_step_carry - f.row_step != f.step_carry - f.step)
        return fill_half<KEY, WRAP, PENTIUM, FillRamps>();
    if (--f.rows <= 0)
        return;
    AffineFill a = f;
    const int shift = __builtin_ctz(f.step_carry - f.step);
    const uint32_t row_du = a.row_du_frac >> 16, row_dv = a.row_dv_frac >> 16;
    uint32_t offset = a.texel_row, u = a.u_frac >> 16, v = a.v_frac >> 16;
    do {
        int left = a.long_x >> 16, right = a.short_x >> 16;
        Walk w = {offset, u << 16, v << 16, 0};
        if (a.long_x > a.short_x)
            fill_row<KEY, WRAP, PENTIUM, -1>(a.row_ptr + left, left - right, w, s, t, r);
        else
            fill_row<KEY, WRAP, PENTIUM, 1>(a.row_ptr + left, right - left, w, s, t, r);
        u += row_du;
        v += row_dv;
        offset += a.row_step + ((v >> 16) << shift) + (u >> 16);
        if (WRAP)
            offset &= a.wrap_mask;
        u &= 0xFFFF;
        v &= 0xFFFF;
        a.long_x = int32_t(uint32_t(a.long_x) + uint32_t(a.long_dx));
        a.short_x = int32_t(uint32_t(a.short_x) + uint32_t(a.short_dx));
        a.row_ptr += VIEW_PITCH;
    } while (--a.rows > 0);
    a.texel_row = offset;
    a.u_frac = u << 16;
    a.v_frac = v << 16;
    f = a;
}

const SpanRoutine vector_sets[2 * SPAN_KINDS] = {
    SPAN_SET(span_persp_vec, span_ends_vec, fill_affine_vec, true),
    SPAN_SET(span_persp_vec, span_ends_vec, fill_affine_vec, false),
};

const SpanRowsRoutine vector_rows[2 * SPAN_GROUP_AFFINE] = {
    SPAN_ROWS(span_persp_rows, span_ends_rows, true),
    SPAN_ROWS(span_persp_rows, span_ends_rows, false),
};

}  // namespace

const SpanRoutine* const SPAN_VECTOR_SETS = vector_sets;
const SpanRowsRoutine* const SPAN_VECTOR_ROWS = vector_rows;

// The span routines of raster16, built once for each instruction set the
// start-up can choose from (the raster16_sse2_* units with SSE2, the
// raster16_avx2_* units with AVX2): every build draws the same pixels. Each
// build's kernels are spread over units by texture mode and projection, so
// that their many instantiations compile in parallel. Everything here but
// the shared records and the units' pickers has internal linkage, so that no
// build's code stands in for another's.
#pragma once
#include <immintrin.h>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/raster16.h"

namespace r16_spans {

// What a primitive draws with, worked out once.
struct Ctx {
    const R16State* st;
    const R16Texture* tex;      // null: untextured
    const uint32_t* texels;
    const uint32_t* wrapped;    // (width + 1) x (height + 1): each row and the first column again
    const uint16_t* packed;     // the texels packed for the target, for plain opaque copies
    const uint8_t* keyed;       // null: nothing keyed
    const uint8_t* wrapped_keyed;
    const uint8_t* cell_keys;
    int32_t tw, th;
    uint32_t u_mask, v_mask;
    bool pow2;
    bool plain_texel;           // the texel goes out as it is
    uint32_t texel_force, vertex_force;   // components combine() takes from the other side
    bool opaque;                // and its alpha is always 255
    float fw, fh;               // texture size as floats
    uint32_t flat;
    int32_t room;               // pixels a row of the target holds (wide stores stay inside)
    const uint16_t* wide;       // laid out as `wrapped`, 16 bits a component
    const uint16_t* wide_keyed; // the same, keyed texels with their top bit set
};

// Attributes at a span's first pixel and their steps along the row: rhw,
// u and v in texels (times rhw with perspective), red, green, blue, alpha.
struct Row {
    float w, u, v, dw, du, dv;
    float c[4], dc[4];
};

struct Clip {
    int32_t x0, y0, x1, y1;
};

// An edge from its upper end: every triangle that shares it computes the
// same x for a row.
struct Edge {
    double x, y, slope;
};

// A triangle ready for its rows.
struct Setup {
    const R16Target* target;
    Clip clip;
    int32_t ys, ye;
    Edge longest, upper, lower;
    double mid_y, x0, y0;
    double base[8], dx[8], dy[8];   // one more for the attribute pairs
};

using SpanFn = void (*)(const Ctx&, uint16_t*, int32_t, int32_t, int32_t, Row);
using RowsFn = void (*)(const Ctx&, const Setup&);
struct Kernel {
    SpanFn span;
    RowsFn rows;
};

enum TexMode { TEX_NONE, TEX_NEAREST, TEX_BILINEAR };
enum OutMode { OUT_OPAQUE, OUT_BLEND, OUT_STIPPLE };

// The kernel for a primitive's shading, wrap, output and pixel format among
// those of one texture mode and projection, from one unit of one build.
using PickFn = Kernel (*)(bool gouraud, bool pow2, int out, R16PixelFormat f);

// One build's pickers (the AVX2 build's units are compiled for AVX2 where
// the compiler can, else they hold the SSE2 code once more).
struct Build {
    PickFn untextured;
    PickFn nearest[2];      // affine, perspective
    PickFn bilinear[2][3];  // the same by output mode, each a unit of its own: the largest kernels
};
Kernel sse2_untextured(bool, bool, int, R16PixelFormat);
Kernel sse2_nearest(bool, bool, int, R16PixelFormat);
Kernel sse2_nearest_persp(bool, bool, int, R16PixelFormat);
Kernel sse2_bilinear_opaque(bool, bool, int, R16PixelFormat);
Kernel sse2_bilinear_blend(bool, bool, int, R16PixelFormat);
Kernel sse2_bilinear_stipple(bool, bool, int, R16PixelFormat);
Kernel sse2_bilinear_persp_opaque(bool, bool, int, R16PixelFormat);
Kernel sse2_bilinear_persp_blend(bool, bool, int, R16PixelFormat);
Kernel sse2_bilinear_persp_stipple(bool, bool, int, R16PixelFormat);
Kernel avx2_untextured(bool, bool, int, R16PixelFormat);
Kernel avx2_nearest(bool, bool, int, R16PixelFormat);
Kernel avx2_nearest_persp(bool, bool, int, R16PixelFormat);
Kernel avx2_bilinear_opaque(bool, bool, int, R16PixelFormat);
Kernel avx2_bilinear_blend(bool, bool, int, R16PixelFormat);
Kernel avx2_bilinear_stipple(bool, bool, int, R16PixelFormat);
Kernel avx2_bilinear_persp_opaque(bool, bool, int, R16PixelFormat);
Kernel avx2_bilinear_persp_blend(bool, bool, int, R16PixelFormat);
Kernel avx2_bilinear_persp_stipple(bool, bool, int, R16PixelFormat);

}  // namespace r16_spans

namespace {

using namespace r16_spans;

// Coordinates beyond this are not drawn (the device never clips).
constexpr double COORD_LIMIT = 1.0e6;

constexpr uint8_t BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

inline float clamp_byte_f(float f) {
    f = f > 0.0f ? f : 0.0f;
    return f < 255.0f ? f : 255.0f;
}

// Texel coordinates in lanes as 16.16, each held to +-32767 texels, NaN to
// the low end (max and min answer their second operand for a NaN), then
// truncated.
inline __m128i to_fixed4(__m128 t) {
    t = _mm_min_ps(_mm_max_ps(t, _mm_set1_ps(-32767.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvttps_epi32(_mm_mul_ps(t, _mm_set1_ps(65536.0f)));
}

// u and v so, in lanes 0 and 1.
inline __m128i to_fixed(float u, float v) { return to_fixed4(_mm_setr_ps(u, v, 0.0f, 0.0f)); }

// Components as 16-bit lanes (blue, green, red, alpha) and back.
[[gnu::always_inline]] inline __m128i lanes(uint32_t c) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), _mm_setzero_si128());
}
[[gnu::always_inline]] inline uint32_t unlanes(__m128i v) {
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

// Texel x vertex colour, (a x b + 255) >> 8 a component. A component that
// one side alone gives has the other side's forced to 255 first (exact).
[[gnu::always_inline]] inline uint32_t combine(uint32_t texel, uint32_t vertex, uint32_t texel_force,
                                               uint32_t vertex_force) {
    __m128i t = lanes(texel | texel_force), c = lanes(vertex | vertex_force);
    return unlanes(_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, c), _mm_set1_epi16(255)), 8));
}

template <int FMT>
inline uint16_t pack(uint32_t c) {
    return r16_pack(FMT ? R16_PIXEL_555 : R16_PIXEL_565, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

#define R16_INLINE [[gnu::always_inline]] inline

template <int FMT>
R16_INLINE uint32_t expand(uint16_t p) {
    uint32_t r = FMT ? (p >> 10) & 31 : p >> 11, g = FMT ? (p >> 5) & 31 : (p >> 5) & 63, b = p & 31;
    g = FMT ? (g << 3) | (g >> 2) : (g << 2) | (g >> 4);
    return ((r << 3) | (r >> 2)) << 16 | g << 8 | ((b << 3) | (b >> 2));
}

template <int OUT, int FMT>
R16_INLINE void put(uint16_t* dst, int32_t x, int32_t y, uint32_t src) {
    if (OUT == OUT_STIPPLE) {
        if ((src >> 24) <= uint32_t(BAYER[y & 3][x & 3]) * 16 + 8) return;
    } else if (OUT == OUT_BLEND && src < 0xFF000000u) {
        if (src < 0x01000000u) return;
        // (s a + d (255 - a)) / 255 rounded, in 16-bit lanes (65025 fits).
        __m128i s = lanes(src), d = lanes(expand<FMT>(*dst));
        __m128i a = _mm_shufflelo_epi16(s, 0xFF);
        __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
        x = _mm_add_epi16(x, _mm_set1_epi16(128));
        src = unlanes(_mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8));
    }
    *dst = pack<FMT>(src);
}

// Perspective steps are exact at every SEGMENT pixels and linear between.
constexpr int32_t SEGMENT = 16;

// 1 / n for the segment lengths.
struct Reciprocals {
    double r[SEGMENT + 1];
    constexpr Reciprocals() : r() {
        for (int i = 1; i <= SEGMENT; i++) r[i] = 1.0 / i;
    }
};
constexpr Reciprocals RECIPROCAL;

// Moves W, U, V on by n pixels and gives the biased texel position there
// (u, v in lanes 0 and 1) and the steps from f to it: the difference over
// n, truncated (exact in double: a whole segment's 1/16 is a power of two)
// and held inside 32 bits, since a short tail can span the whole
// coordinate range in one step.
template <bool PERSP>
R16_INLINE void segment_end(const Row& r, float* W, float* U, float* V, int32_t n, __m128i bias, __m128i f,
                            __m128i* e, __m128i* d) {
    *W += r.dw * float(n);
    *U += r.du * float(n);
    *V += r.dv * float(n);
    float inv = PERSP ? 1.0f / *W : 1.0f;
    *e = _mm_sub_epi32(to_fixed(*U * inv, *V * inv), bias);
    __m128d q = _mm_mul_pd(_mm_sub_pd(_mm_cvtepi32_pd(*e), _mm_cvtepi32_pd(f)), _mm_set1_pd(RECIPROCAL.r[n]));
    q = _mm_max_pd(_mm_min_pd(q, _mm_set1_pd(2147483647.0)), _mm_set1_pd(-2147483647.0));
    *d = _mm_cvttpd_epi32(q);
}

inline int32_t lane1(__m128i v) { return _mm_cvtsi128_si32(_mm_srli_si128(v, 4)); }

template <bool POW2>
R16_INLINE int32_t wrap_to(int32_t i, int32_t n, uint32_t mask) {
    if (POW2) return int32_t(uint32_t(i) & mask);
    int32_t m = i % n;
    return m < 0 ? m + n : m;
}

// Two neighbouring pixels' taps and fractions: each pixel's four taps as
// its top pair and bottom pair of texels; the vertical fractions, each in
// every 16-bit lane, and the horizontal ones, the first pixel's in the low
// four lanes.
struct PairTaps {
    __m128i top0, bottom0, top1, bottom1;
    __m128i fy0, fy1, fx;
    bool drawn0, drawn1;
};

R16_INLINE void pair_fractions(PairTaps* pt, uint32_t fx0, uint32_t fy0, uint32_t fx1, uint32_t fy1) {
    pt->fy0 = _mm_shuffle_epi32(_mm_cvtsi32_si128(int(fy0 * 0x10001u)), 0);
    pt->fy1 = _mm_shuffle_epi32(_mm_cvtsi32_si128(int(fy1 * 0x10001u)), 0);
    pt->fx = _mm_shuffle_epi32(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(fx0 * 0x10001u)), _mm_cvtsi32_si128(int(fx1 * 0x10001u))), 0x50);
}

// The two pixels blended exactly as blend4 does, the vertical step one
// multiply pair a pixel and the horizontal one shared. The result holds the
// first pixel's components in the low four 16-bit lanes.
R16_INLINE __m128i blend4_pair(const PairTaps& pt) {
    const __m128i z = _mm_setzero_si128(), whole = _mm_set1_epi16(256);
    __m128i top0 = _mm_unpacklo_epi8(pt.top0, z), bottom0 = _mm_unpacklo_epi8(pt.bottom0, z);
    __m128i top1 = _mm_unpacklo_epi8(pt.top1, z), bottom1 = _mm_unpacklo_epi8(pt.bottom1, z);
    __m128i column0 = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(top0, _mm_sub_epi16(whole, pt.fy0)), _mm_mullo_epi16(bottom0, pt.fy0)), 8);
    __m128i column1 = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(top1, _mm_sub_epi16(whole, pt.fy1)), _mm_mullo_epi16(bottom1, pt.fy1)), 8);
    __m128i left = _mm_unpacklo_epi64(column0, column1), right = _mm_unpackhi_epi64(column0, column1);
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(whole, pt.fx)), _mm_mullo_epi16(right, pt.fx)), 8);
}

R16_INLINE __m128i load_pair(const uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// The taps of one pixel for blend4_pair; keyed taps take the nearest
// texel's colour. False when the nearest texel is keyed.
template <bool POW2, bool KEYED>
R16_INLINE bool taps(const Ctx& cx, int32_t fu, int32_t fv, __m128i* top, __m128i* bottom, uint32_t* fx,
                     uint32_t* fy) {
    int32_t iu = wrap_to<POW2>(fu >> 16, cx.tw, cx.u_mask), iv = wrap_to<POW2>(fv >> 16, cx.th, cx.v_mask);
    int32_t at = iv * (cx.tw + 1) + iu, below = cx.tw + 1;
    const uint32_t* t = cx.wrapped + at;
    *fx = uint32_t(fu >> 8) & 0xFF;
    *fy = uint32_t(fv >> 8) & 0xFF;
    if (!KEYED) {
        *top = load_pair(t);
        *bottom = load_pair(t + below);
        return true;
    }
    const uint8_t* k = cx.wrapped_keyed + at;
    int32_t near = (*fy & 0x80 ? below : 0) + (*fx & 0x80 ? 1 : 0);
    if (k[near]) return false;
    uint32_t n = t[near];
    uint32_t t00 = k[0] ? n : t[0], t01 = k[1] ? n : t[1];
    uint32_t t10 = k[below] ? n : t[below], t11 = k[below + 1] ? n : t[below + 1];
    *top = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(t00)), _mm_cvtsi32_si128(int(t01)));
    *bottom = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(t10)), _mm_cvtsi32_si128(int(t11)));
    return true;
}

// A pixel's four taps (its top pair and bottom pair of texels, as taps()
// gives them) blended by 8-bit fractions: down each column by fy, then
// across by fx, the components as 16-bit lanes (255 x 256 fits).
R16_INLINE uint32_t blend4(__m128i top_pair, __m128i bottom_pair, uint32_t fx, uint32_t fy) {
    const __m128i z = _mm_setzero_si128(), whole = _mm_set1_epi16(256);
    __m128i top = _mm_unpacklo_epi8(top_pair, z), bottom = _mm_unpacklo_epi8(bottom_pair, z);
    // Each fraction in every 16-bit lane.
    __m128i f = _mm_shuffle_epi32(_mm_cvtsi32_si128(int(fy * 0x10001u)), 0);
    __m128i g = _mm_shuffle_epi32(_mm_cvtsi32_si128(int(fx * 0x10001u)), 0);
    __m128i column = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(top, _mm_sub_epi16(whole, f)), _mm_mullo_epi16(bottom, f)), 8);
    __m128i right = _mm_srli_si128(column, 8);
    __m128i mixed = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(column, _mm_sub_epi16(whole, g)), _mm_mullo_epi16(right, g)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, z)));
}

// The bilinear colour at a biased 16.16 place; keyed taps take the nearest
// texel's colour. False when the nearest texel is keyed.
template <bool POW2>
R16_INLINE bool bilinear(const Ctx& cx, int32_t fu, int32_t fv, uint32_t* out) {
    __m128i top, bottom;
    uint32_t fx, fy;
    bool drawn = cx.keyed ? taps<POW2, true>(cx, fu, fv, &top, &bottom, &fx, &fy)
                          : taps<POW2, false>(cx, fu, fv, &top, &bottom, &fx, &fy);
    if (drawn) *out = blend4(top, bottom, fx, fy);
    return drawn;
}

// Texel positions of two pixels in lanes (u0, v0, u1, v1), 16.16 biased as
// taps() takes them, and what the pair loop needs to read their taps.
struct PairLanes {
    __m128i at, step;    // the lanes and their change from one pair to the next
    __m128i masks;       // u_mask, v_mask, u_mask, v_mask
    __m128i pitch;       // of the wrapped copy, in lanes 0 and 2
};

R16_INLINE PairLanes pair_lanes(const Ctx& cx, int32_t fu, int32_t fv, int32_t du, int32_t dv) {
    uint32_t u = uint32_t(fu), v = uint32_t(fv), su = uint32_t(du), sv = uint32_t(dv);
    return {_mm_setr_epi32(int(u), int(v), int(u + su), int(v + sv)),
            _mm_setr_epi32(int(2 * su), int(2 * sv), int(2 * su), int(2 * sv)),
            _mm_setr_epi32(int(cx.u_mask), int(cx.v_mask), int(cx.u_mask), int(cx.v_mask)),
            _mm_set1_epi32(cx.tw + 1)};
}

// Keyed taps take the colour of the nearest texel (near places from t and
// k): the key marks of the top pair and the bottom pair widened to lane
// masks. The pixel is drawn when the nearest texel is not keyed.
R16_INLINE void key_taps(const uint32_t* t, const uint8_t* k, int32_t near, int32_t below, __m128i* top,
                         __m128i* bottom, bool* drawn) {
    *drawn = k[near] == 0;
    uint16_t marks_top, marks_bottom;
    memcpy(&marks_top, k, sizeof marks_top);
    memcpy(&marks_bottom, k + below, sizeof marks_bottom);
    __m128i m = _mm_cvtsi32_si128(int(uint32_t(marks_top) | uint32_t(marks_bottom) << 16));
    m = _mm_unpacklo_epi8(m, m);
    m = _mm_cmpeq_epi32(_mm_unpacklo_epi16(m, m), _mm_setzero_si128());   // the taps not keyed
    __m128i n = _mm_set1_epi32(int(t[near]));
    *top = _mm_or_si128(_mm_and_si128(m, *top), _mm_andnot_si128(m, n));
    m = _mm_srli_si128(m, 8);
    *bottom = _mm_or_si128(_mm_and_si128(m, *bottom), _mm_andnot_si128(m, n));
}

// The taps of a power-of-two texture for both pixels of the lanes, as
// taps() reads them: the wrapped integer parts, their places in the wrapped
// copy, the nearest texels' places and the 8-bit fractions, all in lanes.
template <bool KEYED>
R16_INLINE void pair_taps(const Ctx& cx, const PairLanes& l, PairTaps* pt) {
    __m128i whole = _mm_and_si128(_mm_srai_epi32(l.at, 16), l.masks);
    __m128i at = _mm_add_epi32(_mm_mul_epu32(_mm_srli_epi64(whole, 32), l.pitch), whole);
    const uint32_t* t0 = cx.wrapped + uint32_t(_mm_cvtsi128_si32(at));
    const uint32_t* t1 = cx.wrapped + uint32_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(at, at)));
    const int32_t below = cx.tw + 1;
    pt->top0 = load_pair(t0);
    pt->bottom0 = load_pair(t0 + below);
    pt->top1 = load_pair(t1);
    pt->bottom1 = load_pair(t1 + below);
    // Fractions u0, v0, u1, v1 as 16-bit lanes, twice.
    __m128i f = _mm_and_si128(_mm_srli_epi32(l.at, 8), _mm_set1_epi32(0xFF));
    f = _mm_packs_epi32(f, f);
    pt->fy0 = _mm_shuffle_epi32(_mm_shufflelo_epi16(f, _MM_SHUFFLE(1, 1, 1, 1)), 0);
    pt->fy1 = _mm_shuffle_epi32(_mm_shufflelo_epi16(f, _MM_SHUFFLE(3, 3, 3, 3)), 0);
    __m128i fx = _mm_shufflelo_epi16(f, _MM_SHUFFLE(2, 2, 0, 0));
    pt->fx = _mm_unpacklo_epi32(fx, fx);
    pt->drawn0 = pt->drawn1 = true;
    if (KEYED) {
        // Most places have none of their four taps keyed or all four (the
        // nearest too): only where some are keyed does each tap's mark count.
        uint32_t at0 = uint32_t(t0 - cx.wrapped), at1 = uint32_t(t1 - cx.wrapped);
        uint32_t c0 = cx.cell_keys[at0], c1 = cx.cell_keys[at1];
        pt->drawn0 = c0 != 4;
        pt->drawn1 = c1 != 4;
        if ((c0 == 0 || c0 == 4) && (c1 == 0 || c1 == 4)) return;
        // The nearest tap: one row down when v's fraction is half or more,
        // one texel right when u's is.
        __m128i half = _mm_and_si128(_mm_srli_epi32(l.at, 15), _mm_set1_epi32(1));
        __m128i near = _mm_add_epi32(_mm_mul_epu32(_mm_srli_epi64(half, 32), l.pitch), half);
        const uint8_t* k0 = cx.wrapped_keyed + at0;
        const uint8_t* k1 = cx.wrapped_keyed + at1;
        key_taps(t0, k0, _mm_cvtsi128_si32(near), below, &pt->top0, &pt->bottom0, &pt->drawn0);
        key_taps(t1, k1, _mm_cvtsi128_si32(_mm_unpackhi_epi64(near, near)), below, &pt->top1, &pt->bottom1,
                 &pt->drawn1);
    }
}

// Two pixels' components (16-bit lanes, each 0..255) packed as the target
// stores them, truncating as r16_pack does: the first in the low half.
template <int FMT>
R16_INLINE uint32_t pack_pair(__m128i v) {
    const __m128i keep = FMT ? _mm_set_epi16(0, 0xF8, 0xF8, 0xF8, 0, 0xF8, 0xF8, 0xF8)
                             : _mm_set_epi16(0, 0xF8, 0xFC, 0xF8, 0, 0xF8, 0xFC, 0xF8);
    // Blue, green, red moved to their places three bits too high.
    const __m128i place = FMT ? _mm_set_epi16(0, 1024, 32, 1, 0, 1024, 32, 1)
                              : _mm_set_epi16(0, 2048, 64, 1, 0, 2048, 64, 1);
    __m128i m = _mm_madd_epi16(_mm_and_si128(v, keep), place);
    m = _mm_srli_epi32(_mm_add_epi32(m, _mm_srli_epi64(m, 32)), 3);
    return uint32_t(_mm_cvtsi128_si32(m)) | uint32_t(_mm_extract_epi16(m, 4)) << 16;
}

// Two stored pixels (the first in the low half) as 16-bit lanes, each
// component widened by bit replication as expand() does, alpha 0.
template <int FMT>
R16_INLINE __m128i expand_pair(uint32_t two) {
    __m128i v = _mm_cvtsi32_si128(int(two));
    v = _mm_unpacklo_epi16(v, v);
    v = _mm_unpacklo_epi32(v, v);
    // Each component's top bit moved to bit 15, then its bits above and
    // their top bits again below (mulhi by 2^k shifts right by 16 - k).
    const __m128i up = FMT ? _mm_set_epi16(0, 2, 64, 2048, 0, 2, 64, 2048) : _mm_set_epi16(0, 1, 32, 2048, 0, 1, 32, 2048);
    const __m128i top = FMT ? _mm_set_epi16(0, short(0xF800), short(0xF800), short(0xF800), 0, short(0xF800), short(0xF800), short(0xF800))
                            : _mm_set_epi16(0, short(0xF800), short(0xFC00), short(0xF800), 0, short(0xF800), short(0xFC00), short(0xF800));
    const __m128i again = FMT ? _mm_set_epi16(0, 8, 8, 8, 0, 8, 8, 8) : _mm_set_epi16(0, 8, 4, 8, 0, 8, 4, 8);
    v = _mm_and_si128(_mm_mullo_epi16(v, up), top);
    return _mm_or_si128(_mm_mulhi_epu16(v, _mm_set1_epi16(256)), _mm_mulhi_epu16(v, again));
}

// (s a + d (255 - a)) / 255 rounded for two pixels, as put() blends; alpha
// 255 gives s exactly, so it needs no case of its own.
template <int FMT>
R16_INLINE __m128i blend_pair(__m128i s, uint32_t dst) {
    __m128i d = expand_pair<FMT>(dst);
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Two colours as 16-bit lanes, the first in the low four.
R16_INLINE __m128i lanes_pair(uint32_t c0, uint32_t c1) {
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c0)), _mm_cvtsi32_si128(int(c1))),
                             _mm_setzero_si128());
}

// texel x vertex colour for two pixels at once (vertex colours as lanes),
// as combine() does.
R16_INLINE __m128i combine_pair(__m128i texels, __m128i vertex, uint32_t texel_force, uint32_t vertex_force) {
    __m128i t = _mm_or_si128(texels, lanes_pair(texel_force, texel_force));
    __m128i c = _mm_or_si128(vertex, lanes_pair(vertex_force, vertex_force));
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, c), _mm_set1_epi16(255)), 8);
}



inline double edge_x(const Edge& e, double y) { return e.x + (y - e.y) * e.slope; }


inline uint16_t* row_of(const R16Target& t, int32_t y) {
    return reinterpret_cast<uint16_t*>(t.pixels + size_t(y) * size_t(t.pitch));
}

// The vertex colour of a Gouraud pixel, the colours then stepped to the next.
R16_INLINE uint32_t gouraud_step(int32_t* c, const int32_t* dc) {
    uint32_t vc = uint32_t(c[3] >> 16) << 24 | uint32_t(c[0] >> 16) << 16 | uint32_t(c[1] >> 16) << 8 |
                  uint32_t(c[2] >> 16);
    for (int k = 0; k < 4; k++) c[k] += dc[k];
    return vc;
}

// Two blended pixels (mixed: the first's components in the low four 16-bit
// lanes) combined with their vertex colours, blended or stippled over the
// target and stored; a pixel not drawn is left as it is.
template <bool KEYED, bool PLAIN, int OUT, int FMT>
R16_INLINE void put_pair(const Ctx& cx, uint16_t* row, int32_t x, int32_t y, __m128i mixed, __m128i vertex,
                         bool drawn0, bool drawn1) {
    if (!PLAIN) mixed = combine_pair(mixed, vertex, cx.texel_force, cx.vertex_force);
    if (OUT != OUT_STIPPLE) {
        uint32_t two;
        if (OUT == OUT_BLEND) {
            // A pixel of alpha 0 is left as it is, its unused bit too.
            drawn0 = drawn0 && _mm_extract_epi16(mixed, 3) != 0;
            drawn1 = drawn1 && _mm_extract_epi16(mixed, 7) != 0;
            memcpy(&two, row + x, sizeof two);
            mixed = blend_pair<FMT>(mixed, two);
        }
        two = pack_pair<FMT>(mixed);
        if ((!KEYED && OUT != OUT_BLEND) || (drawn0 && drawn1)) {
            memcpy(row + x, &two, sizeof two);
        } else {
            if (drawn0) row[x] = uint16_t(two);
            if (drawn1) row[x + 1] = uint16_t(two >> 16);
        }
    } else {
        __m128i both = _mm_packus_epi16(mixed, mixed);
        if (drawn0) put<OUT, FMT>(row + x, x, y, uint32_t(_mm_cvtsi128_si32(both)));
        if (drawn1) put<OUT, FMT>(row + x + 1, x + 1, y, uint32_t(_mm_cvtsi128_si32(_mm_srli_epi64(both, 32))));
    }
}

// Gouraud colours (red, green, blue, alpha in 8.16) as lanes ordered blue,
// green, red, alpha, as the components lie in a texel, and back.
R16_INLINE __m128i colour_lanes(const int32_t* c) { return _mm_set_epi32(c[3], c[0], c[1], c[2]); }
R16_INLINE void colour_back(__m128i lanes, int32_t* c) {
    alignas(16) int32_t l[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), lanes);
    c[0] = l[2];
    c[1] = l[1];
    c[2] = l[0];
    c[3] = l[3];
}

// Two Gouraud pixels' vertex colours as 16-bit lanes (the first in the low
// four) from the 8.16 lanes, which then step on past both.
R16_INLINE __m128i gouraud_pair(__m128i* colour, __m128i step) {
    __m128i next = _mm_add_epi32(*colour, step);
    __m128i vertex = _mm_packs_epi32(_mm_srai_epi32(*colour, 16), _mm_srai_epi32(next, 16));
    *colour = _mm_add_epi32(next, step);
    return vertex;
}

#if defined(__AVX2__)
// A four of pixels in 256-bit lanes lies as pixels 0 and 2 in the low half
// and 1 and 3 in the high one, one pixel a 64-bit lane (components as
// 16-bit lanes) or a pair of 32-bit lanes (u and v), so that in-lane byte
// shuffles reach each pixel's texel places from its u and v.

// (x + (x >> 8)) >> 8 for every 16-bit x, by one multiply.
R16_INLINE __m256i div255_tail(__m256i x) { return _mm256_mulhi_epu16(x, _mm256_set1_epi16(257)); }

// The four pixels' bits of a 4-bit mask by 64-bit lane, in pixel order.
R16_INLINE uint32_t quad_order(uint32_t lanes) { return (lanes & 9) | (lanes >> 1 & 2) | (lanes << 1 & 4); }

// What a triangle's fours of bilinear pixels draw with: the texture's masks
// (u, v in the 16-bit halves of each 32-bit lane), the wrapped copy's pitch
// (as 1, pitch in 16-bit lanes for the multiply-add of the places), the
// components combine() forces and the flat colour as 16-bit lanes.
struct QuadInputs {
    __m256i masks, pitch16;
    __m256i texel_force, vertex_force, flat;
};

R16_INLINE QuadInputs quad_inputs(const Ctx& cx) {
    return {_mm256_set1_epi32(int(cx.v_mask << 16 | cx.u_mask)), _mm256_set1_epi32(int(uint32_t(cx.tw + 1) << 16 | 1u)),
            _mm256_broadcastsi128_si256(lanes_pair(cx.texel_force, cx.texel_force)),
            _mm256_broadcastsi128_si256(lanes_pair(cx.vertex_force, cx.vertex_force)),
            _mm256_broadcastsi128_si256(lanes_pair(cx.flat, cx.flat))};
}

// Four pixels' components as 16-bit lanes combined, blended over the
// target and stored in pixel order; a pixel of alpha 0 is left as it is
// when blending, and with MASKED those whose bit in drawn is clear too.
// Stippled pixels go through put_pair.
template <bool PLAIN, int OUT, int FMT, bool MASKED = false>
R16_INLINE void put_quad(const Ctx& cx, const QuadInputs& in, uint16_t* row, int32_t x, int32_t y, __m256i mixed,
                         __m256i vertex, uint32_t drawn = 15) {
    if (!PLAIN)
        mixed = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_or_si256(mixed, in.texel_force),
                                                                      _mm256_or_si256(vertex, in.vertex_force)),
                                                   _mm256_set1_epi16(255)),
                                  8);
    if (OUT == OUT_STIPPLE) {
        __m128i lo = _mm256_castsi256_si128(mixed), hi = _mm256_extracti128_si256(mixed, 1);
        put_pair<false, true, OUT, FMT>(cx, row, x, y, _mm_unpacklo_epi64(lo, hi), _mm_setzero_si128(), drawn & 1,
                                        drawn & 2);
        put_pair<false, true, OUT, FMT>(cx, row, x + 2, y, _mm_unpackhi_epi64(lo, hi), _mm_setzero_si128(), drawn & 4,
                                        drawn & 8);
        return;
    }
    uint32_t skipped = 0;
    uint64_t four = 0;
    if (OUT == OUT_BLEND || MASKED) memcpy(&four, row + x, sizeof four);
    if (OUT == OUT_BLEND) {
        // Pixels whose alpha is 0 (the top 16-bit lane of each pixel's).
        skipped = uint32_t(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi16(mixed, _mm256_setzero_si256()))));
        if (skipped) skipped = quad_order(skipped);
        // Each stored pixel in every 16-bit lane of its 64-bit lane, then
        // widened as expand_pair does.
        const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,
                                                2, 3, 2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7);
        __m256i w = _mm256_shuffle_epi8(_mm256_set1_epi64x(int64_t(four)), spread);
        const __m256i up = FMT ? _mm256_set_epi16(0, 2, 64, 2048, 0, 2, 64, 2048, 0, 2, 64, 2048, 0, 2, 64, 2048)
                               : _mm256_set_epi16(0, 1, 32, 2048, 0, 1, 32, 2048, 0, 1, 32, 2048, 0, 1, 32, 2048);
        const short t5 = short(0xF800), t6 = FMT ? short(0xF800) : short(0xFC00);
        const __m256i top = _mm256_set_epi16(0, t5, t6, t5, 0, t5, t6, t5, 0, t5, t6, t5, 0, t5, t6, t5);
        const short g = FMT ? 8 : 4;
        const __m256i again = _mm256_set_epi16(0, 8, g, 8, 0, 8, g, 8, 0, 8, g, 8, 0, 8, g, 8);
        w = _mm256_and_si256(_mm256_mullo_epi16(w, up), top);
        __m256i d = _mm256_or_si256(_mm256_mulhi_epu16(w, _mm256_set1_epi16(256)), _mm256_mulhi_epu16(w, again));
        // (s a + d (255 - a)) / 255 rounded, as blend_pair does.
        const __m256i alpha = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                               6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
        __m256i a = _mm256_shuffle_epi8(mixed, alpha);
        __m256i m = _mm256_add_epi16(_mm256_mullo_epi16(mixed, a),
                                     _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
        mixed = div255_tail(_mm256_add_epi16(m, _mm256_set1_epi16(128)));
    }
    // Packed as pack_pair packs: each pixel ends in the low word of its
    // 64-bit lane, then the four in pixel order.
    const short k6 = FMT ? 0xF8 : 0xFC, p6 = FMT ? 32 : 64;
    const short pr = FMT ? 1024 : 2048;
    const __m256i keep = _mm256_set_epi16(0, 0xF8, k6, 0xF8, 0, 0xF8, k6, 0xF8, 0, 0xF8, k6, 0xF8, 0, 0xF8, k6, 0xF8);
    const __m256i place = _mm256_set_epi16(0, pr, p6, 1, 0, pr, p6, 1, 0, pr, p6, 1, 0, pr, p6, 1);
    __m256i q = _mm256_madd_epi16(_mm256_and_si256(mixed, keep), place);
    q = _mm256_srli_epi32(_mm256_add_epi32(q, _mm256_srli_epi64(q, 32)), 3);
    q = _mm256_permutevar8x32_epi32(q, _mm256_setr_epi32(0, 4, 2, 6, 0, 4, 2, 6));
    __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(q), _mm256_castsi256_si128(q));
    if (MASKED) {
        // The pixels not drawn, and those of alpha 0, keep what they held.
        drawn &= ~skipped;
        __m128i pick = _mm_cmpgt_epi16(_mm_and_si128(_mm_set1_epi16(short(drawn)), _mm_setr_epi16(1, 2, 4, 8, 0, 0, 0, 0)),
                                       _mm_setzero_si128());
        packed = _mm_blendv_epi8(_mm_cvtsi64_si128(int64_t(four)), packed, pick);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), packed);
        return;
    }
    if (!skipped) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), packed);
        return;
    }
    alignas(16) uint16_t p[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(p), packed);
    for (int j = 0; j < 4; j++)
        if (!(skipped >> j & 1)) row[x + j] = p[j];
}

// Two pairs of texels, the first in the low half.
R16_INLINE __m128i load_two_pairs(const uint32_t* a, const uint32_t* b) {
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(load_pair(a)), reinterpret_cast<const double*>(b)));
}

// u, v of four pixels in lanes from a segment's start f and step d (u, v in
// lanes 0 and 1): the start plus 0 to 3 steps, wrapping as sums of the
// step do; and the step on to the next four.
R16_INLINE __m256i quad_lanes(__m128i f, __m128i d, __m256i* step) {
    const __m256i pixel_step = _mm256_broadcastq_epi64(d);
    *step = _mm256_slli_epi32(pixel_step, 2);
    return _mm256_add_epi32(_mm256_broadcastq_epi64(f),
                            _mm256_mullo_epi32(pixel_step, _mm256_setr_epi32(0, 0, 2, 2, 1, 1, 3, 3)));
}

// Gouraud colours of four pixels in 8.16 lanes (blue, green, red, alpha),
// pixels 0 and 1 in a, 2 and 3 in b, so that packing the two lays the
// pixels out as a four; and their step on to the next four.
struct QuadColours {
    __m256i a, b, step;
};

R16_INLINE QuadColours quad_colours(__m128i c0, __m128i s) {
    const __m128i s2 = _mm_add_epi32(s, s);
    const __m256i a = _mm256_inserti128_si256(_mm256_castsi128_si256(c0), _mm_add_epi32(c0, s), 1);
    return {a, _mm256_add_epi32(a, _mm256_broadcastsi128_si256(s2)), _mm256_broadcastsi128_si256(_mm_add_epi32(s2, s2))};
}

// The four's vertex colours as 16-bit lanes, the colours then stepped on.
R16_INLINE __m256i quad_vertex(QuadColours* q) {
    __m256i v = _mm256_packs_epi32(_mm256_srai_epi32(q->a, 16), _mm256_srai_epi32(q->b, 16));
    q->a = _mm256_add_epi32(q->a, q->step);
    q->b = _mm256_add_epi32(q->b, q->step);
    return v;
}

// The places in the wrapped copy of four pixels' top left taps: pixel 0's
// and pixel 2's in the low 64 bits (pixel 0 in the low half), pixel 1's and
// pixel 3's in the low 64 bits of the high 128, so that two moves take all
// four out of the lanes.
R16_INLINE __m256i quad_places(const QuadInputs& in, __m256i at) {
    // The whole parts of u and v (bits 16-31, 16-bit lanes that keep every
    // masked bit) side by side, masked, then u + v x pitch in one multiply-add.
    const __m256i whole = _mm256_setr_epi8(2, 3, 6, 7, 10, 11, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1,
                                           2, 3, 6, 7, 10, 11, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm256_madd_epi16(_mm256_and_si256(_mm256_shuffle_epi8(at, whole), in.masks), in.pitch16);
}

// Each pixel's top pair and bottom pair of texels as 16-bit lanes, pixels
// 0 and 1 (2 and 3) in the low and high halves.
struct QuadTaps {
    __m256i top01, bottom01, top23, bottom23;
};

// The taps at four places from a widened copy w, 16 bytes a pair, so that
// no step widens them.
R16_INLINE QuadTaps wide_taps(const Ctx& cx, const uint16_t* w, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3) {
    const size_t b = size_t(cx.tw + 1) * 4;
    auto two = [](const uint16_t* a, const uint16_t* c) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a))),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)), 1);
    };
    const uint16_t *w0 = w + size_t(i0) * 4, *w1 = w + size_t(i1) * 4, *w2 = w + size_t(i2) * 4, *w3 = w + size_t(i3) * 4;
    return {two(w0, w1), two(w0 + b, w1 + b), two(w2, w3), two(w2 + b, w3 + b)};
}

// The four pixels' places of quad_places out of their lanes: pixels 0 and
// 2 in the low and high halves of one scalar, 1 and 3 of the other.
struct QuadPlaces {
    uint64_t p02, p13;
};

R16_INLINE QuadPlaces quad_places_out(const QuadInputs& in, __m256i at) {
    const __m256i place = quad_places(in, at);
    return {uint64_t(_mm_cvtsi128_si64(_mm256_castsi256_si128(place))),
            uint64_t(_mm_cvtsi128_si64(_mm256_extracti128_si256(place, 1)))};
}

// a (256 - f) + b f >> 8 for components a, b in 0..255 and 8-bit f, given
// as f << 7: that is a + floor((b - a) f / 256), and with the difference
// doubled the signed high product gives the floor in one multiply.
R16_INLINE __m256i lerp_step(__m256i a, __m256i b, __m256i f7) {
    const __m256i d = _mm256_sub_epi16(b, a);
    return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), f7));
}

// Four pixels blended from their taps by the fractions of u, v lanes `at`.
R16_INLINE __m256i quad_mix(const QuadTaps& tp, __m256i at) {
    // Each pixel's fractions (bits 8-15 of u and v) in the high byte of
    // every 16-bit lane of its 64-bit lane, then halved: the vertical ones
    // of pixels 0 and 1 (2 and 3) as the low and high halves of one
    // register, the horizontal ones of all four.
    const __m256i f01 = _mm256_srli_epi16(
        _mm256_shuffle_epi8(at, _mm256_setr_epi8(-1, 5, -1, 5, -1, 5, -1, 5, -1, 5, -1, 5, -1, 5, -1, 5,
                                                 -1, 5, -1, 5, -1, 5, -1, 5, -1, 5, -1, 5, -1, 5, -1, 5)), 1);
    const __m256i f23 = _mm256_srli_epi16(
        _mm256_shuffle_epi8(at, _mm256_setr_epi8(-1, 13, -1, 13, -1, 13, -1, 13, -1, 13, -1, 13, -1, 13, -1, 13,
                                                 -1, 13, -1, 13, -1, 13, -1, 13, -1, 13, -1, 13, -1, 13, -1, 13)), 1);
    const __m256i fx = _mm256_srli_epi16(
        _mm256_shuffle_epi8(at, _mm256_setr_epi8(-1, 1, -1, 1, -1, 1, -1, 1, -1, 9, -1, 9, -1, 9, -1, 9,
                                                 -1, 1, -1, 1, -1, 1, -1, 1, -1, 9, -1, 9, -1, 9, -1, 9)), 1);
    // Down each column, then across, the left columns of a pixel against
    // the right ones: pixels 0 and 2 in the low half.
    const __m256i col01 = lerp_step(tp.top01, tp.bottom01, f01), col23 = lerp_step(tp.top23, tp.bottom23, f23);
    return lerp_step(_mm256_unpacklo_epi64(col01, col23), _mm256_unpackhi_epi64(col01, col23), fx);
}

// Four pixels of a power-of-two texture at u, v lanes `at` (16.16, biased
// as taps() takes them; `places` their quad_places_out): the taps,
// fractions and both blending steps of all
// four in 256-bit lanes, every pixel blended and keyed as the pair loop does
// it, then stored by put_quad; drawn marks the pixels to draw (bit j the
// pixel at x + j; a clear one keeps what it held, its texels read at wrapped
// places like any other). With LAST the four is stored as one with pixels
// not drawn whatever drawn holds.
template <bool KEYED, bool PLAIN, int OUT, int FMT, bool LAST = false>
R16_INLINE void bilinear_quad(const Ctx& cx, const QuadInputs& in, uint16_t* row, int32_t x, int32_t y, __m256i at,
                              const QuadPlaces& places, __m256i vertex, uint32_t drawn) {
    const uint32_t i0 = uint32_t(places.p02), i1 = uint32_t(places.p13);
    const uint32_t i2 = uint32_t(places.p02 >> 32), i3 = uint32_t(places.p13 >> 32);
    QuadTaps tp = wide_taps(cx, KEYED ? cx.wide_keyed : cx.wide, i0, i1, i2, i3);
    if (KEYED) {
        // Each pixel's nearest tap in both 64-bit lanes of its half: the
        // bottom pair where v's fraction is half or more (bit 15 of v moved
        // to the sign of its 64 bits), then the right texel where u's is
        // (bit 15 of u moved to bit 1, which picks the element).
        const __m256i right = _mm256_srli_epi32(at, 14), down = _mm256_slli_epi32(at, 16);
        auto nearest = [](__m256i top, __m256i bottom, __m256i r, __m256i d) {
            const __m256d pair = _mm256_blendv_pd(_mm256_castsi256_pd(top), _mm256_castsi256_pd(bottom), _mm256_castsi256_pd(d));
            return _mm256_permutevar_pd(pair, r);
        };
        const __m256d n01 = nearest(tp.top01, tp.bottom01, _mm256_shuffle_epi32(right, 0x00), _mm256_shuffle_epi32(down, 0x55));
        const __m256d n23 = nearest(tp.top23, tp.bottom23, _mm256_shuffle_epi32(right, 0xAA), _mm256_shuffle_epi32(down, 0xFF));
        // A keyed nearest tap leaves its pixel out; keyed taps (their sign
        // set) take the nearest one's colour.
        drawn &= ~quad_order(uint32_t(_mm256_movemask_pd(_mm256_blend_pd(n01, n23, 0xA))));
        if (!drawn) return;
        auto take = [](__m256i t, __m256d n) {
            const __m256d d = _mm256_castsi256_pd(t);
            return _mm256_castpd_si256(_mm256_blendv_pd(d, n, d));
        };
        tp = {take(tp.top01, n01), take(tp.bottom01, n01), take(tp.top23, n23), take(tp.bottom23, n23)};
    }
    __m256i mixed = quad_mix(tp, at);
    if (!LAST && drawn == 15)
        put_quad<PLAIN, OUT, FMT>(cx, in, row, x, y, mixed, vertex);
    else
        put_quad<PLAIN, OUT, FMT, OUT != OUT_STIPPLE>(cx, in, row, x, y, mixed, vertex, drawn);
}

#endif

// The pixels of a bilinear segment two at a time, up to the last pair
// before `end`.
template <bool KEYED, bool PLAIN, bool POW2, bool GOURAUD, int OUT, int FMT>
R16_INLINE void bilinear_pairs(const Ctx& cx, uint16_t* row, int32_t y, int32_t* xp, int32_t end, int32_t* fup,
                               int32_t* fvp, int32_t du, int32_t dv, int32_t* c, const int32_t* dc) {
    if (*xp + 1 >= end) return;
    const uint32_t flat = cx.flat;
    int32_t x = *xp, fu = *fup, fv = *fvp;
    __m128i colour = colour_lanes(c), colour_step = colour_lanes(dc);
    // Power-of-two textures read their taps from lanes.
    constexpr bool LANES = POW2;
    PairLanes lanes = pair_lanes(cx, fu, fv, du, dv);
    for (; x + 1 < end; x += 2) {
        __m128i vertex = _mm_setzero_si128();
        if (GOURAUD) vertex = gouraud_pair(&colour, colour_step);
        PairTaps pt{};
        if (LANES) {
            pair_taps<KEYED>(cx, lanes, &pt);
            lanes.at = _mm_add_epi32(lanes.at, lanes.step);
            fu = int32_t(uint32_t(fu) + 2 * uint32_t(du));
            fv = int32_t(uint32_t(fv) + 2 * uint32_t(dv));
        } else {
            uint32_t fx0 = 0, fy0 = 0, fx1 = 0, fy1 = 0;
            pt.drawn0 = taps<POW2, KEYED>(cx, fu, fv, &pt.top0, &pt.bottom0, &fx0, &fy0);
            fu += du;
            fv += dv;
            pt.drawn1 = taps<POW2, KEYED>(cx, fu, fv, &pt.top1, &pt.bottom1, &fx1, &fy1);
            fu += du;
            fv += dv;
            pair_fractions(&pt, fx0, fy0, fx1, fy1);
        }
        if (KEYED && !pt.drawn0 && !pt.drawn1) continue;
        put_pair<KEYED, PLAIN, OUT, FMT>(cx, row, x, y, blend4_pair(pt), GOURAUD ? vertex : lanes_pair(flat, flat),
                                         pt.drawn0, pt.drawn1);
    }
    if (GOURAUD) colour_back(colour, c);
    *xp = x;
    *fup = fu;
    *fvp = fv;
}

// start + (0, 1, 2, 3) x step in 32-bit lanes (start and step the same in
// every lane), wrapping as sums of the step do.
R16_INLINE __m128i ramp4(__m128i start, __m128i step) {
    const __m128i odd = _mm_setr_epi32(0, -1, 0, -1), high = _mm_setr_epi32(0, 0, -1, -1);
    return _mm_add_epi32(start, _mm_add_epi32(_mm_and_si128(step, odd), _mm_and_si128(_mm_add_epi32(step, step), high)));
}

// Where a keyed texel's copy goes: nothing ever reads it.
uint16_t keyed_sink;

// The plain copy of a pre-packed texel; with KEYED a keyed one goes to
// keyed_sink and leaves the pixel as it was. The store's place is chosen
// without a branch (keys change unpredictably along a row) and without
// reading the pixel, so no copy waits on an earlier store to the row.
template <bool KEYED>
R16_INLINE void copy_texel(uint16_t* dst, const uint16_t* packed, const uint8_t* keyed, uint32_t idx) {
    if (!KEYED) {
        *dst = packed[idx];
        return;
    }
    // A conditional move: the compiler would branch.
    uint16_t* to = dst;
    asm("cmpb $0, %1\n\tcmovne %2, %0" : "+r"(to) : "m"(keyed[idx]), "r"(&keyed_sink) : "cc");
    *to = packed[idx];
}

// The plain copy of pre-packed texels of a power-of-two texture, four
// pixels at a time while four remain: the lanes step u and v as the pixel
// loop does (wrapping 32-bit sums), so every index is the pixel loop's.
template <bool KEYED>
R16_INLINE void copy_fours(uint16_t* row, int32_t* xp, int32_t end, int32_t* fup, int32_t* fvp, __m128i f,
                           __m128i d, const uint16_t* packed, const uint8_t* keyed, uint32_t um, uint32_t vm,
                           int32_t tw) {
    int32_t x = *xp;
    if (end - x < 4) return;
    uint32_t u = uint32_t(*fup), v = uint32_t(*fvp), su = uint32_t(_mm_cvtsi128_si32(d)), sv = uint32_t(lane1(d));
    __m128i step_u = _mm_shuffle_epi32(d, 0), step_v = _mm_shuffle_epi32(d, 0x55);
    __m128i lu = ramp4(_mm_shuffle_epi32(f, 0), step_u), lv = ramp4(_mm_shuffle_epi32(f, 0x55), step_v);
    step_u = _mm_slli_epi32(step_u, 2);
    step_v = _mm_slli_epi32(step_v, 2);
    const __m128i mu = _mm_set1_epi32(int(um)), mv = _mm_set1_epi32(int(vm));
    const __m128i shift = _mm_cvtsi32_si128(__builtin_ctz(uint32_t(tw)));
    int32_t fours = (end - x) >> 2;
    for (int32_t i = 0; i < fours; i++, x += 4) {
        __m128i iu = _mm_and_si128(_mm_srai_epi32(lu, 16), mu);
        __m128i iv = _mm_sll_epi32(_mm_and_si128(_mm_srai_epi32(lv, 16), mv), shift);
        __m128i idx = _mm_add_epi32(iu, iv);
        uint64_t lo = uint64_t(_mm_cvtsi128_si64(idx)), hi = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(idx, idx)));
        uint16_t* d = row + x;
        copy_texel<KEYED>(d, packed, keyed, uint32_t(lo));
        copy_texel<KEYED>(d + 1, packed, keyed, uint32_t(lo >> 32));
        copy_texel<KEYED>(d + 2, packed, keyed, uint32_t(hi));
        copy_texel<KEYED>(d + 3, packed, keyed, uint32_t(hi >> 32));
        lu = _mm_add_epi32(lu, step_u);
        lv = _mm_add_epi32(lv, step_v);
    }
    *xp = x;
    *fup = int32_t(u + uint32_t(fours) * 4 * su);
    *fvp = int32_t(v + uint32_t(fours) * 4 * sv);
}

#if defined(__AVX2__)
// What a row's plain copy of a power-of-two texture draws with, made once a
// row: the texels, the key marks (null: none keyed), the masks in lanes and
// v's shift to its texel row.
struct CopyInputs {
    const uint16_t* packed;
    const uint8_t* keyed;
    __m256i masks;     // u_mask, v_mask as the low and high 16 bits of each lane
    __m256i pitch16;   // 1, width as the low and high 16 bits of each lane
    uint32_t u_mask, v_mask, v_shift;
};

R16_INLINE CopyInputs copy_inputs(const Ctx& cx) {
    const uint32_t v_shift = uint32_t(__builtin_ctz(uint32_t(cx.tw)));
    return {cx.packed, cx.keyed, _mm256_set1_epi32(int(cx.v_mask << 16 | cx.u_mask)),
            _mm256_set1_epi32(int(uint32_t(cx.tw) << 16 | 1u)), cx.u_mask, cx.v_mask, v_shift};
}

// Eight pixels of a plain copy at texel places in lanes, the low four to
// a, the high four to b; the places leave the lanes two at a time.
template <bool KEYED>
R16_INLINE void copy_indexed(uint16_t* a, uint16_t* b, __m256i idx, const uint16_t* packed, const uint8_t* keyed) {
    __m128i lo = _mm256_castsi256_si128(idx), hi = _mm256_extracti128_si256(idx, 1);
    uint64_t p0 = uint64_t(_mm_cvtsi128_si64(lo)), p1 = uint64_t(_mm_extract_epi64(lo, 1));
    uint64_t p2 = uint64_t(_mm_cvtsi128_si64(hi)), p3 = uint64_t(_mm_extract_epi64(hi, 1));
    copy_texel<KEYED>(a, packed, keyed, uint32_t(p0));
    copy_texel<KEYED>(a + 1, packed, keyed, uint32_t(p0 >> 32));
    copy_texel<KEYED>(a + 2, packed, keyed, uint32_t(p1));
    copy_texel<KEYED>(a + 3, packed, keyed, uint32_t(p1 >> 32));
    copy_texel<KEYED>(b, packed, keyed, uint32_t(p2));
    copy_texel<KEYED>(b + 1, packed, keyed, uint32_t(p2 >> 32));
    copy_texel<KEYED>(b + 2, packed, keyed, uint32_t(p3));
    copy_texel<KEYED>(b + 3, packed, keyed, uint32_t(p3 >> 32));
}

// The texel places of the lanes' positions (u and v in 16.16 as the pixel
// loop steps them) in a power-of-two texture: the whole parts of u and v
// (bits 16-31, 16-bit lanes that keep every masked bit of a texture of up
// to 4096 texels a side) side by side, masked, then u + v x width in one
// multiply-add.
R16_INLINE __m256i texel_places(const CopyInputs& in, __m256i lu, __m256i lv) {
    const __m256i whole = _mm256_blend_epi16(_mm256_srli_epi32(lu, 16), lv, 0xAA);
    return _mm256_madd_epi16(_mm256_and_si256(whole, in.masks), in.pitch16);
}

// Eight pixels of a plain copy from the lanes' texel positions.
template <bool KEYED>
R16_INLINE void copy_eight(const CopyInputs& in, uint16_t* dst, __m256i lu, __m256i lv) {
    copy_indexed<KEYED>(dst, dst + 4, texel_places(in, lu, lv), in.packed, in.keyed);
}

// A segment (1 to SEGMENT pixels) of the plain copy of pre-packed texels of
// a power-of-two texture without a loop: two runs of eight (or of four)
// from both ends, overlapping where the segment is shorter than sixteen
// (or eight), since a pixel written twice gets the same texel both times;
// fewer than four one by one. Each lane's position is the start plus its
// pixel's count of steps (wrapping 32-bit sums), as the pixel loop steps.
// The start u, v and the steps su, sv come in every lane.
template <bool KEYED>
R16_INLINE void copy_segment(const CopyInputs& in, uint16_t* row, int32_t x, int32_t n, __m256i u, __m256i v,
                             __m256i su, __m256i sv) {
    const uint16_t* packed = in.packed;
    const uint8_t* keyed = in.keyed;
    if (n >= 4) {
        // Lanes 0-3 the first four pixels, 4-7 the last four; with eight or
        // more, the first eight and the last eight.
        int32_t far = n >= 8 ? n - 8 : n - 4;
        __m256i lane = n >= 8 ? _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7) : _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
        __m256i first = lane, last = _mm256_add_epi32(lane, _mm256_set1_epi32(far));
        if (n < 8) first = last = _mm256_blend_epi32(lane, last, 0xF0);
        __m256i lu = _mm256_add_epi32(u, _mm256_mullo_epi32(su, first)), lv = _mm256_add_epi32(v, _mm256_mullo_epi32(sv, first));
        if (n < 8) {
            // The four at the far end land on pixels far..far + 3.
            copy_indexed<KEYED>(row + x, row + x + far, texel_places(in, lu, lv), packed, keyed);
            return;
        }
        copy_eight<KEYED>(in, row + x, lu, lv);
        lu = _mm256_add_epi32(u, _mm256_mullo_epi32(su, last));
        lv = _mm256_add_epi32(v, _mm256_mullo_epi32(sv, last));
        copy_eight<KEYED>(in, row + x + far, lu, lv);
        return;
    }
    uint32_t fu = uint32_t(_mm256_cvtsi256_si32(u)), fv = uint32_t(_mm256_cvtsi256_si32(v));
    const uint32_t du = uint32_t(_mm256_cvtsi256_si32(su)), dv = uint32_t(_mm256_cvtsi256_si32(sv));
    for (int32_t i = 0; i < n; i++, fu += du, fv += dv)
        copy_texel<KEYED>(row + x + i, packed, keyed,
                          ((uint32_t(int32_t(fv) >> 16) & in.v_mask) << in.v_shift) + (uint32_t(int32_t(fu) >> 16) & in.u_mask));
}
#endif

// A span ready to draw: its attributes, the Gouraud colours in 8.16 with
// their steps, and its first segment's texel positions and steps worked out.
struct SpanStart {
    Row r;
    float W, U, V;          // at the first segment's end
    __m128i f, e, d;        // u, v (lanes 0 and 1) at the start, at the first segment's end, and the steps
    alignas(16) int32_t c[4], dc[4];
    int32_t y, x0, x1;
};

template <int TEX, bool PERSP, bool GOURAUD>
R16_INLINE void begin_span(SpanStart* s, int32_t y, int32_t x0, int32_t x1, const Row& r) {
    s->r = r;
    s->y = y;
    s->x0 = x0;
    s->x1 = x1;
    int32_t count = x1 - x0;
    if (GOURAUD) {
        // The colours at both ends, each held to 0..255 (max and min as
        // clamp_byte_f compares), in 8.16 with the step between them.
        const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), unit = _mm_set1_ps(65536.0f);
        const __m128 last = _mm_set1_ps(float(count - 1)), rc = _mm_loadu_ps(r.c);
        __m128 a = _mm_min_ps(_mm_max_ps(rc, zero), top);
        __m128 b = _mm_min_ps(_mm_max_ps(_mm_add_ps(rc, _mm_mul_ps(_mm_loadu_ps(r.dc), last)), zero), top);
        _mm_store_si128(reinterpret_cast<__m128i*>(s->c), _mm_cvttps_epi32(_mm_mul_ps(a, unit)));
        _mm_store_si128(reinterpret_cast<__m128i*>(s->dc),
                        count > 1 ? _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(b, a), unit), last))
                                  : _mm_setzero_si128());
    }
    const __m128i bias = _mm_set1_epi32(TEX == TEX_BILINEAR ? 0x8000 : 0);
    s->W = r.w;
    s->U = r.u;
    s->V = r.v;
    s->f = s->e = s->d = _mm_setzero_si128();
    if (TEX) {
        float inv = PERSP ? 1.0f / s->W : 1.0f;
        s->f = _mm_sub_epi32(to_fixed(s->U * inv, s->V * inv), bias);
        segment_end<PERSP>(r, &s->W, &s->U, &s->V, count < SEGMENT ? count : SEGMENT, bias, s->f, &s->e, &s->d);
    }
}

#if defined(__AVX2__)
// A segment of the copy from u, v and their steps in lanes 0 and 1.
template <bool KEYED>
R16_INLINE void copy_segment_at(const CopyInputs& in, uint16_t* row, int32_t x, int32_t n, __m128i f, __m128i d) {
    copy_segment<KEYED>(in, row, x, n, _mm256_broadcastd_epi32(f), _mm256_broadcastd_epi32(_mm_srli_si128(f, 4)),
                        _mm256_broadcastd_epi32(d), _mm256_broadcastd_epi32(_mm_srli_si128(d, 4)));
}

// The copy's segments from x on, the first starting at f (u, v in lanes 0
// and 1), where the previous one ended with W, U and V.
template <bool KEYED, bool PERSP>
R16_INLINE void copy_from(const CopyInputs& in, const Row& r, uint16_t* row, int32_t x, int32_t x1, float W,
                          float U, float V, __m128i f) {
    const __m128i bias = _mm_setzero_si128();
    for (__m128i e, d; x < x1; f = e) {
        const int32_t n = x1 - x < SEGMENT ? x1 - x : SEGMENT;
        segment_end<PERSP>(r, &W, &U, &V, n, bias, f, &e, &d);
        copy_segment_at<KEYED>(in, row, x, n, f, d);
        x += n;
    }
}

// A row of the plain copy of a power-of-two texture's pre-packed texels,
// segment after segment with the copy's inputs made once.
template <bool KEYED, bool PERSP>
R16_INLINE void copy_row(const Ctx& cx, uint16_t* row, SpanStart& s) {
    const CopyInputs in = copy_inputs(cx);
    const int32_t n = s.x1 - s.x0 < SEGMENT ? s.x1 - s.x0 : SEGMENT;
    copy_segment_at<KEYED>(in, row, s.x0, n, s.f, s.d);
    copy_from<KEYED, PERSP>(in, s.r, row, s.x0 + n, s.x1, s.W, s.U, s.V, s.e);
}
#endif

#if defined(__AVX2__)
// Where a bilinear row starts: its first segment's texel positions (u, v
// in lanes 0 and 1) at its start f and end e and the steps d, and W, U, V
// at that end; with Gouraud shading the colours in 8.16 and their steps as
// lanes (blue, green, red, alpha).
struct RowStart {
    __m128i f, e, d;
    float W, U, V;
    __m128i colour, colour_step;
};

// A row of a power-of-two texture four pixels at a time with the inputs and
// colours held over the whole row: a segment is four fours, so the fours
// run on through the row in one loop, the next segment's steps made every
// fourth four. Where the row holds it (and the pixels are not stippled) the
// row's last one to four pixels go as a four whose pixels past the end keep
// what they held; else the pair loop and single pixels finish the row.
template <bool KEYED, bool PLAIN, bool PERSP, bool GOURAUD, int OUT, int FMT>
R16_INLINE void bilinear_row(const Ctx& cx, const QuadInputs& in, const Row& r, uint16_t* row, int32_t y,
                             int32_t x0, int32_t x1, const RowStart& s) {
    static_assert(SEGMENT == 16, "a segment is four fours");
    QuadColours colours{};
    if (GOURAUD) colours = quad_colours(s.colour, s.colour_step);
    const int32_t count = x1 - x0;
    const bool masked_end = OUT != OUT_STIPPLE && x0 + ((count + 3) & ~3) <= cx.room;
    const __m128i bias = _mm_set1_epi32(0x8000);
    float W = s.W, U = s.U, V = s.V;
    __m128i f = s.f, e = s.e, d = s.d;
    __m256i step;
    __m256i at = quad_lanes(f, d, &step);
    QuadPlaces places = quad_places_out(in, at);
    int32_t x = x0, first = x0;
    // The segment from x on, where four k of the row starts one.
    auto next_segment = [&] {
        f = e;
        first = x;
        segment_end<PERSP>(r, &W, &U, &V, x1 - x < SEGMENT ? x1 - x : SEGMENT, bias, f, &e, &d);
        at = quad_lanes(f, d, &step);
        places = quad_places_out(in, at);
    };
    // Whole fours, but for the row's last one to four pixels where they go
    // as a four: those always go as one whose pixels past the end keep what
    // they held, so no four asks which kind it is.
    const int32_t whole = masked_end ? (count - 1) >> 2 : count >> 2;
    int32_t k = 0;
    for (; k < whole; k++, x += 4) {
        if (k && !(k & 3)) next_segment();
        // The next four's places ahead of this four's taps and blending,
        // so that its loads need not wait for them (past a segment's last
        // four they are made and never read).
        const __m256i next = _mm256_add_epi32(at, step);
        const QuadPlaces next_places = quad_places_out(in, next);
        const __m256i vertex = GOURAUD ? quad_vertex(&colours) : in.flat;
        bilinear_quad<KEYED, PLAIN, OUT, FMT>(cx, in, row, x, y, at, places, vertex, 15);
        at = next;
        places = next_places;
    }
    if (x >= x1) return;
    if (k && !(k & 3)) next_segment();
    if (masked_end) {
        const __m256i vertex = GOURAUD ? quad_vertex(&colours) : in.flat;
        bilinear_quad<KEYED, PLAIN, OUT, FMT, OUT != OUT_STIPPLE>(cx, in, row, x, y, at, places, vertex,
                                                                  (1u << (x1 - x)) - 1);
        return;
    }
    // One to three pixels left.
    const uint32_t du = uint32_t(_mm_cvtsi128_si32(d)), dv = uint32_t(lane1(d));
    int32_t fu = int32_t(uint32_t(_mm_cvtsi128_si32(f)) + uint32_t(x - first) * du);
    int32_t fv = int32_t(uint32_t(lane1(f)) + uint32_t(x - first) * dv);
    alignas(16) int32_t c[4] = {}, dc[4] = {};
    if (GOURAUD) {
        colour_back(_mm256_castsi256_si128(colours.a), c);
        colour_back(s.colour_step, dc);
    }
    bilinear_pairs<KEYED, PLAIN, true, GOURAUD, OUT, FMT>(cx, row, y, &x, x1, &fu, &fv, int32_t(du), int32_t(dv), c,
                                                          dc);
    if (x < x1) {
        uint32_t vc = GOURAUD ? gouraud_step(c, dc) : cx.flat, src;
        if (bilinear<true>(cx, fu, fv, &src))
            put<OUT, FMT>(row + x, x, y, PLAIN ? src : combine(src, vc, cx.texel_force, cx.vertex_force));
    }
}

template <bool PERSP, bool GOURAUD, int OUT, int FMT>
R16_INLINE void draw_bilinear_row(const Ctx& cx, uint16_t* row, SpanStart& s) {
    const QuadInputs in = quad_inputs(cx);
    const RowStart rs{s.f, s.e, s.d, s.W, s.U, s.V, GOURAUD ? colour_lanes(s.c) : _mm_setzero_si128(),
                      GOURAUD ? colour_lanes(s.dc) : _mm_setzero_si128()};
    if (cx.keyed)
        cx.plain_texel ? bilinear_row<true, true, PERSP, GOURAUD, OUT, FMT>(cx, in, s.r, row, s.y, s.x0, s.x1, rs)
                       : bilinear_row<true, false, PERSP, GOURAUD, OUT, FMT>(cx, in, s.r, row, s.y, s.x0, s.x1, rs);
    else
        cx.plain_texel ? bilinear_row<false, true, PERSP, GOURAUD, OUT, FMT>(cx, in, s.r, row, s.y, s.x0, s.x1, rs)
                       : bilinear_row<false, false, PERSP, GOURAUD, OUT, FMT>(cx, in, s.r, row, s.y, s.x0, s.x1, rs);
}
#endif

template <int TEX, bool PERSP, bool GOURAUD, int OUT, int FMT, bool POW2>
R16_INLINE void draw_started_span(const Ctx& cx, uint16_t* row, SpanStart& s) {
#if defined(__AVX2__)
    if (TEX == TEX_BILINEAR && POW2) {
        draw_bilinear_row<PERSP, GOURAUD, OUT, FMT>(cx, row, s);
        return;
    }
    if (TEX == TEX_NEAREST && POW2 && OUT == OUT_OPAQUE && cx.packed) {
        cx.keyed ? copy_row<true, PERSP>(cx, row, s) : copy_row<false, PERSP>(cx, row, s);
        return;
    }
#endif
    const int32_t y = s.y, x1 = s.x1;
    const Row& r = s.r;
    int32_t* c = s.c;
    const int32_t* dc = s.dc;
    const __m128i bias = _mm_set1_epi32(TEX == TEX_BILINEAR ? 0x8000 : 0);
    float W = s.W, U = s.U, V = s.V;
    // u, v at a segment's start (lanes 0 and 1), then their steps.
    __m128i f = s.f, d = s.d;
    int32_t fu = _mm_cvtsi128_si32(f), fv = lane1(f);
    const uint32_t* texels = cx.texels;
    const uint16_t* packed = OUT == OUT_OPAQUE ? cx.packed : nullptr;
    const uint8_t* keyed = cx.keyed;
    const int32_t tw = cx.tw, th = cx.th;
    const uint32_t um = cx.u_mask, vm = cx.v_mask;
    const bool plain = cx.plain_texel;
    const uint32_t texel_force = cx.texel_force, vertex_force = cx.vertex_force;
    const uint32_t flat = cx.flat;
    for (int32_t x = s.x0; x < x1;) {
        int32_t n = x1 - x < SEGMENT ? x1 - x : SEGMENT;
        __m128i e = s.e;
        if (TEX && x != s.x0) segment_end<PERSP>(r, &W, &U, &V, n, bias, f, &e, &d);
        const int32_t du = _mm_cvtsi128_si32(d), dv = lane1(d);
        int32_t end = x + n;
        if (TEX == TEX_NEAREST && packed) {
            // The plain copy of pre-packed texels, keyed ones left out.
            if (keyed) {
                if (POW2) copy_fours<true>(row, &x, end, &fu, &fv, f, d, packed, keyed, um, vm, tw);
                for (; x < end; x++, fu += du, fv += dv)
                    copy_texel<true>(row + x, packed, keyed,
                                     uint32_t(wrap_to<POW2>(fv >> 16, th, vm) * tw + wrap_to<POW2>(fu >> 16, tw, um)));
            }
            if (POW2) copy_fours<false>(row, &x, end, &fu, &fv, f, d, packed, keyed, um, vm, tw);
            for (; x < end; x++, fu += du, fv += dv)
                row[x] = packed[wrap_to<POW2>(fv >> 16, th, vm) * tw + wrap_to<POW2>(fu >> 16, tw, um)];
        }
        if (TEX == TEX_BILINEAR) {
            // The pair loop made for each key and combine choice.
            if (keyed)
                plain ? bilinear_pairs<true, true, POW2, GOURAUD, OUT, FMT>(cx, row, y, &x, end, &fu, &fv, du, dv, c, dc)
                      : bilinear_pairs<true, false, POW2, GOURAUD, OUT, FMT>(cx, row, y, &x, end, &fu, &fv, du, dv, c, dc);
            else
                plain ? bilinear_pairs<false, true, POW2, GOURAUD, OUT, FMT>(cx, row, y, &x, end, &fu, &fv, du, dv, c, dc)
                      : bilinear_pairs<false, false, POW2, GOURAUD, OUT, FMT>(cx, row, y, &x, end, &fu, &fv, du, dv, c, dc);
        }
        for (; x < end; x++) {
            uint32_t vc = flat;
            if (GOURAUD) vc = gouraud_step(c, dc);
            uint32_t src = vc;
            if (TEX == TEX_NEAREST) {
                int32_t idx = wrap_to<POW2>(fv >> 16, th, vm) * tw + wrap_to<POW2>(fu >> 16, tw, um);
                fu += du;
                fv += dv;
                if (keyed && keyed[idx]) continue;
                if (packed) {
                    row[x] = packed[idx];
                    continue;
                }
                src = texels[idx];
            } else if (TEX == TEX_BILINEAR) {
                bool drawn = bilinear<POW2>(cx, fu, fv, &src);
                fu += du;
                fv += dv;
                if (!drawn) continue;
            }
            if (TEX && !plain) src = combine(src, vc, texel_force, vertex_force);
            put<OUT, FMT>(row + x, x, y, src);
        }
        if (TEX) {
            f = e;
            fu = _mm_cvtsi128_si32(f);
            fv = lane1(f);
        }
    }
}


template <int TEX, bool PERSP, bool GOURAUD, int OUT, int FMT, bool POW2>
void draw_span(const Ctx& cx, uint16_t* row, int32_t y, int32_t x0, int32_t x1, Row r) {
    SpanStart s;
    begin_span<TEX, PERSP, GOURAUD>(&s, y, x0, x1, r);
    draw_started_span<TEX, PERSP, GOURAUD, OUT, FMT, POW2>(cx, row, s);
}

// Both ends of a row as the smallest integers not below them, the ends
// ordered and held first; lane 0 the left end.
R16_INLINE __m128i row_ends(double xl, double xr) {
    __m128d e = _mm_setr_pd(xl > xr ? xr : xl, xl > xr ? xl : xr);
    e = _mm_max_pd(e, _mm_setr_pd(-COORD_LIMIT, -COORD_LIMIT));
    e = _mm_min_pd(e, _mm_setr_pd(COORD_LIMIT, COORD_LIMIT));
    __m128i i = _mm_cvttpd_epi32(e);
    // Add one where truncation went down (the mask is -1).
    __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(e, _mm_cvtepi32_pd(i))), _MM_SHUFFLE(3, 3, 2, 0));
    return _mm_sub_epi32(i, up);
}

#if defined(__AVX2__)
// The 32-bit lanes of four 64-bit masks.
R16_INLINE __m128i low_halves(__m256d m) {
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(m), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
}

// The rows y .. y + 3 above su.ye set up at once, one row in each lane of
// double and float registers, in place of one row after another in scalars
// and pairs: every lane works out exactly what the row set-up of the SSE2
// build and begin_span work out for its row, operation for operation.
// Rows with pixels inside the clip have their bits set in `drawn`; the
// texel positions and the Gouraud colours are worked out only when some
// row is drawn.
struct FourRows {
    uint32_t drawn;
    __m128i live;                   // the drawn rows' lanes all ones
    __m128i xs, xe;                 // each row's ends inside the clip
    __m128 at[8];                   // the attributes at each row's first pixel
    __m128 W, U, V;                 // at the first segment's end
    __m128i fu, fv, eu, ev, du, dv; // texel positions at the first pixel and at that end, and the steps
    alignas(16) int32_t c[4][4], dc[4][4];   // the colours held to 0..255 in 8.16, and their steps
};

template <int TEX, bool PERSP, bool GOURAUD>
R16_INLINE void four_rows(const Setup& su, int32_t y, const float* step, FourRows* o) {
    constexpr int FIRST = TEX ? 0 : 3, LAST = GOURAUD ? 7 : 3;
    const __m256d yc = _mm256_add_pd(_mm256_set1_pd(double(y)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
    auto edge = [&](const Edge& e) {
        return _mm256_add_pd(_mm256_set1_pd(e.x), _mm256_mul_pd(_mm256_sub_pd(yc, _mm256_set1_pd(e.y)), _mm256_set1_pd(e.slope)));
    };
    const __m256d xl = edge(su.longest);
    const __m256d xr = _mm256_blendv_pd(edge(su.lower), edge(su.upper), _mm256_cmp_pd(yc, _mm256_set1_pd(su.mid_y), _CMP_LT_OQ));
    // row_ends in lanes: the ends ordered, held, then the smallest integers
    // not below them.
    const __m256d swap = _mm256_cmp_pd(xl, xr, _CMP_GT_OQ);
    const __m256d limit = _mm256_set1_pd(COORD_LIMIT), low_limit = _mm256_set1_pd(-COORD_LIMIT);
    __m256d el = _mm256_min_pd(_mm256_max_pd(_mm256_blendv_pd(xl, xr, swap), low_limit), limit);
    __m256d er = _mm256_min_pd(_mm256_max_pd(_mm256_blendv_pd(xr, xl, swap), low_limit), limit);
    __m128i il = _mm256_cvttpd_epi32(el), ir = _mm256_cvttpd_epi32(er);
    il = _mm_sub_epi32(il, low_halves(_mm256_cmp_pd(el, _mm256_cvtepi32_pd(il), _CMP_GT_OS)));
    ir = _mm_sub_epi32(ir, low_halves(_mm256_cmp_pd(er, _mm256_cvtepi32_pd(ir), _CMP_GT_OS)));
    const __m128i xs = _mm_max_epi32(il, _mm_set1_epi32(su.clip.x0)), xe = _mm_min_epi32(ir, _mm_set1_epi32(su.clip.x1));
    o->xs = xs;
    o->xe = xe;
    // Rows past the last have no pixels.
    const __m128i rows = _mm_cmpgt_epi32(_mm_set1_epi32(su.ye - y), _mm_setr_epi32(0, 1, 2, 3));
    o->live = _mm_and_si128(_mm_cmpgt_epi32(xe, xs), rows);
    o->drawn = uint32_t(_mm_movemask_ps(_mm_castsi128_ps(o->live)));
    if (!o->drawn) return;
    // The attributes at each row's first pixel, each as four floats.
    const __m256d a = _mm256_sub_pd(_mm256_cvtepi32_pd(xs), _mm256_set1_pd(su.x0));
    const __m256d b = _mm256_sub_pd(yc, _mm256_set1_pd(su.y0));
    __m128* at = o->at;
    for (int k = FIRST; k < LAST; k++)
        at[k] = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(su.base[k]), _mm256_mul_pd(a, _mm256_set1_pd(su.dx[k]))),
                                              _mm256_mul_pd(b, _mm256_set1_pd(su.dy[k]))));
    const __m128i count = _mm_sub_epi32(xe, xs);
    if (GOURAUD) {
        const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), unit = _mm_set1_ps(65536.0f);
        const __m128 last = _mm_cvtepi32_ps(_mm_sub_epi32(count, _mm_set1_epi32(1)));
        const __m128i single = _mm_cmpgt_epi32(_mm_set1_epi32(2), count);
        for (int j = 0; j < 4; j++) {
            __m128 c0 = _mm_min_ps(_mm_max_ps(at[3 + j], zero), top);
            __m128 c1 = _mm_min_ps(_mm_max_ps(_mm_add_ps(at[3 + j], _mm_mul_ps(_mm_set1_ps(step[3 + j]), last)), zero), top);
            _mm_store_si128(reinterpret_cast<__m128i*>(o->c[j]), _mm_cvttps_epi32(_mm_mul_ps(c0, unit)));
            __m128i dc = _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(c1, c0), unit), last));
            _mm_store_si128(reinterpret_cast<__m128i*>(o->dc[j]), _mm_andnot_si128(single, dc));
        }
    }
    if (TEX) {
        const __m128i bias = _mm_set1_epi32(TEX == TEX_BILINEAR ? 0x8000 : 0);
        // Held to 1 .. SEGMENT in the lanes of rows not drawn too, so the
        // reciprocal's read stays inside the table.
        const __m128i n = _mm_max_epi32(_mm_min_epi32(count, _mm_set1_epi32(SEGMENT)), _mm_set1_epi32(1));
        const __m128 nf = _mm_cvtepi32_ps(n);
        __m128 inv = PERSP ? _mm_div_ps(_mm_set1_ps(1.0f), at[0]) : _mm_set1_ps(1.0f);
        o->fu = _mm_sub_epi32(to_fixed4(_mm_mul_ps(at[1], inv)), bias);
        o->fv = _mm_sub_epi32(to_fixed4(_mm_mul_ps(at[2], inv)), bias);
        o->W = _mm_add_ps(at[0], _mm_mul_ps(_mm_set1_ps(step[0]), nf));
        o->U = _mm_add_ps(at[1], _mm_mul_ps(_mm_set1_ps(step[1]), nf));
        o->V = _mm_add_ps(at[2], _mm_mul_ps(_mm_set1_ps(step[2]), nf));
        inv = PERSP ? _mm_div_ps(_mm_set1_ps(1.0f), o->W) : _mm_set1_ps(1.0f);
        o->eu = _mm_sub_epi32(to_fixed4(_mm_mul_ps(o->U, inv)), bias);
        o->ev = _mm_sub_epi32(to_fixed4(_mm_mul_ps(o->V, inv)), bias);
        const __m256d r = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), RECIPROCAL.r, n,
                                                   _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
        auto steps = [&](__m128i e, __m128i f) {
            __m256d q = _mm256_mul_pd(_mm256_sub_pd(_mm256_cvtepi32_pd(e), _mm256_cvtepi32_pd(f)), r);
            q = _mm256_max_pd(_mm256_min_pd(q, _mm256_set1_pd(2147483647.0)), _mm256_set1_pd(-2147483647.0));
            return _mm256_cvttpd_epi32(q);
        };
        o->du = steps(o->eu, o->fu);
        o->dv = steps(o->ev, o->fv);
    }
}

// four_rows' drawn rows spread to out in order, each as begin_span starts
// it; returns how many.
template <int TEX, bool PERSP, bool GOURAUD>
R16_INLINE int begin_four(const Setup& su, int32_t y, const float* step, SpanStart* out) {
    constexpr int FIRST = TEX ? 0 : 3, LAST = GOURAUD ? 7 : 3;
    FourRows o;
    four_rows<TEX, PERSP, GOURAUD>(su, y, step, &o);
    uint32_t drawn = o.drawn;
    if (!drawn) return 0;
    alignas(16) int32_t l_xs[4], l_xe[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l_xs), o.xs);
    _mm_store_si128(reinterpret_cast<__m128i*>(l_xe), o.xe);
    alignas(16) float l_at[8][4];
    for (int k = FIRST; k < LAST; k++) _mm_store_ps(l_at[k], o.at[k]);
    alignas(16) float l_end[3][4];
    alignas(16) int32_t l_f[2][4], l_e[2][4], l_d[2][4];
    if (TEX) {
        _mm_store_ps(l_end[0], o.W);
        _mm_store_ps(l_end[1], o.U);
        _mm_store_ps(l_end[2], o.V);
        _mm_store_si128(reinterpret_cast<__m128i*>(l_f[0]), o.fu);
        _mm_store_si128(reinterpret_cast<__m128i*>(l_f[1]), o.fv);
        _mm_store_si128(reinterpret_cast<__m128i*>(l_e[0]), o.eu);
        _mm_store_si128(reinterpret_cast<__m128i*>(l_e[1]), o.ev);
        _mm_store_si128(reinterpret_cast<__m128i*>(l_d[0]), o.du);
        _mm_store_si128(reinterpret_cast<__m128i*>(l_d[1]), o.dv);
    }
    int made = 0;
    for (; drawn; drawn &= drawn - 1) {
        const int i = __builtin_ctz(drawn);
        SpanStart* s = out + made++;
        s->y = y + i;
        s->x0 = l_xs[i];
        s->x1 = l_xe[i];
        s->r = TEX ? Row{l_at[0][i], l_at[1][i], l_at[2][i], step[0], step[1], step[2], {}, {}} : Row{};
        s->f = s->e = s->d = _mm_setzero_si128();
        if (TEX) {
            s->W = l_end[0][i];
            s->U = l_end[1][i];
            s->V = l_end[2][i];
            s->f = _mm_setr_epi32(l_f[0][i], l_f[1][i], 0, 0);
            s->e = _mm_setr_epi32(l_e[0][i], l_e[1][i], 0, 0);
            s->d = _mm_setr_epi32(l_d[0][i], l_d[1][i], 0, 0);
        }
        if (GOURAUD)
            for (int j = 0; j < 4; j++) {
                s->c[j] = o.c[j][i];
                s->dc[j] = o.dc[j][i];
            }
    }
    return made;
}

// One four of a batch's rows from y: each row's ends into x0 and x1 (rows
// not drawn, and rows past the triangle, end where they start) and the rest
// of the set-up into o; 0 when none of the four is drawn.
template <int TEX, bool PERSP, bool GOURAUD>
R16_INLINE uint32_t batch_four(const Setup& su, int32_t y, const float* step, int32_t* x0, int32_t* x1, FourRows* o) {
    if (y >= su.ye) {
        _mm_store_si128(reinterpret_cast<__m128i*>(x0), _mm_setzero_si128());
        _mm_store_si128(reinterpret_cast<__m128i*>(x1), _mm_setzero_si128());
        return 0;
    }
    four_rows<TEX, PERSP, GOURAUD>(su, y, step, o);
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), o->xs);
    _mm_store_si128(reinterpret_cast<__m128i*>(x1), _mm_blendv_epi8(o->xs, o->xe, o->live));
    return o->drawn;
}

// A triangle's rows of the plain copy of a power-of-two texture's
// pre-packed texels, drawn straight from four_rows' lanes: a batch of rows
// set up (so that neighbouring rows' set-up chains overlap), their lanes
// stored side by side, then each row copied. Only what the copy reads is
// kept, the copy's inputs made once a triangle.
template <bool KEYED, bool PERSP>
R16_INLINE void copy_rows(const Ctx& cx, const Setup& su, const float* step) {
    const CopyInputs in = copy_inputs(cx);
    const Row r{0.0f, 0.0f, 0.0f, step[0], step[1], step[2], {}, {}};
    constexpr int FOURS = 2, ROWS = 4 * FOURS;
    struct {
        alignas(16) int32_t x0[ROWS], x1[ROWS], fu[ROWS], fv[ROWS], du[ROWS], dv[ROWS];
        alignas(16) int32_t e[ROWS][2];   // u, v at the first segment's end
        alignas(16) float W[ROWS], U[ROWS], V[ROWS];
    } l;
    auto put = [](int32_t* to, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(to), v); };
    for (int32_t y = su.ys; y < su.ye; y += ROWS) {
        for (int k = 0; k < FOURS; k++) {
            const int j = 4 * k;
            FourRows o;
            if (!batch_four<TEX_NEAREST, PERSP, false>(su, y + j, step, l.x0 + j, l.x1 + j, &o)) continue;
            put(l.fu + j, o.fu);
            put(l.fv + j, o.fv);
            put(l.du + j, o.du);
            put(l.dv + j, o.dv);
            put(l.e[j], _mm_unpacklo_epi32(o.eu, o.ev));
            put(l.e[j + 2], _mm_unpackhi_epi32(o.eu, o.ev));
            _mm_store_ps(l.W + j, o.W);
            _mm_store_ps(l.U + j, o.U);
            _mm_store_ps(l.V + j, o.V);
        }
        for (int j = 0; j < ROWS; j++) {
            const int32_t x0 = l.x0[j], x1 = l.x1[j];
            if (x0 >= x1) continue;
            uint16_t* row = row_of(*su.target, y + j);
            const int32_t n = x1 - x0 < SEGMENT ? x1 - x0 : SEGMENT;
            copy_segment<KEYED>(in, row, x0, n, _mm256_set1_epi32(l.fu[j]), _mm256_set1_epi32(l.fv[j]),
                                _mm256_set1_epi32(l.du[j]), _mm256_set1_epi32(l.dv[j]));
            if (x0 + n < x1)
                copy_from<KEYED, PERSP>(in, r, row, x0 + n, x1, l.W[j], l.U[j], l.V[j],
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l.e[j])));
        }
    }
}

// A triangle's bilinear rows of a power-of-two texture, drawn straight from
// four_rows' lanes as copy_rows draws its rows: a batch of rows set up, then
// each row drawn from what bilinear_row reads, the fours' inputs made once a
// triangle.
template <bool KEYED, bool PLAIN, bool PERSP, bool GOURAUD, int OUT, int FMT>
R16_INLINE void bilinear_rows(const Ctx& cx, const Setup& su, const float* step) {
    const QuadInputs in = quad_inputs(cx);
    const Row r{0.0f, 0.0f, 0.0f, step[0], step[1], step[2], {}, {}};
    constexpr int FOURS = 2, ROWS = 4 * FOURS, SHADES = GOURAUD ? ROWS : 1;
    struct {
        alignas(16) int32_t x0[ROWS], x1[ROWS];
        alignas(16) int32_t f[ROWS][2], e[ROWS][2], d[ROWS][2];   // u, v
        alignas(16) float W[ROWS], U[ROWS], V[ROWS];
        __m128i colour[SHADES], colour_step[SHADES];
    } l;
    auto put = [](int32_t* to, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(to), v); };
    auto pairs = [&](int32_t (*to)[2], __m128i u, __m128i v) {
        put(to[0], _mm_unpacklo_epi32(u, v));
        put(to[2], _mm_unpackhi_epi32(u, v));
    };
    // Four rows' components (by component, a row a lane) as each row's lanes
    // ordered blue, green, red, alpha.
    auto by_row = [](__m128i* to, const int32_t (*c)[4]) {
        const __m128i red = _mm_load_si128(reinterpret_cast<const __m128i*>(c[0]));
        const __m128i green = _mm_load_si128(reinterpret_cast<const __m128i*>(c[1]));
        const __m128i blue = _mm_load_si128(reinterpret_cast<const __m128i*>(c[2]));
        const __m128i alpha = _mm_load_si128(reinterpret_cast<const __m128i*>(c[3]));
        const __m128i bg01 = _mm_unpacklo_epi32(blue, green), ra01 = _mm_unpacklo_epi32(red, alpha);
        const __m128i bg23 = _mm_unpackhi_epi32(blue, green), ra23 = _mm_unpackhi_epi32(red, alpha);
        to[0] = _mm_unpacklo_epi64(bg01, ra01);
        to[1] = _mm_unpackhi_epi64(bg01, ra01);
        to[2] = _mm_unpacklo_epi64(bg23, ra23);
        to[3] = _mm_unpackhi_epi64(bg23, ra23);
    };
    for (int32_t y = su.ys; y < su.ye; y += ROWS) {
        for (int k = 0; k < FOURS; k++) {
            const int j = 4 * k;
            FourRows o;
            if (!batch_four<TEX_BILINEAR, PERSP, GOURAUD>(su, y + j, step, l.x0 + j, l.x1 + j, &o)) continue;
            pairs(l.f + j, o.fu, o.fv);
            pairs(l.e + j, o.eu, o.ev);
            pairs(l.d + j, o.du, o.dv);
            _mm_store_ps(l.W + j, o.W);
            _mm_store_ps(l.U + j, o.U);
            _mm_store_ps(l.V + j, o.V);
            if (GOURAUD) {
                by_row(l.colour + j, o.c);
                by_row(l.colour_step + j, o.dc);
            }
        }
        for (int j = 0; j < ROWS; j++) {
            const int32_t x0 = l.x0[j], x1 = l.x1[j];
            if (x0 >= x1) continue;
            auto pair = [](const int32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
            const RowStart s{pair(l.f[j]), pair(l.e[j]), pair(l.d[j]), l.W[j], l.U[j], l.V[j],
                             GOURAUD ? l.colour[GOURAUD ? j : 0] : _mm_setzero_si128(),
                             GOURAUD ? l.colour_step[GOURAUD ? j : 0] : _mm_setzero_si128()};
            bilinear_row<KEYED, PLAIN, PERSP, GOURAUD, OUT, FMT>(cx, in, r, row_of(*su.target, y + j), y + j, x0, x1, s);
        }
    }
}
#endif

// Every row of a triangle, each span drawn in place.
template <int TEX, bool PERSP, bool GOURAUD, int OUT, int FMT, bool POW2>
[[gnu::flatten]] void draw_rows(const Ctx& cx, const Setup& su) {
    // Only the attributes the span reads (texture coordinates, colours), in
    // pairs of lanes (the AVX2 build: four rows in lanes, see begin_four):
    // each lane works out exactly the expression of one.
    constexpr int FIRST = TEX ? 0 : 3, LAST = GOURAUD ? 7 : 3;
    alignas(16) float step[8] = {};
    for (int k = FIRST; k < LAST; k++) step[k] = float(su.dx[k]);
#if defined(__AVX2__)
    if (TEX == TEX_NEAREST && POW2 && OUT == OUT_OPAQUE && cx.packed) {
        cx.keyed ? copy_rows<true, PERSP>(cx, su, step) : copy_rows<false, PERSP>(cx, su, step);
        return;
    }
    if (TEX == TEX_BILINEAR && POW2) {
        if (cx.keyed)
            cx.plain_texel ? bilinear_rows<true, true, PERSP, GOURAUD, OUT, FMT>(cx, su, step)
                           : bilinear_rows<true, false, PERSP, GOURAUD, OUT, FMT>(cx, su, step);
        else
            cx.plain_texel ? bilinear_rows<false, true, PERSP, GOURAUD, OUT, FMT>(cx, su, step)
                           : bilinear_rows<false, false, PERSP, GOURAUD, OUT, FMT>(cx, su, step);
        return;
    }
#endif
    // Rows are set up a batch at a time before any is drawn: the set-up's
    // long chains of dependent steps (ends, attributes, divisions) of
    // neighbouring rows then overlap instead of each waiting behind the
    // previous row's pixel loops.
    constexpr int BATCH = 8;
    SpanStart started[BATCH + 3];
    int waiting = 0;
    auto draw_waiting = [&] {
        for (int i = 0; i < waiting; i++)
            draw_started_span<TEX, PERSP, GOURAUD, OUT, FMT, POW2>(cx, row_of(*su.target, started[i].y), started[i]);
        waiting = 0;
    };
#if defined(__AVX2__)
    for (int32_t y = su.ys; y < su.ye; y += 4) {
        waiting += begin_four<TEX, PERSP, GOURAUD>(su, y, step, started + waiting);
        if (waiting >= BATCH) draw_waiting();
    }
#else
    for (int32_t y = su.ys; y < su.ye; y++) {
        double yc = y;
        double xl = edge_x(su.longest, yc);
        double xr = yc < su.mid_y ? edge_x(su.upper, yc) : edge_x(su.lower, yc);
        __m128i ends = row_ends(xl, xr);
        int32_t cl = _mm_cvtsi128_si32(ends), cr = lane1(ends);
        int32_t xs = cl > su.clip.x0 ? cl : su.clip.x0;
        int32_t xe = cr < su.clip.x1 ? cr : su.clip.x1;
        if (xs >= xe) continue;
        alignas(16) float at[8] = {};
        const __m128d a = _mm_set1_pd(xs - su.x0), b = _mm_set1_pd(yc - su.y0);
        for (int k = FIRST; k < LAST; k += 2) {
            __m128d v = _mm_add_pd(_mm_add_pd(_mm_loadu_pd(su.base + k), _mm_mul_pd(a, _mm_loadu_pd(su.dx + k))),
                                   _mm_mul_pd(b, _mm_loadu_pd(su.dy + k)));
            _mm_storel_pi(reinterpret_cast<__m64*>(at + k), _mm_cvtpd_ps(v));
        }
        Row r{at[0], at[1], at[2], step[0], step[1], step[2], {at[3], at[4], at[5], at[6]},
              {step[3], step[4], step[5], step[6]}};
        begin_span<TEX, PERSP, GOURAUD>(&started[waiting++], y, xs, xe, r);
        if (waiting == BATCH) draw_waiting();
    }
#endif
    draw_waiting();
}

template <int TEX, bool PERSP, bool GOURAUD, int OUT, int FMT, bool POW2>
constexpr Kernel KERNEL = {draw_span<TEX, PERSP, GOURAUD, OUT, FMT, POW2>, draw_rows<TEX, PERSP, GOURAUD, OUT, FMT, POW2>};

template <int TEX, bool PERSP, bool GOURAUD, int OUT, bool POW2>
Kernel pick_format(R16PixelFormat f) {
    return f == R16_PIXEL_565 ? KERNEL<TEX, PERSP, GOURAUD, OUT, 0, POW2> : KERNEL<TEX, PERSP, GOURAUD, OUT, 1, POW2>;
}

template <int TEX, bool PERSP, int OUT>
Kernel pick_shade_out(bool gouraud, bool pow2, R16PixelFormat f) {
    if (TEX == TEX_NONE) pow2 = true;   // no texture to wrap
    if (pow2) return gouraud ? pick_format<TEX, PERSP, true, OUT, true>(f) : pick_format<TEX, PERSP, false, OUT, true>(f);
    return gouraud ? pick_format<TEX, PERSP, true, OUT, false>(f) : pick_format<TEX, PERSP, false, OUT, false>(f);
}

template <int TEX, bool PERSP>
Kernel pick_shade(bool gouraud, bool pow2, int out, R16PixelFormat f) {
    if (out == OUT_BLEND) return pick_shade_out<TEX, PERSP, OUT_BLEND>(gouraud, pow2, f);
    if (out == OUT_STIPPLE) return pick_shade_out<TEX, PERSP, OUT_STIPPLE>(gouraud, pow2, f);
    return pick_shade_out<TEX, PERSP, OUT_OPAQUE>(gouraud, pow2, f);
}

inline int out_mode(const R16State& st) { return st.blend ? OUT_BLEND : st.stipple ? OUT_STIPPLE : OUT_OPAQUE; }

inline int out_mode(const Ctx& cx) { return cx.opaque ? OUT_OPAQUE : out_mode(*cx.st); }

}  // namespace

// The picker of the kernels of one texture mode and projection for a unit
// of a build.
#define R16_KERNEL_UNIT(name, TEX, PERSP)                                                             \
    r16_spans::Kernel r16_spans::name(bool gouraud, bool pow2, int out, R16PixelFormat f) {          \
        return pick_shade<TEX, PERSP>(gouraud, pow2, out, f);                                         \
    }

// The same for one output mode alone (the out argument is the unit's own).
#define R16_KERNEL_UNIT_OUT(name, TEX, PERSP, OUT)                                                    \
    r16_spans::Kernel r16_spans::name(bool gouraud, bool pow2, int, R16PixelFormat f) {              \
        return pick_shade_out<TEX, PERSP, OUT>(gouraud, pow2, f);                                     \
    }

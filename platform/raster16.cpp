// raster16: scanline triangles with plane-equation attributes set up in
// double; each row runs a span routine made for its texture, shading, output
// and pixel format, stepping texel coordinates in 16.16 and colours in 8.16.
#include "platform/raster16.h"
#include <emmintrin.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Coordinates beyond this are not drawn (the device never clips).
constexpr double COORD_LIMIT = 1.0e6;

constexpr uint8_t BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};


inline float clamp_byte_f(float f) {
    f = f > 0.0f ? f : 0.0f;
    return f < 255.0f ? f : 255.0f;
}

// Texel coordinates u and v in 16.16 (lanes 0 and 1), each held to +-32767
// texels, NaN to the low end (max and min answer their second operand for
// a NaN), then truncated.
inline __m128i to_fixed(float u, float v) {
    __m128 t = _mm_setr_ps(u, v, 0.0f, 0.0f);
    t = _mm_min_ps(_mm_max_ps(t, _mm_set1_ps(-32767.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvttps_epi32(_mm_mul_ps(t, _mm_set1_ps(65536.0f)));
}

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

enum TexMode { TEX_NONE, TEX_NEAREST, TEX_BILINEAR };
enum OutMode { OUT_OPAQUE, OUT_BLEND, OUT_STIPPLE };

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
};

// Attributes at a span's first pixel and their steps along the row: rhw,
// u and v in texels (times rhw with perspective), red, green, blue, alpha.
struct Row {
    float w, u, v, dw, du, dv;
    float c[4], dc[4];
};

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

// Four texels blended by 8-bit fractions: down each column by fy, then
// across by fx, the components as 16-bit lanes (255 x 256 fits).
R16_INLINE uint32_t blend4(uint32_t t00, uint32_t t01, uint32_t t10, uint32_t t11, uint32_t fx, uint32_t fy) {
    const __m128i z = _mm_setzero_si128();
    __m128i top = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(t00)), _mm_cvtsi32_si128(int(t01))), z);
    __m128i bottom = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(t10)), _mm_cvtsi32_si128(int(t11))), z);
    __m128i column = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(short(256 - fy))),
                                                  _mm_mullo_epi16(bottom, _mm_set1_epi16(short(fy)))),
                                    8);
    __m128i right = _mm_srli_si128(column, 8);
    __m128i mixed = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(column, _mm_set1_epi16(short(256 - fx))),
                                                 _mm_mullo_epi16(right, _mm_set1_epi16(short(fx)))),
                                   8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, z)));
}

// The four texels around a biased 16.16 place; keyed taps take the nearest
// texel's colour. False when the nearest texel is keyed.
// The four taps side by side in the wrapped copy: two 64-bit loads.
template <bool POW2>
R16_INLINE uint32_t bilinear_unkeyed(const Ctx& cx, int32_t fu, int32_t fv) {
    int32_t iu = wrap_to<POW2>(fu >> 16, cx.tw, cx.u_mask), iv = wrap_to<POW2>(fv >> 16, cx.th, cx.v_mask);
    const uint32_t* p = cx.wrapped + iv * (cx.tw + 1) + iu;
    uint32_t fx = uint32_t(fu >> 8) & 0xFF, fy = uint32_t(fv >> 8) & 0xFF;
    const __m128i z = _mm_setzero_si128(), whole = _mm_set1_epi16(256);
    __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z);
    __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + cx.tw + 1)), z);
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

template <bool POW2>
R16_INLINE bool bilinear(const Ctx& cx, int32_t fu, int32_t fv, uint32_t* out) {
    if (!cx.keyed) {
        *out = bilinear_unkeyed<POW2>(cx, fu, fv);
        return true;
    }
    int32_t iu = wrap_to<POW2>(fu >> 16, cx.tw, cx.u_mask), iv = wrap_to<POW2>(fv >> 16, cx.th, cx.v_mask);
    int32_t at = iv * (cx.tw + 1) + iu, below = cx.tw + 1;
    uint32_t fx = uint32_t(fu >> 8) & 0xFF, fy = uint32_t(fv >> 8) & 0xFF;
    const uint32_t* t = cx.wrapped + at;
    const uint8_t* k = cx.wrapped_keyed + at;
    int32_t near = (fy & 0x80 ? below : 0) + (fx & 0x80 ? 1 : 0);
    if (k[near]) return false;
    uint32_t n = t[near];
    uint32_t t00 = k[0] ? n : t[0], t01 = k[1] ? n : t[1];
    uint32_t t10 = k[below] ? n : t[below], t11 = k[below + 1] ? n : t[below + 1];
    *out = blend4(t00, t01, t10, t11, fx, fy);
    return true;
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

struct Clip {
    int32_t x0, y0, x1, y1;
};

Clip clip_of(const R16Target& t, const R16State& st) {
    Clip c{st.clip_x0 > 0 ? st.clip_x0 : 0, st.clip_y0 > 0 ? st.clip_y0 : 0,
           st.clip_x1 < t.width ? st.clip_x1 : t.width, st.clip_y1 < t.height ? st.clip_y1 : t.height};
    return c;
}

// An edge from its upper end: every triangle that shares it computes the
// same x for a row.
struct Edge {
    double x, y, slope;
};

inline Edge edge_of(const R16Vertex* a, const R16Vertex* b) {
    return Edge{a->x, a->y, (double(b->x) - double(a->x)) / (double(b->y) - double(a->y))};
}

inline double edge_x(const Edge& e, double y) { return e.x + (y - e.y) * e.slope; }

// The smallest integer not below v (|v| well inside the int32 range).
inline int32_t ceil_int(double v) {
    int32_t i = int32_t(v);
    return i + (v > double(i));
}

uint16_t* row_of(const R16Target& t, int32_t y) {
    return reinterpret_cast<uint16_t*>(t.pixels + size_t(y) * size_t(t.pitch));
}

// A triangle ready for its rows.
struct Setup {
    const R16Target* target;
    Clip clip;
    int32_t ys, ye;
    Edge longest, upper, lower;
    double mid_y, x0, y0;
    double base[8], dx[8], dy[8];   // one more for the attribute pairs
};

// The vertex colour of a Gouraud pixel, the colours then stepped to the next.
R16_INLINE uint32_t gouraud_step(int32_t* c, const int32_t* dc) {
    uint32_t vc = uint32_t(c[3] >> 16) << 24 | uint32_t(c[0] >> 16) << 16 | uint32_t(c[1] >> 16) << 8 |
                  uint32_t(c[2] >> 16);
    for (int k = 0; k < 4; k++) c[k] += dc[k];
    return vc;
}

// The pixels of a bilinear segment two at a time, up to the last pair
// before `end`.
template <bool KEYED, bool PLAIN, bool POW2, bool GOURAUD, int OUT, int FMT>
R16_INLINE void bilinear_pairs(const Ctx& cx, uint16_t* row, int32_t y, int32_t* xp, int32_t end, int32_t* fup,
                               int32_t* fvp, int32_t du, int32_t dv, int32_t* c, const int32_t* dc) {
    const uint32_t texel_force = cx.texel_force, vertex_force = cx.vertex_force, flat = cx.flat;
    int32_t x = *xp, fu = *fup, fv = *fvp;
    // Gouraud colours in 8.16 lanes ordered blue, green, red, alpha, as the
    // components lie in a texel.
    __m128i colour = _mm_set_epi32(c[3], c[0], c[1], c[2]), colour_step = _mm_set_epi32(dc[3], dc[0], dc[1], dc[2]);
    // Power-of-two textures read their taps from lanes.
    constexpr bool LANES = POW2;
    PairLanes lanes = pair_lanes(cx, fu, fv, du, dv);
    for (; x + 1 < end; x += 2) {
        __m128i vertex = _mm_setzero_si128();
        if (GOURAUD) {
            __m128i next = _mm_add_epi32(colour, colour_step);
            vertex = _mm_packs_epi32(_mm_srai_epi32(colour, 16), _mm_srai_epi32(next, 16));
            colour = _mm_add_epi32(next, colour_step);
        }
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
        bool drawn0 = pt.drawn0, drawn1 = pt.drawn1;
        if (KEYED && !drawn0 && !drawn1) continue;
        __m128i mixed = blend4_pair(pt);
        if (!PLAIN) mixed = combine_pair(mixed, GOURAUD ? vertex : lanes_pair(flat, flat), texel_force, vertex_force);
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
    if (GOURAUD) {
        alignas(16) int32_t left[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(left), colour);
        c[0] = left[2];
        c[1] = left[1];
        c[2] = left[0];
        c[3] = left[3];
    }
    *xp = x;
    *fup = fu;
    *fvp = fv;
}

// The plain copy of pre-packed texels of a power-of-two texture, four
// pixels at a time while four remain: the lanes step u and v as the pixel
// loop does (wrapping 32-bit sums), so every index is the pixel loop's.
R16_INLINE void copy_fours(uint16_t* row, int32_t* xp, int32_t end, int32_t* fup, int32_t* fvp, int32_t du,
                           int32_t dv, const uint16_t* packed, uint32_t um, uint32_t vm, int32_t tw) {
    int32_t x = *xp;
    if (end - x < 4) return;
    uint32_t u = uint32_t(*fup), v = uint32_t(*fvp), su = uint32_t(du), sv = uint32_t(dv);
    __m128i lu = _mm_setr_epi32(int(u), int(u + su), int(u + 2 * su), int(u + 3 * su));
    __m128i lv = _mm_setr_epi32(int(v), int(v + sv), int(v + 2 * sv), int(v + 3 * sv));
    const __m128i step_u = _mm_set1_epi32(int(4 * su)), step_v = _mm_set1_epi32(int(4 * sv));
    const __m128i mu = _mm_set1_epi32(int(um)), mv = _mm_set1_epi32(int(vm));
    const __m128i shift = _mm_cvtsi32_si128(__builtin_ctz(uint32_t(tw)));
    int32_t fours = (end - x) >> 2;
    for (int32_t i = 0; i < fours; i++, x += 4) {
        __m128i iu = _mm_and_si128(_mm_srai_epi32(lu, 16), mu);
        __m128i iv = _mm_sll_epi32(_mm_and_si128(_mm_srai_epi32(lv, 16), mv), shift);
        __m128i idx = _mm_add_epi32(iu, iv);
        uint64_t lo = uint64_t(_mm_cvtsi128_si64(idx)), hi = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(idx, idx)));
        uint16_t* d = row + x;
        d[0] = packed[uint32_t(lo)];
        d[1] = packed[lo >> 32];
        d[2] = packed[uint32_t(hi)];
        d[3] = packed[hi >> 32];
        lu = _mm_add_epi32(lu, step_u);
        lv = _mm_add_epi32(lv, step_v);
    }
    *xp = x;
    *fup = int32_t(u + uint32_t(fours) * 4 * su);
    *fvp = int32_t(v + uint32_t(fours) * 4 * sv);
}

template <int TEX, bool PERSP, bool GOURAUD, int OUT, int FMT, bool POW2>
void draw_span(const Ctx& cx, uint16_t* row, int32_t y, int32_t x0, int32_t x1, Row r) {
    int32_t count = x1 - x0;
    int32_t c[4] = {}, dc[4] = {};
    if (GOURAUD)
        for (int k = 0; k < 4; k++) {
            float a = clamp_byte_f(r.c[k]), b = clamp_byte_f(r.c[k] + r.dc[k] * float(count - 1));
            c[k] = int32_t(a * 65536.0f);
            dc[k] = count > 1 ? int32_t((b - a) * 65536.0f / float(count - 1)) : 0;
        }
    const __m128i bias = _mm_set1_epi32(TEX == TEX_BILINEAR ? 0x8000 : 0);
    float W = r.w, U = r.u, V = r.v;
    int32_t fu = 0, fv = 0;
    if (TEX) {
        float inv = PERSP ? 1.0f / W : 1.0f;
        __m128i f = _mm_sub_epi32(to_fixed(U * inv, V * inv), bias);
        fu = _mm_cvtsi128_si32(f);
        fv = lane1(f);
    }
    const uint32_t* texels = cx.texels;
    const uint16_t* packed = OUT == OUT_OPAQUE ? cx.packed : nullptr;
    const uint8_t* keyed = cx.keyed;
    const int32_t tw = cx.tw, th = cx.th;
    const uint32_t um = cx.u_mask, vm = cx.v_mask;
    const bool plain = cx.plain_texel;
    const uint32_t texel_force = cx.texel_force, vertex_force = cx.vertex_force;
    const uint32_t flat = cx.flat;
    for (int32_t x = x0; x < x1;) {
        int32_t n = x1 - x < SEGMENT ? x1 - x : SEGMENT;
        int32_t eu = 0, ev = 0, du = 0, dv = 0;
        if (TEX) {
            __m128i e, d;
            segment_end<PERSP>(r, &W, &U, &V, n, bias, _mm_setr_epi32(fu, fv, 0, 0), &e, &d);
            eu = _mm_cvtsi128_si32(e);
            ev = lane1(e);
            du = _mm_cvtsi128_si32(d);
            dv = lane1(d);
        }
        int32_t end = x + n;
        if (TEX == TEX_NEAREST && packed && !keyed) {
            // The plain copy of pre-packed texels.
            if (POW2) copy_fours(row, &x, end, &fu, &fv, du, dv, packed, um, vm, tw);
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
            fu = eu;
            fv = ev;
        }
    }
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

// Every row of a triangle, each span drawn in place.
template <int TEX, bool PERSP, bool GOURAUD, int OUT, int FMT, bool POW2>
[[gnu::flatten]] void draw_rows(const Ctx& cx, const Setup& su) {
    // Only the attributes the span reads (texture coordinates, colours), in
    // pairs of lanes: each lane works out exactly the expression of one.
    constexpr int FIRST = TEX ? 0 : 3, LAST = GOURAUD ? 7 : 3;
    alignas(16) float step[8] = {};
    for (int k = FIRST; k < LAST; k++) step[k] = float(su.dx[k]);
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
        draw_span<TEX, PERSP, GOURAUD, OUT, FMT, POW2>(cx, row_of(*su.target, y), y, xs, xe, r);
    }
}

using SpanFn = void (*)(const Ctx&, uint16_t*, int32_t, int32_t, int32_t, Row);
using RowsFn = void (*)(const Ctx&, const Setup&);
struct Kernel {
    SpanFn span;
    RowsFn rows;
};

template <int TEX, bool PERSP, bool GOURAUD, int OUT, int FMT, bool POW2>
constexpr Kernel KERNEL = {draw_span<TEX, PERSP, GOURAUD, OUT, FMT, POW2>, draw_rows<TEX, PERSP, GOURAUD, OUT, FMT, POW2>};

template <int TEX, bool PERSP, bool GOURAUD, int OUT, bool POW2>
Kernel pick_format(R16PixelFormat f) {
    return f == R16_PIXEL_565 ? KERNEL<TEX, PERSP, GOURAUD, OUT, 0, POW2> : KERNEL<TEX, PERSP, GOURAUD, OUT, 1, POW2>;
}

template <int TEX, bool PERSP, bool GOURAUD, bool POW2>
Kernel pick_out(int out, R16PixelFormat f) {
    if (out == OUT_BLEND) return pick_format<TEX, PERSP, GOURAUD, OUT_BLEND, POW2>(f);
    if (out == OUT_STIPPLE) return pick_format<TEX, PERSP, GOURAUD, OUT_STIPPLE, POW2>(f);
    return pick_format<TEX, PERSP, GOURAUD, OUT_OPAQUE, POW2>(f);
}

template <int TEX, bool PERSP>
Kernel pick_shade(bool gouraud, bool pow2, int out, R16PixelFormat f) {
    if (TEX == TEX_NONE) pow2 = true;   // no texture to wrap
    if (pow2) return gouraud ? pick_out<TEX, PERSP, true, true>(out, f) : pick_out<TEX, PERSP, false, true>(out, f);
    return gouraud ? pick_out<TEX, PERSP, true, false>(out, f) : pick_out<TEX, PERSP, false, false>(out, f);
}

int out_mode(const R16State& st) { return st.blend ? OUT_BLEND : st.stipple ? OUT_STIPPLE : OUT_OPAQUE; }

int out_mode(const Ctx& cx) { return cx.opaque ? OUT_OPAQUE : out_mode(*cx.st); }

Kernel pick_kernel(const Ctx& cx, const R16Target& t) {
    const R16State& st = *cx.st;
    int out = out_mode(cx);
    bool g = st.gouraud, p2 = cx.pow2;
    if (!cx.tex) return pick_shade<TEX_NONE, false>(g, true, out, t.format);
    if (st.bilinear)
        return st.perspective ? pick_shade<TEX_BILINEAR, true>(g, p2, out, t.format)
                              : pick_shade<TEX_BILINEAR, false>(g, p2, out, t.format);
    return st.perspective ? pick_shade<TEX_NEAREST, true>(g, p2, out, t.format)
                          : pick_shade<TEX_NEAREST, false>(g, p2, out, t.format);
}

Ctx context_of(const R16State& st, uint32_t flat, R16PixelFormat format) {
    Ctx cx{};
    cx.st = &st;
    cx.flat = flat;
    const R16Texture* t = st.texture;
    if (t && t->texels && t->width > 0 && t->height > 0) {
        cx.tex = t;
        cx.texels = t->texels;
        cx.wrapped = t->wrapped;
        cx.keyed = st.key && t->has_key ? t->keyed : nullptr;
        cx.wrapped_keyed = t->wrapped_keyed;
        cx.cell_keys = t->cell_keys;
        cx.tw = t->width;
        cx.th = t->height;
        cx.u_mask = t->u_mask;
        cx.v_mask = t->v_mask;
        cx.pow2 = t->pow2;
        cx.fw = float(t->width);
        cx.fh = float(t->height);
        bool white = !st.gouraud && flat == 0xFFFFFFFFu;
        cx.plain_texel = (st.colour == R16_COLOUR_TEXTURE || (st.colour == R16_COLOUR_MODULATE && white)) &&
                         (st.alpha == R16_ALPHA_TEXTURE || (st.alpha == R16_ALPHA_MODULATE && white));
        cx.texel_force = (st.colour == R16_COLOUR_VERTEX ? 0x00FFFFFFu : 0) | (st.alpha == R16_ALPHA_VERTEX ? 0xFF000000u : 0);
        cx.vertex_force =
            (st.colour == R16_COLOUR_TEXTURE ? 0x00FFFFFFu : 0) | (st.alpha == R16_ALPHA_TEXTURE ? 0xFF000000u : 0);
        cx.packed = cx.plain_texel ? (format == R16_PIXEL_565 ? t->packed565 : t->packed555) : nullptr;
        // Blending texels that are all opaque changes nothing.
        cx.opaque = cx.plain_texel && t->opaque && st.alpha == R16_ALPHA_TEXTURE;
    }
    return cx;
}

// The values a vertex gives each attribute (rhw, u, v, red, green, blue, alpha).
constexpr int ATTRS = 7;
void vertex_attrs(const Ctx& cx, const R16Vertex& v, double* out) {
    double w = cx.st->perspective ? double(v.rhw) : 1.0;
    out[0] = v.rhw;
    out[1] = double(v.u) * cx.fw * w;
    out[2] = double(v.v) * cx.fh * w;
    out[3] = (v.colour >> 16) & 0xFF;
    out[4] = (v.colour >> 8) & 0xFF;
    out[5] = v.colour & 0xFF;
    out[6] = v.colour >> 24;
}

bool finite_vertex(const R16Vertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.rhw) && std::isfinite(v.u) &&
           std::isfinite(v.v) && std::fabs(v.x) < COORD_LIMIT && std::fabs(v.y) < COORD_LIMIT;
}

}  // namespace

uint32_t r16_expand(R16PixelFormat f, uint16_t p) {
    uint32_t r, g, b;
    if (f == R16_PIXEL_565) {
        r = p >> 11;
        g = (p >> 5) & 63;
        b = p & 31;
        g = (g << 2) | (g >> 4);
    } else {
        r = (p >> 10) & 31;
        g = (p >> 5) & 31;
        b = p & 31;
        g = (g << 3) | (g >> 2);
    }
    r = (r << 3) | (r >> 2);
    b = (b << 3) | (b >> 2);
    return r << 16 | g << 8 | b;
}

R16State r16_default_state() {
    R16State st{};
    st.colour = R16_COLOUR_MODULATE;
    st.alpha = R16_ALPHA_TEXTURE;
    st.clip_x0 = st.clip_y0 = -0x40000000;
    st.clip_x1 = st.clip_y1 = 0x40000000;
    return st;
}

static uint32_t texel_of(R16TexFormat f, uint32_t v, const uint8_t* pal) {
    auto five = [](uint32_t c) { return (c << 3) | (c >> 2); };
    switch (f) {
    case R16_TEX_PAL8: {
        if (!pal) return 0xFF000000u;
        const uint8_t* c = pal + 3 * (v & 0xFF);
        return 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    }
    case R16_TEX_565: {
        uint32_t g = (v >> 5) & 63;
        return 0xFF000000u | five(v >> 11 & 31) << 16 | ((g << 2) | (g >> 4)) << 8 | five(v & 31);
    }
    case R16_TEX_555:
    case R16_TEX_1555: {
        uint32_t a = f == R16_TEX_555 || (v & 0x8000) ? 0xFF : 0;
        return a << 24 | five(v >> 10 & 31) << 16 | five(v >> 5 & 31) << 8 | five(v & 31);
    }
    case R16_TEX_4444:
        return ((v >> 12) & 15) * 17 << 24 | ((v >> 8) & 15) * 17 << 16 | ((v >> 4) & 15) * 17 << 8 | (v & 15) * 17;
    }
    return 0;
}

// The key marks again in the wrapped copy's shape, and how many of each
// place's four bilinear taps they mark.
static void wrap_key_marks(R16Texture* t) {
    int32_t w = t->width, h = t->height, p = w + 1;
    for (int32_t y = 0; y <= h; y++)
        for (int32_t x = 0; x <= w; x++) t->wrapped_keyed[y * p + x] = t->keyed[(y % h) * w + x % w];
    const uint8_t* k = t->wrapped_keyed;
    memset(t->cell_keys, 0, size_t(p) * size_t(h + 1));
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            int32_t at = y * p + x;
            t->cell_keys[at] = uint8_t(k[at] + k[at + 1] + k[at + p] + k[at + p + 1]);
        }
}

bool r16_texture_load(R16Texture* t, R16TexFormat format, const void* src, int32_t pitch, int32_t w, int32_t h,
                      const uint8_t* pal, bool use_key, uint32_t key) {
    if (!t || !src || w < 1 || h < 1 || w > 4096 || h > 4096) return false;
    size_t n = size_t(w) * size_t(h), np = size_t(w + 1) * size_t(h + 1);
    size_t bytes_needed = n * 9 + np * 6;
    if (bytes_needed > size_t(t->capacity)) {
        // One block: the wrapped copy, the texels, both packings, the key marks
        // and the counts of keyed taps.
        auto* block = static_cast<uint8_t*>(malloc(bytes_needed));
        if (!block) return false;
        free(t->wrapped);
        t->wrapped = reinterpret_cast<uint32_t*>(block);
        t->capacity = int32_t(bytes_needed);
    }
    uint8_t* block = reinterpret_cast<uint8_t*>(t->wrapped);
    t->texels = reinterpret_cast<uint32_t*>(block + np * 4);
    t->packed565 = reinterpret_cast<uint16_t*>(block + np * 4 + n * 4);
    t->packed555 = reinterpret_cast<uint16_t*>(block + np * 4 + n * 6);
    t->keyed = block + np * 4 + n * 8;
    t->wrapped_keyed = t->keyed + n;
    t->cell_keys = t->wrapped_keyed + np;
    t->width = w;
    t->height = h;
    t->pow2 = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    t->u_mask = uint32_t(w - 1);
    t->v_mask = uint32_t(h - 1);
    t->has_key = use_key;
    t->opaque = true;
    const auto* bytes = static_cast<const uint8_t*>(src);
    for (int32_t y = 0; y < h; y++) {
        const uint8_t* row = bytes + size_t(y) * size_t(pitch);
        for (int32_t x = 0; x < w; x++) {
            uint32_t v;
            if (format == R16_TEX_PAL8) {
                v = row[x];
            } else {
                uint16_t s;
                memcpy(&s, row + 2 * x, 2);
                v = s;
            }
            uint32_t c = texel_of(format, v, pal);
            t->texels[y * w + x] = c;
            t->opaque = t->opaque && c >= 0xFF000000u;
            t->packed565[y * w + x] = r16_pack(R16_PIXEL_565, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
            t->packed555[y * w + x] = r16_pack(R16_PIXEL_555, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
            t->keyed[y * w + x] = use_key && v == key;
        }
    }
    for (int32_t y = 0; y <= h; y++)
        for (int32_t x = 0; x <= w; x++) t->wrapped[y * (w + 1) + x] = t->texels[(y % h) * w + x % w];
    wrap_key_marks(t);
    return true;
}

void r16_texture_key_colour(R16Texture* t, uint32_t rgb) {
    if (!t || !t->texels) return;
    int32_t n = t->width * t->height;
    for (int32_t i = 0; i < n; i++) t->keyed[i] = ((t->texels[i] ^ rgb) & 0xFFFFFF) == 0;
    t->has_key = true;
    wrap_key_marks(t);
}

void r16_texture_free(R16Texture* t) {
    if (!t) return;
    free(t->wrapped);
    *t = R16Texture{};
}

void r16_triangle(const R16Target& target, const R16State& state, const R16Vertex& a, const R16Vertex& b,
                  const R16Vertex& c) {
    if (!target.pixels || !finite_vertex(a) || !finite_vertex(b) || !finite_vertex(c)) return;
    const R16Vertex* v[3] = {&a, &b, &c};
    // Top to bottom; the flat colour stays the first vertex's.
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    if (v[2]->y < v[1]->y) std::swap(v[1], v[2]);
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    double x0 = v[0]->x, y0 = v[0]->y;
    double e1x = double(v[1]->x) - x0, e1y = double(v[1]->y) - y0;
    double e2x = double(v[2]->x) - x0, e2y = double(v[2]->y) - y0;
    double area = e1x * e2y - e2x * e1y;
    if (area == 0.0) return;
    Clip clip = clip_of(target, state);
    int32_t ys = ceil_int(y0), ye = ceil_int(v[2]->y);
    ys = ys > clip.y0 ? ys : clip.y0;
    ye = ye < clip.y1 ? ye : clip.y1;
    if (ys >= ye || clip.x0 >= clip.x1) return;

    Ctx cx = context_of(state, a.colour, target.format);
    Setup su{};
    su.target = &target;
    su.clip = clip;
    su.ys = ys;
    su.ye = ye;
    su.longest = edge_of(v[0], v[2]);
    su.upper = edge_of(v[0], v[1]);
    su.lower = edge_of(v[1], v[2]);
    su.mid_y = v[1]->y;
    su.x0 = x0;
    su.y0 = y0;
    double f[3][ATTRS];
    for (int i = 0; i < 3; i++) vertex_attrs(cx, *v[i], f[i]);
    for (int k = 0; k < ATTRS; k++) {
        double d1 = f[1][k] - f[0][k], d2 = f[2][k] - f[0][k];
        su.base[k] = f[0][k];
        su.dx[k] = (d1 * e2y - d2 * e1y) / area;
        su.dy[k] = (d2 * e1x - d1 * e2x) / area;
    }
    pick_kernel(cx, target).rows(cx, su);
}

// One pixel of an untextured line, by the state's output.
static void put_any(int out, R16PixelFormat f, uint16_t* dst, int32_t x, int32_t y, uint32_t src) {
    if (f == R16_PIXEL_565) {
        if (out == OUT_BLEND) put<OUT_BLEND, 0>(dst, x, y, src);
        else if (out == OUT_STIPPLE) put<OUT_STIPPLE, 0>(dst, x, y, src);
        else put<OUT_OPAQUE, 0>(dst, x, y, src);
    } else {
        if (out == OUT_BLEND) put<OUT_BLEND, 1>(dst, x, y, src);
        else if (out == OUT_STIPPLE) put<OUT_STIPPLE, 1>(dst, x, y, src);
        else put<OUT_OPAQUE, 1>(dst, x, y, src);
    }
}

void r16_line(const R16Target& target, const R16State& state, const R16Vertex& a, const R16Vertex& b) {
    if (!target.pixels || !finite_vertex(a) || !finite_vertex(b)) return;
    // Integer ends; the minor coordinate of step i is its end's plus
    // round(i x d / n), kept as a quotient and remainder of 2n.
    int64_t ax = int64_t(std::floor(double(a.x) + 0.5)), ay = int64_t(std::floor(double(a.y) + 0.5));
    int64_t bx = int64_t(std::floor(double(b.x) + 0.5)), by = int64_t(std::floor(double(b.y) + 0.5));
    int64_t dx = bx - ax, dy = by - ay;
    int64_t n = dx < 0 ? -dx : dx;
    int64_t m = dy < 0 ? -dy : dy;
    bool x_major = n >= m;
    if (!x_major) n = m;
    if (n == 0) return;
    int64_t minor_d = x_major ? dy : dx;
    int64_t major_s = (x_major ? dx : dy) < 0 ? -1 : 1;
    int64_t q = 0, rem = n;   // round(0) with the half already added
    int64_t step_q = minor_d >= 0 ? (2 * minor_d) / (2 * n) : -((-2 * minor_d + 2 * n - 1) / (2 * n));
    int64_t step_r = 2 * minor_d - step_q * 2 * n;
    Clip clip = clip_of(target, state);
    Ctx cx = context_of(state, a.colour, target.format);
    SpanFn span = cx.tex ? pick_kernel(cx, target).span : nullptr;
    double fa[ATTRS], fb[ATTRS];
    vertex_attrs(cx, a, fa);
    vertex_attrs(cx, b, fb);
    float at[ATTRS], step[ATTRS];
    for (int k = 0; k < ATTRS; k++) {
        at[k] = float(fa[k]);
        step[k] = float((fb[k] - fa[k]) / double(n));
    }
    int out = out_mode(state);
    // A flat opaque line writes one packed value throughout.
    bool same = !span && !state.gouraud && out == OUT_OPAQUE;
    uint16_t same_pixel = r16_pack(target.format, (a.colour >> 16) & 0xFF, (a.colour >> 8) & 0xFF, a.colour & 0xFF);
    for (int64_t i = 0; i < n; i++) {
        int64_t major = (x_major ? ax : ay) + major_s * i, minor = (x_major ? ay : ax) + q;
        int64_t x = x_major ? major : minor, y = x_major ? minor : major;
        q += step_q;
        rem += step_r;
        if (rem >= 2 * n) {
            rem -= 2 * n;
            q++;
        }
        if (x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1) {
            int32_t px = int32_t(x), py = int32_t(y);
            if (same) {
                row_of(target, py)[px] = same_pixel;
            } else if (span) {
                Row r{at[0], at[1], at[2], 0, 0, 0, {at[3], at[4], at[5], at[6]}, {}};
                span(cx, row_of(target, py), py, px, px + 1, r);
            } else {
                uint32_t colour = a.colour;
                if (state.gouraud)
                    colour = uint32_t(clamp_byte_f(at[6])) << 24 | uint32_t(clamp_byte_f(at[3])) << 16 |
                             uint32_t(clamp_byte_f(at[4])) << 8 | uint32_t(clamp_byte_f(at[5]));
                put_any(out, target.format, row_of(target, py) + px, px, py, colour);
            }
        }
        if (span || state.gouraud)
            for (int k = 0; k < ATTRS; k++) at[k] += step[k];
    }
}

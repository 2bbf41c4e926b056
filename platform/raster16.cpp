// raster16: scanline triangles with plane-equation attributes set up in
// double; each row runs a span routine made for its texture, shading, output
// and pixel format, stepping texel coordinates in 16.16 and colours in 8.16.
#include "platform/raster16.h"
#include "platform/cpuid.h"
#include "platform/raster16_spans.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr Build SSE2_BUILD = {sse2_untextured, {sse2_nearest, sse2_nearest_persp},
    {{sse2_bilinear_opaque, sse2_bilinear_blend, sse2_bilinear_stipple},
     {sse2_bilinear_persp_opaque, sse2_bilinear_persp_blend, sse2_bilinear_persp_stipple}}};
constexpr Build AVX2_BUILD = {avx2_untextured, {avx2_nearest, avx2_nearest_persp},
    {{avx2_bilinear_opaque, avx2_bilinear_blend, avx2_bilinear_stipple},
     {avx2_bilinear_persp_opaque, avx2_bilinear_persp_blend, avx2_bilinear_persp_stipple}}};

// The span build in use: AVX2 where the processor has it, chosen as the
// program starts.
bool avx2_spans = cpu_runs_avx2();

// The kernel for the context; a perspective primitive whose every vertex
// has rhw 1 may take the affine one (perspective = false), which works out
// the same numbers without dividing by rhw.
Kernel kernel_of(const Ctx& cx, R16PixelFormat format, bool perspective) {
    const Build& b = avx2_spans ? AVX2_BUILD : SSE2_BUILD;
    const R16State& st = *cx.st;
    int out = out_mode(cx);
    if (!cx.tex) return b.untextured(st.gouraud, true, out, format);
    PickFn pick = st.bilinear ? b.bilinear[perspective][out] : b.nearest[perspective];
    return pick(st.gouraud, cx.pow2, out, format);
}

Clip clip_of(const R16Target& t, const R16State& st) {
    Clip c{st.clip_x0 > 0 ? st.clip_x0 : 0, st.clip_y0 > 0 ? st.clip_y0 : 0,
           st.clip_x1 < t.width ? st.clip_x1 : t.width, st.clip_y1 < t.height ? st.clip_y1 : t.height};
    return c;
}

inline Edge edge_of(const R16Vertex* a, const R16Vertex* b) {
    return Edge{a->x, a->y, (double(b->x) - double(a->x)) / (double(b->y) - double(a->y))};
}

// The smallest integer not below v (|v| well inside the int32 range).
inline int32_t ceil_int(double v) {
    int32_t i = int32_t(v);
    return i + (v > double(i));
}

Ctx context_of(const R16State& st, uint32_t flat, const R16Target& target) {
    R16PixelFormat format = target.format;
    Ctx cx{};
    cx.st = &st;
    cx.room = target.width;
    cx.flat = flat;
    const R16Texture* t = st.texture;
    if (t && t->texels && t->width > 0 && t->height > 0) {
        cx.tex = t;
        cx.texels = t->texels;
        cx.wrapped = t->wrapped;
        cx.keyed = st.key && t->has_key ? t->keyed : nullptr;
        cx.wrapped_keyed = t->wrapped_keyed;
        cx.cell_keys = t->cell_keys;
        cx.wide = t->wide;
        cx.wide_keyed = t->wide_keyed;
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
        // Blending or stippling texels that are all opaque changes nothing
        // where every pixel's alpha is then 255: taken from the texture
        // (combined or not), or modulated by a flat opaque colour.
        cx.opaque = t->opaque && (st.alpha == R16_ALPHA_TEXTURE ||
                                  (st.alpha == R16_ALPHA_MODULATE && !st.gouraud && flat >> 24 == 0xFF));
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

bool r16_select_avx2(bool on) {
    if (on && !cpu_runs_avx2()) return false;
    avx2_spans = on;
    return true;
}

bool r16_avx2_selected() { return avx2_spans; }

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

// The key marks again in the wrapped copy's shape, in the widened copy's
// keyed twin (where a keyed tap is told from the others by the sign of its
// 64 bits alone), and how many of each place's four bilinear taps they mark.
static void wrap_key_marks(R16Texture* t) {
    int32_t w = t->width, h = t->height, p = w + 1;
    for (int32_t y = 0; y <= h; y++)
        for (int32_t x = 0; x <= w; x++) t->wrapped_keyed[y * p + x] = t->keyed[(y % h) * w + x % w];
    size_t np = size_t(p) * size_t(h + 1);
    memcpy(t->wide_keyed, t->wide, np * 8);
    for (size_t i = 0; i < np; i++)
        if (t->wrapped_keyed[i]) t->wide_keyed[i * 4 + 3] |= 0x8000;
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
    // The widened copies last, on a 16-byte boundary: the one with the key
    // marks is always there, since a texture may be keyed after its load.
    size_t wide_at = (n * 9 + np * 6 + 15) & ~size_t(15), bytes_needed = wide_at + np * 16;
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
    t->wide = reinterpret_cast<uint16_t*>(block + wide_at);
    t->wide_keyed = t->wide + np * 4;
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
    for (size_t i = 0; i < np; i++)
        for (int k = 0; k < 4; k++) t->wide[i * 4 + k] = uint16_t(t->wrapped[i] >> (8 * k) & 0xFF);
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

    Ctx cx = context_of(state, a.colour, target);
    Setup su{};
    su.target = &target;
    su.clip = clip;
    su.ys = ys;
    su.ye = ye;
    // The two edges from the top vertex in one division.
    alignas(16) double slopes[2];
    _mm_store_pd(slopes, _mm_div_pd(_mm_setr_pd(e2x, e1x), _mm_setr_pd(e2y, e1y)));
    su.longest = Edge{v[0]->x, v[0]->y, slopes[0]};
    su.upper = Edge{v[0]->x, v[0]->y, slopes[1]};
    su.lower = edge_of(v[1], v[2]);
    su.mid_y = v[1]->y;
    su.x0 = x0;
    su.y0 = y0;
    double f[3][ATTRS];
    for (int i = 0; i < 3; i++) vertex_attrs(cx, *v[i], f[i]);
    // Only the attributes the rows read (the texel coordinates when
    // textured, the colours when Gouraud-shaded), each one's steps across
    // and down in the two lanes of one division: d1 e2y - d2 e1y and
    // d2 e1x - d1 e2x, over the area.
    const __m128d across = _mm_setr_pd(e2y, -e2x), down = _mm_setr_pd(-e1y, e1x), over = _mm_set1_pd(area);
    for (int k = cx.tex ? 0 : 3, last = state.gouraud ? ATTRS : 3; k < last; k++) {
        double d1 = f[1][k] - f[0][k], d2 = f[2][k] - f[0][k];
        su.base[k] = f[0][k];
        __m128d q = _mm_div_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(d1), across), _mm_mul_pd(_mm_set1_pd(d2), down)), over);
        _mm_storel_pd(su.dx + k, q);
        _mm_storeh_pd(su.dy + k, q);
    }
    // With rhw 1 at every vertex, rhw is 1 at every pixel (its steps are
    // zeros) and dividing by it changes nothing.
    bool divides = state.perspective && !(a.rhw == 1.0f && b.rhw == 1.0f && c.rhw == 1.0f);
    kernel_of(cx, target.format, divides).rows(cx, su);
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

// The pixels of a line stepped along its major axis (x when X_MAJOR), the
// minor coordinate of step i its start's plus round(i x d / n), kept as a
// quotient and remainder of 2n; each step goes to put(x, y, inside the clip).
template <bool X_MAJOR, class Put>
[[gnu::always_inline]] inline void walk_line(const Clip& clip, int64_t ax, int64_t ay, int64_t n, int64_t major_s,
                                             int64_t step_q, int64_t step_r, Put put) {
    int64_t major = X_MAJOR ? ax : ay, minor = X_MAJOR ? ay : ax;
    int64_t q = 0, rem = n;   // round(0) with the half already added
    for (int64_t i = 0; i < n; i++, major += major_s) {
        int64_t x = X_MAJOR ? major : minor + q, y = X_MAJOR ? minor + q : major;
        q += step_q;
        rem += step_r;
        if (rem >= 2 * n) {
            rem -= 2 * n;
            q++;
        }
        put(x, y, x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1);
    }
}

namespace {

// A line as r16_line steps it: its first pixel, its count of pixels n, its
// change along the minor axis over those n, the major axis's direction and
// the minor offset's step as floor(2d / 2n) and its remainder. Step i's
// minor coordinate is the first's plus floor((2 i d + n) / 2n), which is
// what walk_line's quotient and remainder keep.
struct LineSteps {
    int64_t ax, ay, n, d, major_s, step_q, step_r;
};

// floor(a / b) for b > 0.
inline int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return q - (a % b != 0 && a < 0);
}

// The steps [lo, hi) whose pixels lie inside the clip: the major axis's
// bounds give steps directly; the minor offset only moves one way (up with
// d >= 0, down with d < 0), so its bounds are the first steps at or past
// each bound, solved from the offset's floor.
template <bool X_MAJOR>
void line_steps_inside(const Clip& clip, const LineSteps& l, int64_t* lo, int64_t* hi) {
    int64_t major = X_MAJOR ? l.ax : l.ay, minor = X_MAJOR ? l.ay : l.ax;
    int64_t a0 = X_MAJOR ? clip.x0 : clip.y0, a1 = X_MAJOR ? clip.x1 : clip.y1;
    int64_t b0 = X_MAJOR ? clip.y0 : clip.x0, b1 = X_MAJOR ? clip.y1 : clip.x1;
    int64_t first = l.major_s > 0 ? a0 - major : major - a1 + 1;
    int64_t last = l.major_s > 0 ? a1 - major : major - a0 + 1;
    int64_t n = l.n, d = l.d;
    // The first step whose offset is at least k (d > 0), or below k (d < 0).
    auto at_least = [&](int64_t k) { return -floor_div(n - 2 * n * k, 2 * d); };
    auto below = [&](int64_t k) { return floor_div(n - 2 * n * k, -2 * d) + 1; };
    int64_t k0 = b0 - minor, k1 = b1 - minor;
    if (d > 0) {
        first = std::max(first, at_least(k0));
        last = std::min(last, at_least(k1));
    } else if (d < 0) {
        first = std::max(first, below(k1));
        last = std::min(last, below(k0));
    } else if (k0 > 0 || k1 <= 0) {
        last = first;
    }
    *lo = std::max<int64_t>(first, 0);
    *hi = std::min(last, n);
}

// A flat opaque line's pixels: only the steps inside the clip are walked,
// eight at a time in two sets of four 32-bit lanes, each lane keeping its
// step's remainder of 2n and its pixel's byte offset from the first pixel
// drawn. Every lane moves on by eight steps at once (a whole quotient and
// a remainder, plus one where the remainder passes 2n), so no branch
// depends on the line's slope.
template <bool X_MAJOR>
void flat_line(const R16Target& t, const Clip& clip, const LineSteps& l, uint16_t pixel) {
    int64_t lo, hi;
    line_steps_inside<X_MAJOR>(clip, l, &lo, &hi);
    if (lo >= hi) return;
    const int64_t n2 = 2 * l.n, d2 = 2 * l.d;
    int64_t q = floor_div(lo * d2 + l.n, n2), rem = lo * d2 + l.n - q * n2;
    int64_t major = (X_MAJOR ? l.ax : l.ay) + lo * l.major_s, minor = (X_MAJOR ? l.ay : l.ax) + q;
    int64_t x = X_MAJOR ? major : minor, y = X_MAJOR ? minor : major;
    uint8_t* first = t.pixels + y * int64_t(t.pitch) + 2 * x;
    const int32_t major_bytes = int32_t(l.major_s) * (X_MAJOR ? 2 : t.pitch), minor_bytes = X_MAJOR ? t.pitch : 2;
    const int64_t step_q = l.step_q, step_r = l.step_r;
    // The eight lanes' remainders and offsets, one step after another.
    alignas(16) int32_t lane_rem[8], lane_off[8];
    int64_t off = 0;
    for (int j = 0; j < 8; j++) {
        lane_rem[j] = int32_t(rem);
        lane_off[j] = int32_t(off);
        rem += step_r;
        off += major_bytes + step_q * minor_bytes;
        if (rem >= n2) {
            rem -= n2;
            off += minor_bytes;
        }
    }
    const int64_t q8 = floor_div(8 * d2, n2), r8 = 8 * d2 - q8 * n2;
    const __m128i step_rem = _mm_set1_epi32(int32_t(r8)), wrap = _mm_set1_epi32(int32_t(n2));
    const __m128i limit = _mm_set1_epi32(int32_t(n2 - 1)), carry_bytes = _mm_set1_epi32(minor_bytes);
    const __m128i step_off = _mm_set1_epi32(int32_t(8 * major_bytes + q8 * minor_bytes));
    __m128i rem_a = _mm_load_si128(reinterpret_cast<const __m128i*>(lane_rem));
    __m128i rem_b = _mm_load_si128(reinterpret_cast<const __m128i*>(lane_rem + 4));
    __m128i off_a = _mm_load_si128(reinterpret_cast<const __m128i*>(lane_off));
    __m128i off_b = _mm_load_si128(reinterpret_cast<const __m128i*>(lane_off + 4));
    auto put = [&](int64_t at) { memcpy(first + at, &pixel, sizeof pixel); };
    auto put_two = [&](uint64_t two) {
        put(int32_t(uint32_t(two)));
        put(int32_t(two >> 32));
    };
    int64_t count = hi - lo, i = 0;
    for (; i + 8 <= count; i += 8) {
        put_two(uint64_t(_mm_cvtsi128_si64(off_a)));
        put_two(uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(off_a, off_a))));
        put_two(uint64_t(_mm_cvtsi128_si64(off_b)));
        put_two(uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(off_b, off_b))));
        rem_a = _mm_add_epi32(rem_a, step_rem);
        rem_b = _mm_add_epi32(rem_b, step_rem);
        __m128i carry_a = _mm_cmpgt_epi32(rem_a, limit), carry_b = _mm_cmpgt_epi32(rem_b, limit);
        rem_a = _mm_sub_epi32(rem_a, _mm_and_si128(carry_a, wrap));
        rem_b = _mm_sub_epi32(rem_b, _mm_and_si128(carry_b, wrap));
        off_a = _mm_add_epi32(off_a, _mm_add_epi32(step_off, _mm_and_si128(carry_a, carry_bytes)));
        off_b = _mm_add_epi32(off_b, _mm_add_epi32(step_off, _mm_and_si128(carry_b, carry_bytes)));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(lane_off), off_a);
    _mm_store_si128(reinterpret_cast<__m128i*>(lane_off + 4), off_b);
    for (int j = 0; i < count; i++, j++) put(lane_off[j]);
}

}  // namespace

void r16_line(const R16Target& target, const R16State& state, const R16Vertex& a, const R16Vertex& b) {
    if (!target.pixels || !finite_vertex(a) || !finite_vertex(b)) return;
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
    int64_t step_q = floor_div(2 * minor_d, 2 * n);
    int64_t step_r = 2 * minor_d - step_q * 2 * n;
    Clip clip = clip_of(target, state);
    auto walk = [&](auto put) {
        x_major ? walk_line<true>(clip, ax, ay, n, major_s, step_q, step_r, put)
                : walk_line<false>(clip, ax, ay, n, major_s, step_q, step_r, put);
    };
    Ctx cx = context_of(state, a.colour, target);
    int out = out_mode(state);
    if (!cx.tex && !state.gouraud && out == OUT_OPAQUE) {
        // A flat opaque line writes one packed value throughout.
        uint16_t pixel = r16_pack(target.format, (a.colour >> 16) & 0xFF, (a.colour >> 8) & 0xFF, a.colour & 0xFF);
        LineSteps ls{ax, ay, n, minor_d, major_s, step_q, step_r};
        x_major ? flat_line<true>(target, clip, ls, pixel) : flat_line<false>(target, clip, ls, pixel);
        return;
    }
    SpanFn span = cx.tex ? kernel_of(cx, target.format, state.perspective).span : nullptr;
    double fa[ATTRS], fb[ATTRS];
    vertex_attrs(cx, a, fa);
    vertex_attrs(cx, b, fb);
    float at[ATTRS], step[ATTRS];
    for (int k = 0; k < ATTRS; k++) {
        at[k] = float(fa[k]);
        step[k] = float((fb[k] - fa[k]) / double(n));
    }
    walk([&](int64_t x, int64_t y, bool inside) {
        if (inside) {
            int32_t px = int32_t(x), py = int32_t(y);
            if (span) {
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
    });
}

// raster16: scanline triangles with plane-equation attributes, set up in
// double and stepped in float along each row.
#include "platform/raster16.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Coordinates beyond this are not drawn (the device never clips).
constexpr double COORD_LIMIT = 1.0e6;
// Texel coordinates are held inside this range before they become integers.
constexpr float TEXEL_LIMIT = 1.0e9f;

constexpr uint8_t BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

inline uint32_t mul255(uint32_t a, uint32_t b) { return (a * b + 255) >> 8; }
inline uint32_t div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

inline float hold(float s) {
    s = s > -TEXEL_LIMIT ? s : -TEXEL_LIMIT;   // also turns NaN into the low end
    return s < TEXEL_LIMIT ? s : TEXEL_LIMIT;
}

inline int32_t floor_int(float s) {
    int32_t i = int32_t(s);
    return i - (float(i) > s);
}

inline int32_t wrap(int32_t i, int32_t n, uint32_t mask, bool pow2) {
    if (pow2) return int32_t(uint32_t(i) & mask);
    int32_t m = i % n;
    return m < 0 ? m + n : m;
}

// Two 8-bit lanes of a and b (in 0x00FF00FF positions) blended by f/256.
inline uint32_t lerp_lanes(uint32_t a, uint32_t b, uint32_t f) {
    return ((a * (256 - f) + b * f) >> 8) & 0x00FF00FF;
}

inline uint32_t lerp_texel(uint32_t a, uint32_t b, uint32_t f) {
    uint32_t lo = lerp_lanes(a & 0x00FF00FF, b & 0x00FF00FF, f);
    uint32_t hi = lerp_lanes((a >> 8) & 0x00FF00FF, (b >> 8) & 0x00FF00FF, f);
    return lo | (hi << 8);
}

inline uint32_t clamp_byte(float f) {
    f = f > 0.0f ? f : 0.0f;
    f = f < 255.0f ? f : 255.0f;
    return uint32_t(f);
}

struct Pixel {
    const R16Target* target;
    const R16State* state;
    const R16Texture* tex;
    float tw, th;          // texture width and height as floats
};

// The texel at texel-space (s, t); false when it is keyed out.
template <bool BILINEAR>
inline bool fetch(const Pixel& p, float s, float t, uint32_t* out) {
    const R16Texture* tx = p.tex;
    s = hold(s);
    t = hold(t);
    int32_t nu = wrap(floor_int(s), tx->width, tx->u_mask, tx->pow2);
    int32_t nv = wrap(floor_int(t), tx->height, tx->v_mask, tx->pow2);
    int32_t nearest = nv * tx->width + nu;
    bool keyed = p.state->key && tx->has_key;
    if (keyed && tx->keyed[nearest]) return false;
    if (!BILINEAR) {
        *out = tx->texels[nearest];
        return true;
    }
    float bs = s - 0.5f, bt = t - 0.5f;
    int32_t iu = floor_int(bs), iv = floor_int(bt);
    uint32_t fu = uint32_t((bs - float(iu)) * 256.0f), fv = uint32_t((bt - float(iv)) * 256.0f);
    fu = fu > 255 ? 255 : fu;
    fv = fv > 255 ? 255 : fv;
    int32_t u0 = wrap(iu, tx->width, tx->u_mask, tx->pow2), u1 = wrap(iu + 1, tx->width, tx->u_mask, tx->pow2);
    int32_t r0 = wrap(iv, tx->height, tx->v_mask, tx->pow2) * tx->width;
    int32_t r1 = wrap(iv + 1, tx->height, tx->v_mask, tx->pow2) * tx->width;
    int32_t at[4] = {r0 + u0, r0 + u1, r1 + u0, r1 + u1};
    uint32_t c[4];
    for (int k = 0; k < 4; k++) c[k] = keyed && tx->keyed[at[k]] ? tx->texels[nearest] : tx->texels[at[k]];
    *out = lerp_texel(lerp_texel(c[0], c[1], fu), lerp_texel(c[2], c[3], fu), fv);
    return true;
}

// Combines, tests and writes one pixel of colour `src` (0xAARRGGBB after the
// texture stage) at (x, y) of the row `dst`.
inline void put(const Pixel& p, uint16_t* dst, int32_t x, int32_t y, uint32_t src) {
    const R16State& st = *p.state;
    uint32_t a = src >> 24;
    if (st.stipple && a <= uint32_t(BAYER[y & 3][x & 3]) * 16 + 8) return;
    uint32_t r = (src >> 16) & 0xFF, g = (src >> 8) & 0xFF, b = src & 0xFF;
    R16PixelFormat f = p.target->format;
    if (st.blend) {
        uint32_t d = r16_expand(f, *dst);
        uint32_t na = 255 - a;
        r = div255(r * a + ((d >> 16) & 0xFF) * na);
        g = div255(g * a + ((d >> 8) & 0xFF) * na);
        b = div255(b * a + (d & 0xFF) * na);
    }
    *dst = r16_pack(f, r, g, b);
}

inline uint32_t combine(const R16State& st, uint32_t texel, uint32_t vertex) {
    uint32_t rgb;
    switch (st.colour) {
    case R16_COLOUR_TEXTURE: rgb = texel & 0xFFFFFF; break;
    case R16_COLOUR_MODULATE:
        rgb = mul255((texel >> 16) & 0xFF, (vertex >> 16) & 0xFF) << 16 |
              mul255((texel >> 8) & 0xFF, (vertex >> 8) & 0xFF) << 8 | mul255(texel & 0xFF, vertex & 0xFF);
        break;
    default: rgb = vertex & 0xFFFFFF; break;
    }
    uint32_t a;
    switch (st.alpha) {
    case R16_ALPHA_TEXTURE: a = texel >> 24; break;
    case R16_ALPHA_MODULATE: a = mul255(texel >> 24, vertex >> 24); break;
    default: a = vertex >> 24; break;
    }
    return a << 24 | rgb;
}

// Attributes interpolated over a primitive: 0 rhw, 1 u, 2 v (times rhw with
// perspective, in texels), 3..6 red, green, blue, alpha.
constexpr int ATTRS = 7;

struct Span {
    float at[ATTRS];
    float step[ATTRS];
};

inline uint32_t vertex_colour(const Span& s, bool gouraud, uint32_t flat) {
    if (!gouraud) return flat;
    return clamp_byte(s.at[6]) << 24 | clamp_byte(s.at[3]) << 16 | clamp_byte(s.at[4]) << 8 | clamp_byte(s.at[5]);
}

template <bool TEXTURED, bool BILINEAR, bool PERSPECTIVE>
void draw_span(const Pixel& p, int32_t y, int32_t x0, int32_t x1, Span s, uint32_t flat) {
    const R16State& st = *p.state;
    auto* row = reinterpret_cast<uint16_t*>(p.target->pixels + size_t(y) * size_t(p.target->pitch));
    bool gouraud = st.gouraud;
    for (int32_t x = x0; x < x1; x++) {
        uint32_t vc = vertex_colour(s, gouraud, flat);
        uint32_t src = vc;
        bool drawn = true;
        if (TEXTURED) {
            float su = s.at[1], sv = s.at[2];
            if (PERSPECTIVE) {
                float w = 1.0f / s.at[0];
                su *= w;
                sv *= w;
            }
            uint32_t texel = 0;
            drawn = fetch<BILINEAR>(p, su, sv, &texel);
            src = combine(st, texel, vc);
        }
        if (drawn) put(p, row + x, x, y, src);
        for (int k = 0; k < ATTRS; k++) s.at[k] += s.step[k];
    }
}

using SpanFn = void (*)(const Pixel&, int32_t, int32_t, int32_t, Span, uint32_t);

SpanFn pick_span(const Pixel& p) {
    const R16State& st = *p.state;
    if (!p.tex) return draw_span<false, false, false>;
    if (st.bilinear) return st.perspective ? draw_span<true, true, true> : draw_span<true, true, false>;
    return st.perspective ? draw_span<true, false, true> : draw_span<true, false, false>;
}

// The values a vertex gives each attribute.
void vertex_attrs(const Pixel& p, const R16Vertex& v, double* out) {
    bool persp = p.state->perspective;
    double w = persp ? double(v.rhw) : 1.0;
    out[0] = v.rhw;
    out[1] = double(v.u) * p.tw * w;
    out[2] = double(v.v) * p.th * w;
    out[3] = (v.colour >> 16) & 0xFF;
    out[4] = (v.colour >> 8) & 0xFF;
    out[5] = v.colour & 0xFF;
    out[6] = v.colour >> 24;
}

bool finite_vertex(const R16Vertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.rhw) && std::isfinite(v.u) &&
           std::isfinite(v.v) && std::fabs(v.x) < COORD_LIMIT && std::fabs(v.y) < COORD_LIMIT;
}

struct Clip {
    int32_t x0, y0, x1, y1;
};

Clip clip_of(const R16Target& t, const R16State& st) {
    Clip c{st.clip_x0 > 0 ? st.clip_x0 : 0, st.clip_y0 > 0 ? st.clip_y0 : 0,
           st.clip_x1 < t.width ? st.clip_x1 : t.width, st.clip_y1 < t.height ? st.clip_y1 : t.height};
    return c;
}

Pixel pixel_of(const R16Target& t, const R16State& st) {
    Pixel p{&t, &st, st.texture, 0.0f, 0.0f};
    if (p.tex && (!p.tex->texels || p.tex->width <= 0 || p.tex->height <= 0)) p.tex = nullptr;
    if (p.tex) {
        p.tw = float(p.tex->width);
        p.th = float(p.tex->height);
    }
    return p;
}

// x where the edge from the upper end (ax, ay) to (bx, by) crosses row y:
// computed alike by every triangle that shares the edge.
inline double edge_x(const R16Vertex* a, const R16Vertex* b, double y) {
    return double(a->x) + (y - double(a->y)) * (double(b->x) - double(a->x)) / (double(b->y) - double(a->y));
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

bool r16_texture_load(R16Texture* t, R16TexFormat format, const void* src, int32_t pitch, int32_t w, int32_t h,
                      const uint8_t* pal, bool use_key, uint32_t key) {
    if (!t || !src || w < 1 || h < 1 || w > 4096 || h > 4096) return false;
    int32_t n = w * h;
    if (n > t->capacity) {
        auto* texels = static_cast<uint32_t*>(malloc(size_t(n) * 4));
        auto* keyed = static_cast<uint8_t*>(malloc(size_t(n)));
        if (!texels || !keyed) {
            free(texels);
            free(keyed);
            return false;
        }
        free(t->texels);
        free(t->keyed);
        t->texels = texels;
        t->keyed = keyed;
        t->capacity = n;
    }
    t->width = w;
    t->height = h;
    t->pow2 = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    t->u_mask = uint32_t(w - 1);
    t->v_mask = uint32_t(h - 1);
    t->has_key = use_key;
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
            t->texels[y * w + x] = texel_of(format, v, pal);
            t->keyed[y * w + x] = use_key && v == key;
        }
    }
    return true;
}

void r16_texture_free(R16Texture* t) {
    if (!t) return;
    free(t->texels);
    free(t->keyed);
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
    int32_t ys = int32_t(std::ceil(y0)), ye = int32_t(std::ceil(double(v[2]->y)));
    ys = ys > clip.y0 ? ys : clip.y0;
    ye = ye < clip.y1 ? ye : clip.y1;
    if (ys >= ye || clip.x0 >= clip.x1) return;

    Pixel p = pixel_of(target, state);
    double f[3][ATTRS];
    for (int i = 0; i < 3; i++) vertex_attrs(p, *v[i], f[i]);
    double base[ATTRS], dx[ATTRS], dy[ATTRS];
    for (int k = 0; k < ATTRS; k++) {
        double d1 = f[1][k] - f[0][k], d2 = f[2][k] - f[0][k];
        base[k] = f[0][k];
        dx[k] = (d1 * e2y - d2 * e1y) / area;
        dy[k] = (d2 * e1x - d1 * e2x) / area;
    }
    SpanFn span = pick_span(p);
    uint32_t flat = a.colour;
    for (int32_t y = ys; y < ye; y++) {
        double yc = y;
        double xl = edge_x(v[0], v[2], yc);
        double xr = yc < double(v[1]->y) ? edge_x(v[0], v[1], yc) : edge_x(v[1], v[2], yc);
        if (xl > xr) std::swap(xl, xr);
        double cl = std::ceil(xl), cr = std::ceil(xr);
        int32_t xs = cl > clip.x0 ? int32_t(cl) : clip.x0;
        int32_t xe = cr < clip.x1 ? int32_t(cr) : clip.x1;
        if (xs >= xe) continue;
        Span s;
        for (int k = 0; k < ATTRS; k++) {
            s.at[k] = float(base[k] + (xs - x0) * dx[k] + (yc - y0) * dy[k]);
            s.step[k] = float(dx[k]);
        }
        span(p, y, xs, xe, s, flat);
    }
}

void r16_line(const R16Target& target, const R16State& state, const R16Vertex& a, const R16Vertex& b) {
    if (!target.pixels || !finite_vertex(a) || !finite_vertex(b)) return;
    double ax = std::floor(double(a.x) + 0.5), ay = std::floor(double(a.y) + 0.5);
    double bx = std::floor(double(b.x) + 0.5), by = std::floor(double(b.y) + 0.5);
    double dx = bx - ax, dy = by - ay;
    double n = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
    if (n == 0.0) return;
    Clip clip = clip_of(target, state);
    Pixel p = pixel_of(target, state);
    double fa[ATTRS], fb[ATTRS];
    vertex_attrs(p, a, fa);
    vertex_attrs(p, b, fb);
    SpanFn span = pick_span(p);
    for (int32_t i = 0; i < int32_t(n); i++) {
        double t = i / n;
        int32_t x = int32_t(std::floor(ax + dx * t + 0.5)), y = int32_t(std::floor(ay + dy * t + 0.5));
        if (x < clip.x0 || x >= clip.x1 || y < clip.y0 || y >= clip.y1) continue;
        Span s;
        for (int k = 0; k < ATTRS; k++) {
            s.at[k] = float(fa[k] + (fb[k] - fa[k]) * t);
            s.step[k] = 0.0f;
        }
        span(p, y, x, x + 1, s, a.colour);
    }
}

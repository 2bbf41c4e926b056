// The span routines: twelve kinds built from one core, registered twice, as
// the family-6 set and as the Pentium set.
//
// A walk keeps the texel position as one offset (v x width + u) and the two
// fractions at the top of their accumulators, so the carry out of an
// accumulator moves the offset by one texel (u) or one texel row (v). Per
// pixel: v and u accumulators step, the texel at the offset is fetched, then
// the offset moves by step, or step_carry when v carried, plus the u carry.
// Every span covers both end pixels; its last pixel repeats the texel before
// it, so a span of n + 1 pixels samples n positions.
#include <cstring>

#include "main/app/viewbuf.h"
#include "soft/raster.h"

SpanParams span_params;
AffineFill affine_fill;

namespace {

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
    uint32_t offset = w.offset, u_acc = w.u_acc, v_acc = w.v_acc, last = w.last;
    uint8_t tx = texel;
    for (int i = 0; i < n; i++) {
        uint32_t v = v_acc + s.dv_frac;
        uint32_t v_carry = v < v_acc;
        v_acc = v;
        // The Pentium set holds the u step in the register that receives
        // each texel, so the previous texel rides along below the fraction.
        uint32_t u = u_acc + s.du_frac + (PENTIUM ? last : 0);
        uint32_t u_carry = u < u_acc;
        u_acc = u;
        tx = fetch<WRAP>(t, offset);
        if (PENTIUM)
            last = tx;
        offset += (v_carry ? s.step_carry : s.step) + u_carry;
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
    if (n <= 0) {
        put<KEY>(d, fetch<WRAP>(t, w.offset));
        return;
    }
    uint8_t texel = 0;
    d = walk<KEY, WRAP, PENTIUM, DIR>(d, n, w, s, t, texel);
    put<KEY>(d, texel);
}

// u in 16.16 and v in 20.12, split into the offset and the two fractions.
inline Walk start_walk(float u, float v, uint32_t width) {
    int32_t uf = fixed_floor(u, 65536.0f);
    int32_t vf = fixed_floor(v, 4096.0f);
    Walk w;
    w.offset = uint32_t(vf >> 12) * width + uint32_t(uf >> 16);
    w.u_acc = uint32_t(uf) << 16;
    w.v_acc = uint32_t(vf) << 20;
    w.last = 0;
    return w;
}

inline Steps make_steps(float du, float dv, uint32_t width) {
    int32_t uf = fixed_floor(du, 65536.0f);
    int32_t vf = fixed_floor(dv, 4096.0f);
    Steps s;
    s.step = uint32_t(vf >> 12) * width + uint32_t(uf >> 16);
    s.step_carry = s.step + width;
    s.du_frac = uint32_t(uf) << 16;
    s.dv_frac = uint32_t(vf) << 20;
    return s;
}

inline Texels span_texels(const SpanParams& p) {
    return {p.texels, p.texel_limit, uint32_t(p.u_mask | p.v_mask)};
}

// Group 0..3: exact at the start, then corrected at every view column that
// is a multiple of 32; the texel position runs on across the corrections,
// only the steps change.
template <bool KEY, bool WRAP, bool PENTIUM>
void span_persp() {
    const SpanParams p = span_params;
    const Texels t = span_texels(p);
    const uint32_t width = uint32_t(p.width);
    float z = 1.0f / p.w_left;
    float us = p.u_left * z, vs = p.v_left * z;
    Walk w = start_walk(us, vs, width);
    uint8_t* d = p.dest;
    if (p.count < 0) {
        put<KEY>(d, fetch<WRAP>(t, w.offset));
        return;
    }
    float ww = p.w_left, uz = p.u_left, vz = p.v_left;
    uint8_t texel = 0;
    // Advances the running values by one segment of n steps and walks it.
    auto segment = [&](int n, float dw, float du, float dv, float recip) {
        ww += dw;
        uz += du;
        vz += dv;
        float ze = 1.0f / ww;
        float ue = uz * ze, ve = vz * ze;
        Steps s = make_steps((ue - us) * recip, (ve - vs) * recip, width);
        d = walk<KEY, WRAP, PENTIUM, 1>(d, n, w, s, t, texel);
        us = ue;
        vs = ve;
    };
    int rest = p.count;
    int k = (p.left_x & 31) ? 32 - (p.left_x & 31) : 0;
    if (k && rest >= k) {
        float n = float(k);
        segment(k, n * p.dw_dx, n * p.du_dx, n * p.dv_dx, recip_table[k]);
        rest -= k;
    }
    for (; rest >= 32; rest -= 32)
        segment(32, p.dw_dx32, p.du_dx32, p.dv_dx32, recip_table[32]);
    if (rest == 0) {
        put<KEY>(d, fetch<WRAP>(t, w.offset));
        return;
    }
    float n = float(rest);
    segment(rest, n * p.dw_dx, n * p.du_dx, n * p.dv_dx, recip_table[rest]);
    put<KEY>(d, texel);
}

// Group 4..7: both ends exact, constant steps between. The divisor is
// count + 2, as the routines always had it.
template <bool KEY, bool WRAP, bool PENTIUM>
void span_ends() {
    const SpanParams p = span_params;
    const Texels t = span_texels(p);
    const uint32_t width = uint32_t(p.width);
    float zl = 1.0f / p.w_left, zr = 1.0f / p.w_right;
    float ul = p.u_left * zl, vl = p.v_left * zl;
    float ur = p.u_right * zr, vr = p.v_right * zr;
    Walk w = start_walk(ul, vl, width);
    if (p.count < 0) {
        put<KEY>(p.dest, fetch<WRAP>(t, w.offset));
        return;
    }
    float recip = recip_table[p.count + 2];
    Steps s = make_steps((ur - ul) * recip, (vr - vl) * recip, width);
    run<KEY, WRAP, PENTIUM, 1>(p.dest, p.count, w, s, t);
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
    AffineFill a = f;
    do {
        int left = a.long_x >> 16, right = a.short_x >> 16;
        Walk w = {a.texel_row, a.u_frac, a.v_frac, 0};
        if (a.long_x > a.short_x)
            run<KEY, WRAP, PENTIUM, -1>(a.row_ptr + left, left - right, w, s, t);
        else
            run<KEY, WRAP, PENTIUM, 1>(a.row_ptr + left, right - left, w, s, t);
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

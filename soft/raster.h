// game_soft's span rasterizer: the tables built at start-up, the live table
// of span routines with its two interchangeable sets, and the parameter
// records through which the triangle set-ups talk to the span routines.
//
// SpanTable index = 4 x group + variant; variant bit 0 (MATERIAL_MASKED):
// texel 0 leaves the view pixel alone; bit 1 (MATERIAL_WRAP): the texel
// offset wraps through the material's masks.
//   0..3   perspective spans, corrected every 32 view columns
//   4..7   spans exact at both ends, linear between (rows of constant depth)
//   8..11  affine half-triangle fillers
#pragma once
#include <cstdint>

#include "main/app/viewbuf.h"
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

constexpr int RECIP_ENTRIES = 640;
constexpr int WOBBLE_ENTRIES = 1024 + 360;  // a view's height past any start index
constexpr int SPAN_KINDS = 12;
constexpr int SPAN_GROUP_ENDS = 4;
constexpr int SPAN_GROUP_AFFINE = 8;

// Entry 0 is 1.0; entry n is 1/n. Span routines divide by pixel counts with it.
extern float recip_table[RECIP_ENTRIES];
// Sideways shifts -3..3 of the distortion triangle, period 256.
extern int8_t wobble_table[WOBBLE_ENTRIES];

using SpanRoutine = void (*)();
extern SpanRoutine SpanTable[SPAN_KINDS];

// The span routines come in paths, one for each instruction set they are
// built for, the plain one without vectors; every path gives the same pixels.
enum SpanPath { SPAN_PATH_PLAIN, SPAN_PATH_SSE2, SPAN_PATH_SSE41, SPAN_PATH_AVX2, SPAN_PATHS };
extern const char* const span_path_names[SPAN_PATHS];
// Whether this build has the path and the processor, as its identification
// reports it, runs it (an emulated processor runs only the plain path).
bool span_path_runs(SpanPath path);
// The fastest path that runs; start-up selects it.
SpanPath span_path_of_processor();
// The path of every later set choice; false (and no change) when it does
// not run.
bool select_span_path(SpanPath path);
SpanPath selected_span_path();

// Each path has two sets that give the same pixels but for one register use
// of the Pentium set: each u step also adds the texel fetched last into the
// low 16 bits of the u accumulator, below its fraction. Null for a path
// this build does not have.
const SpanRoutine* span_set(SpanPath path, int family6);

void init_raster_tables();
// Non-zero: the family-6 set, else the Pentium set, of the selected path;
// the last call wins.
void select_span_set(int family6);

// x, 1/z, u/z and v/z of one edge of the perspective walk, one lane each:
// lane by lane the vector operations give the bits of the scalar ones.
typedef float SpanLanes __attribute__((vector_size(16)));

// An edge's values at the current row and their changes per row.
struct SpanEdge {
    SpanLanes at, step;
};

// Rows from row (the view row's first byte) on, n of them, between two
// edges: each row's span from the left edge's integer x to the right
// edge's, draw(dest, left_x, count, left values, right values) a row; both
// edges then move on a row, and are left at the row after the last.
template <class Draw>
[[gnu::always_inline]] inline void walk_edge_rows(uint8_t* row, int n, SpanEdge& left_edge, SpanEdge& right_edge,
                                                  Draw draw) {
    SpanEdge left = left_edge, right = right_edge;
    for (int i = 0; i < n; i++, row += VIEW_PITCH) {
        int lx = int(left.at[0]);
        draw(row + lx, lx, int(right.at[0]) - lx, left.at, right.at);
        left.at += left.step;
        right.at += right.step;
    }
    left_edge = left;
    right_edge = right;
}

// A whole run of rows of span group 0..7, drawn as the routine it stands
// for draws them called once a row through walk_edge_rows, with the
// triangle's part of SpanParams filled. The vector paths have one for each
// of their routines of groups 0..7: it keeps the triangle's values at hand
// from row to row.
using SpanRowsRoutine = void (*)(uint8_t* row, int n, SpanEdge& left, SpanEdge& right);

// The rows routine of SpanTable entry kind (below 8) while the entry holds
// the routine select_span_set put there; null otherwise, or when the path
// has none.
SpanRowsRoutine span_rows_of(int kind);

// Filled by the perspective set-up per triangle and per row; read by span
// routines 0..7. Values at the row's ends are those at the edges' exact x.
// 1/z, u/z and v/z come in aligned blocks of four floats, each behind a
// lane of x, which the set-up stores and the vector routines load whole
// (a load that matches its store takes the stored value straight away).
struct alignas(16) SpanParams {
    uint8_t* dest;                // view byte of the leftmost pixel
    int32_t left_x;               // its view column
    int32_t count;                // right column - left column: count + 1 pixels
    float x_left;                 // the left edge's exact x
    float w_left, u_left, v_left;     // 1/z, u/z, v/z at the left end
    float x_right;                // the right edge's exact x
    float w_right, u_right, v_right;  // at the right end (group 4..7)
    float dx_dx;                  // the x lane of the gradients (not read)
    float dw_dx, du_dx, dv_dx;        // per pixel to the right (group 0..3)
    float dx_dx32;
    float dw_dx32, du_dx32, dv_dx32;  // the same times 32
    const uint8_t* texels;
    int32_t log2_width;
    int32_t width;                // 2^log2_width: the texel row pitch
    int32_t u_mask, v_mask;
    uint32_t texel_limit;         // bytes of texels; reads without wrap stay below it
};
extern SpanParams span_params;

// Filled by the affine set-up, advanced row by row by the fillers, which keep
// their progress in it from the upper half to the lower. Fractions sit in
// the upper 16 bits; x values are 16.16.
struct AffineFill {
    uint32_t texel_row;           // offset from texels of the long edge's texel, this row
    uint32_t u_frac, v_frac;
    uint32_t step;                // per pixel away from the long edge: int(dv) x width + int(du)
    uint32_t step_carry;          // step + width, when the v fraction carries
    uint32_t du_frac, dv_frac;
    uint32_t row_step, row_step_carry;  // the same for a row down the long edge
    uint32_t row_du_frac, row_dv_frac;
    int32_t long_x, short_x;
    int32_t long_dx, short_dx;
    int32_t rows;                 // rows of this half + 1
    uint8_t* row_ptr;             // start of the current view row
    const uint8_t* texels;
    uint32_t wrap_mask;           // u_mask | v_mask
    uint32_t texel_limit;
};
extern AffineFill affine_fill;

// One row down a filler's half triangle: the long edge's texel and both
// edges' x move on, and the view row; wrap kinds keep the texel inside the
// wrap mask.
inline void step_fill_row(AffineFill& a, bool wrap) {
    uint32_t v = a.v_frac + a.row_dv_frac;
    uint32_t v_carry = v < a.v_frac;
    a.v_frac = v;
    uint32_t u = a.u_frac + a.row_du_frac;
    uint32_t u_carry = u < a.u_frac;
    a.u_frac = u;
    a.texel_row += (v_carry ? a.row_step_carry : a.row_step) + u_carry;
    if (wrap)
        a.texel_row &= a.wrap_mask;
    a.long_x = int32_t(uint32_t(a.long_x) + uint32_t(a.long_dx));
    a.short_x = int32_t(uint32_t(a.short_x) + uint32_t(a.short_dx));
    a.row_ptr += VIEW_PITCH;
}

// The floor of value x one, as the rasterizer's fixed-point conversions
// take it; out of range (or not a number) gives the processor's integer
// indefinite, INT32_MIN.
inline int32_t fixed_floor(float value, float one) {
    float f = value * one;
#if defined(__SSE__)
    // The truncating conversion itself answers INT32_MIN out of range.
    int32_t i = _mm_cvttss_si32(_mm_set_ss(f));
#else
    int32_t i = f >= -2147483648.0f && f < 2147483648.0f ? int32_t(f) : INT32_MIN;
#endif
    // Truncation went up for negative fractions; floats this large are whole.
    return i - int32_t(float(i) > f && i != INT32_MIN);
}

inline int32_t fixed_16(float value) {
    return fixed_floor(value, 65536.0f);
}

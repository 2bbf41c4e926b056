// The numerical kernel: matrices, rotation builders, the vertex transform,
// projections and degree trigonometry.
#include "main/render/maths.h"

#include <cmath>
#include "main/app/debuglog.h"
#include "main/render/vertex.h"

// Builds and combines affine matrices and rotations, carries points through them into camera
// space, and turns camera positions into screen positions. The matrix builders take their sines
// and cosines from sin_cos_deg, which works in double and narrows to float. transform_vertex
// chains transform_point, the outcode tests and project. project reads the one shared state,
// projection_mode, so set_projection has to run before the vertices meant for that view are
// transformed.
void compose_matrix(const Matrix* a, const Matrix* b, Matrix* out) {
    const float* A = a->m;
    const float* B = b->m;
    float* o = out->m;
    for (int r = 0; r < 3; r++) {
        const float* ar = A + 4 * r;
        for (int c = 0; c < 3; c++)
            o[4 * r + c] = ar[0] * B[c] + ar[1] * B[4 + c] + ar[2] * B[8 + c];
        // The missing fourth row counts as 0 0 0 1, so A's own translation is added once,
        // unscaled. With a scale of 2 and translation 5 in A and a translation of 3 in B, one axis
        // gives 2 * 3 + 5 = 11.
        o[4 * r + 3] = ar[0] * B[3] + ar[1] * B[7] + ar[2] * B[11] + ar[3];
    }
}

void transform_point(const Matrix* m, const Vector* p, Vector* out) {
    const float* M = m->m;
    // The copies are what allow out to be p: otherwise the second row would already read the new
    // x.
    float x = p->x, y = p->y, z = p->z;
    out->x = M[0] * x + M[1] * y + M[2] * z + M[3];
    out->y = M[4] * x + M[5] * y + M[6] * z + M[7];
    out->z = M[8] * x + M[9] * y + M[10] * z + M[11];
}

// Leaves out the translation column, so it suits directions and offsets; any scale in the matrix
// still changes the length.
void rotate_vector(const Matrix* m, const Vector* v, Vector* out) {
    const float* M = m->m;
    float x = v->x, y = v->y, z = v->z;
    out->x = M[0] * x + M[1] * y + M[2] * z;
    out->y = M[4] * x + M[5] * y + M[6] * z;
    out->z = M[8] * x + M[9] * y + M[10] * z;
}

// Rows here are 3 floats apart, not 4 as in Matrix, so the two types cannot stand in for each
// other.
void compose_rotation(const Rotation* a, const Rotation* b, Rotation* out) {
    const float* A = a->m;
    const float* B = b->m;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out->m[3 * r + c] = A[3 * r] * B[c] + A[3 * r + 1] * B[3 + c] + A[3 * r + 2] * B[6 + c];
}

static void set_row(float* row, float a, float b, float c, float d) {
    row[0] = a;
    row[1] = b;
    row[2] = c;
    row[3] = d;
}

// The scale covers the translation too, unlike in the other scaled builders. With zero angles, s =
// 2 and tx = 3, the first row is 2 0 0 6, so x = 1 goes to 8, which is 2 * (1 + 3).
void make_matrix_xyz(float a, float b, float h, float s, float tx, float ty, float tz, Matrix* out) {
    float sa, ca, sb, cb, sh, ch;
    sin_cos_deg(a, &sa, &ca);
    sin_cos_deg(b, &sb, &cb);
    sin_cos_deg(h, &sh, &ch);
    float* m = out->m;
    set_row(m, s * cb * ch, -s * cb * sh, s * sb, s * tx);
    set_row(m + 4, s * (sa * sb * ch + ca * sh), s * (ca * ch - sa * sb * sh), -s * sa * cb, s * ty);
    set_row(m + 8, s * (sa * sh - ca * sb * ch), s * (ca * sb * sh + sa * ch), s * ca * cb, s * tz);
}

void make_matrix_zx(float a, float b, float tx, float ty, float tz, Matrix* out) {
    make_matrix_zx_scaled(a, b, 1.0f, tx, ty, tz, out);
}

// The first column is where the forward axis goes. With a = b = 0 and h = 90 it is about (0, s,
// 0); with h = 0 and b = 30 its z is s * 0.5, so the nose is raised.
void make_matrix_zyx(float a, float b, float h, float s, float tx, float ty, float tz, Matrix* out) {
    float sa, ca, sb, cb, sh, ch;
    sin_cos_deg(a, &sa, &ca);
    sin_cos_deg(b, &sb, &cb);
    sin_cos_deg(h, &sh, &ch);
    float* m = out->m;
    set_row(m, s * cb * ch, s * (-sa * sb * ch - ca * sh), s * (-ca * sb * ch + sa * sh), tx);
    set_row(m + 4, s * cb * sh, s * (-sa * sb * sh + ca * ch), s * (-ca * sb * sh - sa * ch), ty);
    set_row(m + 8, s * sb, s * sa * cb, s * ca * cb, tz);
}

// The first column has z = 0 because the turn about x leaves the x axis alone and the turn about z
// keeps it level.
void make_matrix_zx_scaled(float a, float b, float s, float tx, float ty, float tz, Matrix* out) {
    float sa, ca, sb, cb;
    sin_cos_deg(a, &sa, &ca);
    sin_cos_deg(b, &sb, &cb);
    float* m = out->m;
    set_row(m, s * cb, s * (-ca * sb), s * (sa * sb), tx);
    set_row(m + 4, s * sb, s * (ca * cb), s * (-sa * cb), ty);
    set_row(m + 8, 0.0f, s * sa, s * ca, tz);
}

// Equals the 3x3 part of make_matrix_xyz with h = 0 and s = 1.
void make_rotation_xy(float a, float b, Rotation* out) {
    float sa, ca, sb, cb;
    sin_cos_deg(a, &sa, &ca);
    sin_cos_deg(b, &sb, &cb);
    float* m = out->m;
    m[0] = cb;       m[1] = 0.0f; m[2] = sb;
    m[3] = sa * sb;  m[4] = ca;   m[5] = -sa * cb;
    m[6] = -ca * sb; m[7] = sa;   m[8] = ca * cb;
}

// Screen position = (c + z) / z * scale + offset + 0.05 per axis; the windows
// are the images of |x| <= z, |y| <= z.
struct Projection {
    // (c + z) / z runs from 0 to 2 across the window, so a scale is about half the window's size.
    // For the scope, x runs from 108.05 to 2 * 191.95 + 108.05 = 491.95.
    float ax, bx, ay, by;
};

// Indexed by the mode number, so the order of the rows is part of set_projection's contract.
static const Projection PROJECTIONS[5] = {
    {299.95f, 0.0f, 180.4f, 0.0f},     // the whole 600 x 360 view
    {191.95f, 108.0f, 139.95f, 80.0f}, // sniper scope, 384 x 280 at (108, 80)
    {69.95f, 72.0f, 34.95f, 10.0f},    // inset views, 140 x 70 each
    {69.95f, 228.0f, 34.95f, 0.0f},
    {69.95f, 384.0f, 34.95f, 10.0f},
};

// Indexes PROJECTIONS without a check there. set_projection is its only writer and turns values
// such as -1 or 7 into 0, which keeps it within 0..4.
static int projection_mode = 0;

void set_projection(int mode) {
    projection_mode = (mode >= 1 && mode <= 4) ? mode : 0;
}

int current_projection() {
    return projection_mode;
}

// Divides by z, so callers must rule out depth 0 first. In mode 0, x = 0 at z = 10 gives 1 *
// 299.95 + 0.05 = 300, the middle of the view.
static void project(ScreenVertex* v, float x, float y, float z) {
    const Projection& p = PROJECTIONS[projection_mode];
    v->sx = (x + z) / z * p.ax + p.bx + 0.05f;
    v->sy = (y + z) / z * p.ay + p.by + 0.05f;
}

void transform_vertex(const Matrix* m, const Vector* p, ScreenVertex* out) {
    Vector c;
    transform_point(m, p, &c);
    out->x = c.x;
    out->y = c.y;
    out->z = c.z;
    // Each axis sets at most one bit and the axes combine: the camera point (12, -3, 10) gets
    // OUT_RIGHT alone. A point exactly on an edge, such as x = z, counts as inside.
    uint32_t code = 0;
    if (c.y > c.z)
        code = OUT_BOTTOM;
    else if (c.y < -c.z)
        code = OUT_TOP;
    if (c.x > c.z)
        code |= OUT_RIGHT;
    else if (c.x < -c.z)
        code |= OUT_LEFT;
    // Written as a negated comparison so that a NaN depth, which fails every comparison, also gets
    // the near bit.
    if (!(c.z >= NEAR_PLANE_Z)) {
        out->sx = 0.0f;
        out->sy = 0.0f;
        code |= OUT_NEAR;
    }
    out->outcode = code;
    // A vertex behind the eye still gets a position from its negative depth;
    // only vertices without the near bit are ever drawn with it.
    if (c.z != 0.0f)
        project(out, c.x, c.y, c.z);
}

// Reads only the stored camera position and leaves the outcode alone. The mode that counts is the
// one selected now, not the one in force when the vertex was transformed.
void project_vertex(ScreenVertex* v) {
    float z = v->z;
    if (z == 0.0f) {
        v->sx = 0.0f;
        v->sy = 0.0f;
        return;
    }
    project(v, v->x, v->y, z);
}

float atan2_deg(float y, float x) {
    // Tested apart because atan2 heeds the sign of a zero and would give 180 degrees for y = 0, x
    // = -0.
    if (x == 0.0f && y == 0.0f)
        return 0.0f;
    double a = std::atan2(double(y), double(x)) * RAD_TO_DEG;
    // For y = -1, x = 0 the library gives -90, returned as 270. A tiny negative angle can round to
    // exactly 360 when narrowed to float, so callers cannot count on a result below 360.
    if (a < 0.0)
        a += 360.0;
    return float(a);
}

// Right angles are not exact: the cosine of 90 comes out near 6e-17, so matrices built from them
// hold tiny values in place of zeros.
void sin_cos_deg(float angle, float* s, float* c) {
    double r = double(angle) * DEG_TO_RAD;
    *s = float(std::sin(r));
    *c = float(std::cos(r));
}

float sin_deg(float angle) {
    return float(std::sin(double(angle) * DEG_TO_RAD));
}

float cos_deg(float angle) {
    return float(std::cos(double(angle) * DEG_TO_RAD));
}

float acos_deg(float x) {
    double r = std::acos(double(x));
    // Even a rounding excess such as 1.0000001 is reported. The value matherr leaves in retval
    // becomes the angle, while a NaN input fails this test and comes back as NaN unreported.
    if (std::fabs(double(x)) > 1.0) {
        // The math library of the original reported a domain error through
        // its hook; keep that report for the debug log.
        MathException e = {1, "acos", double(x), 0.0, r};
        matherr(&e);
        r = e.retval;
    }
    return float(r * RAD_TO_DEG);
}

/*
 * Checks matrix composition, the rotation builders, vertex projection and degree trigonometry
 * against values worked out separately. Elementary rotations made with std::sin and std::cos are
 * multiplied through compose_matrix and compared with what each builder returns, so the builder
 * test leans on the composition tests. A Matrix is three rows of four with the translation in
 * elements 3, 7 and 11, while a Rotation is nine packed elements. set_projection changes a mode
 * that later transform_vertex calls use, so the projection tests set it first and end in mode 0.
 */
#include "main/render/maths.h"

#include <cmath>
#include <gtest/gtest.h>
#include "main/render/vertex.h"

namespace {

const Matrix IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// Spreads nine packed elements over the rows of a 3x4 matrix: r[5], row 1 column 2, lands in m[6].
// The zero initialiser leaves the translation at 0.
Matrix from_rotation(const float r[9], float s = 1.0f) {
    Matrix m = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m.m[4 * i + j] = s * r[3 * i + j];
    return m;
}

Matrix rx(float a) {
    float s = std::sin(a * float(DEG_TO_RAD)), c = std::cos(a * float(DEG_TO_RAD));
    const float r[9] = {1, 0, 0, 0, c, -s, 0, s, c};
    return from_rotation(r);
}
// ry(90) carries +x to -z, so a builder that raises +x for a positive angle is matched with
// ry(-b).
Matrix ry(float b) {
    float s = std::sin(b * float(DEG_TO_RAD)), c = std::cos(b * float(DEG_TO_RAD));
    const float r[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    return from_rotation(r);
}
Matrix rz(float h) {
    float s = std::sin(h * float(DEG_TO_RAD)), c = std::cos(h * float(DEG_TO_RAD));
    const float r[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    return from_rotation(r);
}

// Returns a times b, so b acts first on a point and nested calls apply from right to left.
Matrix mul(const Matrix& a, const Matrix& b) {
    Matrix o;
    compose_matrix(&a, &b, &o);
    return o;
}

// Works on its own copy of m. The translation is put in after the scaling and is not multiplied by
// s; a test that expects it scaled passes the products itself.
Matrix scaled(Matrix m, float s, float tx, float ty, float tz) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m.m[4 * i + j] *= s;
    m.m[3] = tx;
    m.m[7] = ty;
    m.m[11] = tz;
    return m;
}

void expect_near(const Matrix& a, const Matrix& b, float tol = 1e-5f) {
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

TEST(Maths, ComposeWithIdentityKeepsTheMatrix) {
    const Matrix m = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    Matrix o;
    // Small whole numbers multiply and add exactly in float, so exact equality holds in both
    // orders.
    compose_matrix(&IDENTITY, &m, &o);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(o.m[i], m.m[i]);
    compose_matrix(&m, &IDENTITY, &o);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(o.m[i], m.m[i]);
}

TEST(Maths, ComposeAppliesTheSecondMatrixFirst) {
    Matrix a, b;
    make_matrix_zyx(10, 20, 30, 2.0f, 1, 2, 3, &a);
    make_matrix_xyz(-40, 5, 70, 0.5f, -3, 4, 9, &b);
    Matrix ab = mul(a, b);
    const Vector p = {1.5f, -2.0f, 0.25f};
    Vector viab, vb, vab;
    transform_point(&ab, &p, &viab);
    transform_point(&b, &p, &vb);
    transform_point(&a, &vb, &vab);
    EXPECT_NEAR(viab.x, vab.x, 1e-4f);
    EXPECT_NEAR(viab.y, vab.y, 1e-4f);
    EXPECT_NEAR(viab.z, vab.z, 1e-4f);
}

TEST(Maths, PointAndVectorTransformsMayWorkInPlace) {
    const Matrix m = {{0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 2, 30}};
    Vector p = {1, 2, 3};
    // y depends on the old x: 1 * 1 + 20 = 21. Were x stored before y is computed, the 8 would be
    // read back and y would be 28.
    transform_point(&m, &p, &p);
    EXPECT_EQ(p.x, 8.0f);
    EXPECT_EQ(p.y, 21.0f);
    EXPECT_EQ(p.z, 36.0f);
    Vector v = {1, 2, 3};
    rotate_vector(&m, &v, &v);  // the translation is not applied
    EXPECT_EQ(v.x, -2.0f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 6.0f);
}

TEST(Maths, ComposeRotationMultipliesThreeByThree) {
    const Rotation a = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    const Rotation b = {{9, 8, 7, 6, 5, 4, 3, 2, 1}};
    Rotation o;
    compose_rotation(&a, &b, &o);
    const float want[9] = {30, 24, 18, 84, 69, 54, 138, 114, 90};
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(o.m[i], want[i]);
}

// Each builder equals the product of the elementary rotations it names.
struct Angles {
    float a, b, h, s, tx, ty, tz;
};
// The early rows turn about one axis at most, which ties a wrong sign to its axis; the last two
// mix the angles, where the order of the factors matters.
const Angles ANGLES[] = {
    {0, 0, 0, 1, 0, 0, 0},
    {30, 0, 0, 1, 1, 2, 3},
    {0, 45, 0, 2, -1, 0, 5},
    {0, 0, 90, 1, 0, 0, 0},
    {12.5f, -33, 250, 0.75f, 4, -4, 8},
    {-170, 80, -45, 3, 0.5f, 0.25f, -2},
};

TEST(Maths, MatrixBuildersMatchTheirRotationProducts) {
    for (const Angles& t : ANGLES) {
        SCOPED_TRACE(testing::Message() << t.a << " " << t.b << " " << t.h << " s " << t.s);
        Matrix m;
        // b is negated here but not for make_matrix_xyz, and the translation goes in unscaled.
        make_matrix_zyx(t.a, t.b, t.h, t.s, t.tx, t.ty, t.tz, &m);
        expect_near(m, scaled(mul(rz(t.h), mul(ry(-t.b), rx(t.a))), t.s, t.tx, t.ty, t.tz));

        // This builder scales the translation too: the row with s = 2 and translation (-1, 0, 5)
        // gives (-2, 0, 10).
        make_matrix_xyz(t.a, t.b, t.h, t.s, t.tx, t.ty, t.tz, &m);
        expect_near(m, scaled(mul(rx(t.a), mul(ry(t.b), rz(t.h))), t.s, t.s * t.tx, t.s * t.ty, t.s * t.tz));

        // Here t.b is the turn about z, and t.h is not used.
        make_matrix_zx(t.a, t.b, t.tx, t.ty, t.tz, &m);
        expect_near(m, scaled(mul(rz(t.b), rx(t.a)), 1.0f, t.tx, t.ty, t.tz));

        make_matrix_zx_scaled(t.a, t.b, t.s, t.tx, t.ty, t.tz, &m);
        expect_near(m, scaled(mul(rz(t.b), rx(t.a)), t.s, t.tx, t.ty, t.tz));

        Rotation r;
        make_rotation_xy(t.a, t.b, &r);
        Matrix want = mul(rx(t.a), ry(t.b));
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(r.m[3 * i + j], want.m[4 * i + j], 1e-5f);
    }
}

TEST(Maths, ObjectMatrixTurnsHeadingAboutZAndPitchRaisesTheNose) {
    const Vector forward = {1, 0, 0};
    Matrix m;
    Vector v;
    make_matrix_zyx(0, 0, 90, 1, 0, 0, 0, &m);  // heading 90: along +y
    transform_point(&m, &forward, &v);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    make_matrix_zyx(0, 30, 0, 1, 0, 0, 0, &m);  // pitch 30: nose up
    transform_point(&m, &forward, &v);
    EXPECT_NEAR(v.x, std::sqrt(3.0f) / 2, 1e-6f);
    EXPECT_NEAR(v.z, 0.5f, 1e-6f);
    make_matrix_zyx(0, 0, 0, 2, 5, 6, 7, &m);  // translation is not scaled
    EXPECT_EQ(m.m[3], 5.0f);
    EXPECT_EQ(m.m[7], 6.0f);
    EXPECT_EQ(m.m[11], 7.0f);
    EXPECT_EQ(m.m[0], 2.0f);
}

struct VertexCase {
    int mode;
    float x, y, z;
    // A side bit is set when x or y lies beyond z or -z: x = 2 at z = 1 gives OUT_RIGHT, x = 1
    // gives none. At z = -2, y = 0 is both above z and below -z, and only OUT_BOTTOM is expected.
    uint32_t outcode;
    // False only for z = 0, where the division has no usable result; a negative z is still
    // projected.
    bool projected;  // screen position from the projection, else (0, 0)
};
const VertexCase VERTICES[] = {
    {0, 0, 0, 1, 0, true},
    {0, 2, 0, 1, OUT_RIGHT, true},
    {0, -2, 3, 1, OUT_BOTTOM | OUT_LEFT, true},
    {0, 0, -3, 1, OUT_TOP, true},
    {0, 1, 1, 1, 0, true},  // on the edges: inside
    {0, 0, 0, 0.01f, OUT_NEAR, true},
    {0, 0, 0, 0.05f, 0, true},
    {0, 0, 0, 0, OUT_NEAR, false},
    {0, 5, 0, -2, OUT_RIGHT | OUT_BOTTOM | OUT_NEAR, true},
    {1, 0.5f, -0.5f, 1, 0, true},
    {2, -1, -1, 1, 0, true},
    {3, 1, 1, 1, 0, true},
    {4, 0.25f, 0, 2, 0, true},
};

TEST(Maths, TransformVertexGivesOutcodeAndProjection) {
    const float A[5] = {299.95f, 191.95f, 69.95f, 69.95f, 69.95f};
    const float B[5] = {0, 108, 72, 228, 384};
    const float C[5] = {180.4f, 139.95f, 34.95f, 34.95f, 34.95f};
    const float D[5] = {0, 80, 10, 0, 10};
    for (const VertexCase& t : VERTICES) {
        SCOPED_TRACE(testing::Message() << "mode " << t.mode << " (" << t.x << ", " << t.y << ", " << t.z << ")");
        set_projection(t.mode);
        const Vector p = {t.x, t.y, t.z};
        ScreenVertex v;
        // No row expects 99, so the (0, 0) for z = 0 must have been written.
        v.sx = v.sy = 99.0f;
        transform_vertex(&IDENTITY, &p, &v);
        EXPECT_EQ(v.x, t.x);
        EXPECT_EQ(v.y, t.y);
        EXPECT_EQ(v.z, t.z);
        EXPECT_EQ(v.outcode, t.outcode);
        float sx = 0, sy = 0;
        if (t.projected) {
            // Compared exactly below, so the order of operations counts. Mode 1 with x = 0.5 and z
            // = 1 gives 1.5 * 191.95 + 108 + 0.05 = 395.975.
            sx = (t.x + t.z) / t.z * A[t.mode] + B[t.mode] + 0.05f;
            sy = (t.y + t.z) / t.z * C[t.mode] + D[t.mode] + 0.05f;
        }
        EXPECT_EQ(v.sx, sx);
        EXPECT_EQ(v.sy, sy);
        ScreenVertex w = v;
        w.sx = w.sy = 99.0f;
        project_vertex(&w);
        EXPECT_EQ(w.sx, sx);
        EXPECT_EQ(w.sy, sy);
    }
    set_projection(0);
}

TEST(Maths, ProjectionWindowsAndTheCentreOfTheView) {
    set_projection(0);
    const Vector centre = {0, 0, 1};
    ScreenVertex v;
    transform_vertex(&IDENTITY, &centre, &v);
    EXPECT_EQ(v.sx, 300.0f);
    EXPECT_EQ(v.sy, 180.45f);
    // The bottom edge of the full view lands on row 360, the guard row.
    const Vector corner = {1, 1, 1};
    transform_vertex(&IDENTITY, &corner, &v);
    EXPECT_EQ(int(v.sx), 599);
    EXPECT_EQ(int(v.sy), 360);

    struct Window {
        int mode, left, top, right, bottom;
    };
    const Window windows[] = {
        {1, 108, 80, 491, 359}, {2, 72, 10, 211, 79}, {3, 228, 0, 367, 69}, {4, 384, 10, 523, 79}};
    for (const Window& w : windows) {
        SCOPED_TRACE(w.mode);
        set_projection(w.mode);
        EXPECT_EQ(current_projection(), w.mode);
        const Vector tl = {-1, -1, 1}, br = {1, 1, 1};
        // int() drops the fraction: in mode 1 the left edge is 108.05, giving 108, and the right
        // edge is 2 * 191.95 + 108.05 = 491.95, giving 491.
        transform_vertex(&IDENTITY, &tl, &v);
        EXPECT_EQ(int(v.sx), w.left);
        EXPECT_EQ(int(v.sy), w.top);
        transform_vertex(&IDENTITY, &br, &v);
        EXPECT_EQ(int(v.sx), w.right);
        EXPECT_EQ(int(v.sy), w.bottom);
    }
    // Modes outside 0 to 4 select mode 0, which also leaves the full view set for later tests.
    for (int mode : {7, -1, 5}) {
        set_projection(mode);
        EXPECT_EQ(current_projection(), 0);
    }
}

TEST(Maths, DegreeTrigonometry) {
    struct {
        float y, x, deg;
    } const atans[] = {{1, 0, 90}, {0, -1, 180}, {-1, 0, 270}, {0, 0, 0}, {-0.0f, -0.0f, 0}, {1, 1, 45}, {-1, 1, 315}, {0, 1, 0}};
    // Negative angles are turned into positive ones, so (-1, 0) is 270 and not -90. Two zeros give
    // 0 even when both are negative, where std::atan2 itself returns minus pi.
    for (const auto& t : atans)
        EXPECT_NEAR(atan2_deg(t.y, t.x), t.deg, 1e-4f) << t.y << ", " << t.x;

    float s, c;
    sin_cos_deg(90, &s, &c);
    EXPECT_EQ(s, 1.0f);
    EXPECT_NEAR(c, 0.0f, 1e-7f);
    sin_cos_deg(-30, &s, &c);
    EXPECT_NEAR(s, -0.5f, 1e-7f);
    EXPECT_NEAR(c, std::sqrt(3.0f) / 2, 1e-7f);
    sin_cos_deg(720 + 45, &s, &c);  // any angle, no reduction needed
    EXPECT_NEAR(s, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(sin_deg(30), 0.5f, 1e-7f);
    EXPECT_NEAR(cos_deg(60), 0.5f, 1e-7f);
    EXPECT_EQ(cos_deg(0), 1.0f);

    EXPECT_EQ(acos_deg(1), 0.0f);
    EXPECT_NEAR(acos_deg(0), 90.0f, 1e-5f);
    EXPECT_NEAR(acos_deg(-1), 180.0f, 1e-5f);
    EXPECT_NEAR(acos_deg(0.5f), 60.0f, 1e-4f);
    // Input beyond 1 is not clamped, so a caller whose rounding may leave the range gets NaN.
    EXPECT_TRUE(std::isnan(acos_deg(1.5f)));
}

}  // namespace

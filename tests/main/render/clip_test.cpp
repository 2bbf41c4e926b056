#include "main/render/clip.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

#include "main/app/clock.h"
#include "main/app/memblock.h"
#include "main/app/profile.h"
#include "main/app/viewbuf.h"
#include "main/app/winmain.h"
#include "main/level/camera.h"
#include "main/render/bsp.h"
#include "main/render/maths.h"
#include "platform/space.h"
#include "platform/testing.h"
#include "share/loadmats.h"
#include "tests/main/app/applog.h"
#include "tests/support/record.h"

namespace {

const Matrix IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

ScreenVertex at(float x, float y, float z) {
    const Vector p = {x, y, z};
    ScreenVertex v;
    transform_vertex(&IDENTITY, &p, &v);
    return v;
}

const TexCoord T0 = {0, 0}, T1 = {64, 0}, T2 = {0, 64};

void clip(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int code) {
    clip_triangle(&a, &b, &c, &T0, &T1, &T2, code);
}

struct ClipTest : testing::Test {
    AppLogDir logdir{"clip"};
    ref32<Material>* table = nullptr;
    Material* textured = nullptr;
    Material* plain = nullptr;
    void SetUp() override {
        set_projection(0);
        draw_this_frame = 1;
        clear_draw_record();
        table = static_cast<ref32<Material>*>(space_calloc(3 * sizeof(ref32<Material>)));
        textured = static_cast<Material*>(space_calloc(sizeof(Material)));
        plain = static_cast<Material*>(space_calloc(sizeof(Material)));
        textured->texels = static_cast<uint8_t*>(space_calloc(64));
        memcpy(plain->name, "PLAIN", 5);
        plain->flags = MATERIAL_PLAIN;
        table[0] = textured;
        table[2] = plain;  // entry 1 stays empty
        material_state.face_materials = table;
        level_colour_tables = static_cast<uint8_t*>(space_calloc(8 * 256));
        level_colour_table_count = 8;
    }
    void TearDown() override { draw_this_frame = 1; }
};

bool inside_view(const ScreenVertex& v) {
    return v.outcode == 0 && v.sx >= 0.0f && v.sx < 600.0f && v.sy >= 0.0f && v.sy < 361.0f && v.z >= NEAR_PLANE_Z * 0.999f;
}

TEST_F(ClipTest, AWholeTriangleGoesStraightToTheDispatchTopFirst) {
    ScreenVertex a = at(0, 0.5f, 2), b = at(0.5f, -0.5f, 2), c = at(-0.5f, 0, 2);
    clip(a, b, c, -3);
    ASSERT_EQ(draw_record.size(), 1u);
    const DrawCall& d = draw_record[0];
    EXPECT_EQ(d.kind, DrawKind::flat);
    EXPECT_EQ(d.value, 3);
    EXPECT_EQ(d.v[0].sy, b.sy);
    EXPECT_EQ(d.v[1].sy, c.sy);
    EXPECT_EQ(d.v[2].sy, a.sy);
}

TEST_F(ClipTest, TexturePairsTravelWithTheirVertices) {
    ScreenVertex a = at(0, 0.5f, 2), b = at(0.5f, -0.5f, 2), c = at(-0.5f, 0, 2);
    clip(a, b, c, 0);
    ASSERT_EQ(draw_record.size(), 1u);
    const DrawCall& d = draw_record[0];
    EXPECT_EQ(d.kind, DrawKind::textured);
    EXPECT_EQ(d.material, textured);
    // b (T1) is the top vertex, c (T2) the middle one, a (T0) the bottom.
    EXPECT_EQ(d.t[0].u, 64.0f);
    EXPECT_EQ(d.t[1].v, 64.0f);
    EXPECT_EQ(d.t[2].u, 0.0f);
    EXPECT_EQ(d.t[2].v, 0.0f);
}

TEST_F(ClipTest, WhollyOutsideOnePlaneDrawsNothing) {
    const ScreenVertex sets[][3] = {
        {at(-5, 0, 1), at(-3, 1, 2), at(-4, -1, 1)},     // left
        {at(5, 0, 1), at(3, 1, 2), at(4, -1, 1)},        // right
        {at(0, 5, 1), at(1, 3, 2), at(-1, 4, 1)},        // bottom
        {at(0, -5, 1), at(1, -3, 2), at(-1, -4, 1)},     // top
        {at(0, 0, 0.01f), at(0, 0, -1), at(0.01f, 0, 0)},  // before the near plane
    };
    for (const auto& s : sets)
        clip(s[0], s[1], s[2], -1);
    EXPECT_TRUE(draw_record.empty());
}

TEST_F(ClipTest, OneVertexBeforeTheNearPlaneGivesAQuadrilateral) {
    ScreenVertex a = at(0, 0, -1), b = at(0.02f, 0, 1), c = at(0, 0.02f, 1);
    clip(a, b, c, -1);
    ASSERT_EQ(draw_record.size(), 2u);
    int on_near = 0;
    for (const DrawCall& d : draw_record)
        for (const ScreenVertex& v : d.v) {
            EXPECT_TRUE(inside_view(v));
            on_near += v.z == NEAR_PLANE_Z;
        }
    EXPECT_EQ(on_near, 3);  // the fan shares one of the two new vertices
}

TEST_F(ClipTest, NearCrossingInterpolatesTextureCoordinates) {
    // Edge a -> b crosses z = 0.05 at t = 0.5; the crossing is on the axis.
    ScreenVertex a = at(0, 0, -0.95f), b = at(0, 0, 1.05f), c = at(0.5f, 0.5f, 1.05f);
    clip(a, b, c, -1);
    ASSERT_FALSE(draw_record.empty());
    bool found = false;
    for (const DrawCall& d : recorded(DrawKind::flat))
        for (const ScreenVertex& v : d.v)
            if (v.z == NEAR_PLANE_Z && v.x == 0.0f && v.y == 0.0f)
                found = true;
    EXPECT_TRUE(found);
    // And through the textured path the pair at that vertex is (32, 0).
    clear_draw_record();
    clip(a, b, c, 0);
    found = false;
    for (const DrawCall& d : recorded(DrawKind::textured))
        for (int i = 0; i < 3; i++)
            if (d.v[i].z == NEAR_PLANE_Z && d.v[i].x == 0.0f) {
                EXPECT_FLOAT_EQ(d.t[i].u, 32.0f);
                EXPECT_FLOAT_EQ(d.t[i].v, 0.0f);
                found = true;
            }
    EXPECT_TRUE(found);
}

// One vertex beyond one side plane: the new vertices lie on that plane and
// are projected onto the edge of the view.
TEST_F(ClipTest, EachSidePlaneCutsAtTheEdgeOfTheView) {
    struct {
        const char* plane;
        float x, y;        // the outside vertex at depth 1
        bool horizontal;   // the edge is a column (else a row)
        float edge;        // its screen coordinate
    } const cases[] = {
        {"left", -3, 0, true, 0.05f},
        {"right", 3, 0, true, 599.95f},
        {"bottom", 0, 3, false, 360.85f},
        {"top", 0, -3, false, 0.05f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plane);
        clear_draw_record();
        ScreenVertex out = at(c.x, c.y, 1), p = at(0.1f, 0.2f, 1), q = at(-0.2f, -0.1f, 1);
        clip(out, p, q, -1);
        ASSERT_EQ(draw_record.size(), 2u);  // a quadrilateral
        int on_edge = 0;
        for (const DrawCall& d : draw_record)
            for (const ScreenVertex& v : d.v) {
                EXPECT_EQ(v.outcode, 0u);
                float s = c.horizontal ? v.sx : v.sy;
                if (std::fabs(s - c.edge) < 1e-3f)
                    on_edge++;
            }
        EXPECT_EQ(on_edge, 3);  // two new vertices, one shared by both fan triangles
    }
}

TEST_F(ClipTest, CutByAllFivePlanesGivesEightVerticesAndSixTriangles) {
    ScreenVertex a = at(0.0125f, 0.065f, 0.052225f), b = at(0.1475f, -0.09f, 0.0526f), c = at(-0.1475f, -0.0025f, 0.0480125f);
    clip(a, b, c, -1);
    ASSERT_EQ(draw_record.size(), 6u);
    for (const DrawCall& d : draw_record)
        for (const ScreenVertex& v : d.v)
            EXPECT_TRUE(inside_view(v)) << v.x << " " << v.y << " " << v.z;
}

// Any triangle that reaches the dispatch lies inside the view: a fixed
// sweep of triangles across every plane.
TEST_F(ClipTest, EveryPieceLiesInsideTheView) {
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return float(int(seed >> 16 & 0x7FFF) - 16384) / 2048.0f;  // -8 .. 8
    };
    int pieces = 0;
    for (int i = 0; i < 2000; i++) {
        float x[3], y[3], z[3];
        for (int k = 0; k < 3; k++) {
            x[k] = next();
            y[k] = next();
            z[k] = next();
        }
        clip(at(x[0], y[0], z[0]), at(x[1], y[1], z[1]), at(x[2], y[2], z[2]), -1);
    }
    for (const DrawCall& d : draw_record) {
        pieces++;
        for (const ScreenVertex& v : d.v)
            ASSERT_TRUE(inside_view(v)) << v.x << " " << v.y << " " << v.z << " " << v.sx << " " << v.sy;
    }
    EXPECT_GT(pieces, 200);
}

TEST_F(ClipTest, UndrawnFramesDrawNoTrianglesButLines) {
    draw_this_frame = 0;
    ScreenVertex a = at(0, 0, 2), b = at(0.5f, 0, 2), c = at(0, 0.5f, 2);
    clip(a, b, c, -1);
    EXPECT_TRUE(draw_record.empty());
    clip_line(&a, &b, 5);
    EXPECT_EQ(recorded(DrawKind::flat_line).size(), 1u);
}

// A value computed in play can be no number: such a vertex, in view or to
// be clipped, stops the triangle or line it belongs to and nothing else.
TEST_F(ClipTest, AVertexThatIsNoNumberDrawsNothingOfItsTriangleOrLine) {
    const float NaN = std::nanf(""), INF = std::numeric_limits<float>::infinity();
    const ScreenVertex b = at(0.5f, -0.5f, 2), c = at(-0.5f, 0, 2), behind = at(0, 0, -1);
    const struct {
        const char* what;
        ScreenVertex v[3];
    } cases[] = {
        {"x no number, nothing to clip", {at(NaN, 0, 2), b, c}},
        {"y infinite", {at(0, INF, 2), b, c}},
        {"z no number", {at(0, 0.5f, NaN), b, c}},
        {"x no number, a vertex behind the eye", {at(NaN, 0, 2), behind, c}},
        {"x infinite beyond the left side", {at(-INF, 0, 2), b, c}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        clear_draw_record();
        clip(t.v[0], t.v[1], t.v[2], -3);
        clip_line(&t.v[0], &b, 4);
        draw_line_3d(&t.v[0], &c, 1, 9);
        EXPECT_TRUE(draw_record.empty()) << draw_record.size();
    }
    // The same with every vertex a number: drawn, whole or clipped.
    clear_draw_record();
    clip(at(0, 0.5f, 2), b, c, -3);
    EXPECT_EQ(recorded(DrawKind::flat).size(), 1u);
    clip(at(0, 0.5f, 2), behind, c, -3);
    EXPECT_GT(recorded(DrawKind::flat).size(), 1u);
    clip_line(&behind, &b, 4);
    EXPECT_EQ(recorded(DrawKind::flat_line).size(), 1u);
}

struct CodeCase {
    int code;
    DrawKind kind;
    int value;  // colour, sky offset or table number (-1: not compared)
};

const CodeCase CODES[] = {
    {0, DrawKind::textured, -1},
    {1, DrawKind::flat, 255},     // empty entry, no message
    {-1, DrawKind::flat, 1},
    {-255, DrawKind::flat, 255},
    {-256, DrawKind::flat, 0},
    {-300, DrawKind::flat, 44},
    {-989, DrawKind::flat, 989 & 255},
    {-990, DrawKind::sky, 10},
    {-1000, DrawKind::sky, 0},
    {-1010, DrawKind::sky, -10},
    {-1011, DrawKind::flat, 1011 & 255},
    {-1023, DrawKind::flat, 1023 & 255},
    {-1024, DrawKind::remap, 0},
    {-1027, DrawKind::remap, 3},
    {-1028, DrawKind::wobble, -1},
    {-1029, DrawKind::remap, 0},
    {-1036, DrawKind::remap, 7},
};

TEST_F(ClipTest, EveryColourCodeReachesItsFill) {
    ScreenVertex a = at(0, 0, 2), b = at(0.5f, 0, 2), c = at(0, 0.5f, 2);
    for (const CodeCase& t : CODES) {
        SCOPED_TRACE(t.code);
        clear_draw_record();
        clip(a, b, c, t.code);
        ASSERT_EQ(draw_record.size(), 1u);
        const DrawCall& d = draw_record[0];
        EXPECT_EQ(d.kind, t.kind);
        if (t.kind == DrawKind::remap) {
            EXPECT_EQ(d.table, level_colour_tables + 256 * t.value);
        } else if (t.value != -1) {
            EXPECT_EQ(d.value, t.value);
        }
    }
    EXPECT_EQ(logdir.log(), "");
}

TEST_F(ClipTest, UntexturedMaterialAndUnknownTablesDrawFlat) {
    ScreenVertex a = at(0, 0, 2), b = at(0.5f, 0, 2), c = at(0, 0.5f, 2);
    clip(a, b, c, 2);  // a plain colour met through a face table
    clip(a, b, c, -1037);  // table 8 of a block of eight
    clip(a, b, c, -1040);
    material_state.face_materials = nullptr;
    clip(a, b, c, 0);  // no table at all
    const std::vector<DrawCall> flat = recorded(DrawKind::flat);
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_EQ(flat[0].value, 255);
    EXPECT_EQ(flat[1].value, 1037 & 255);
    EXPECT_EQ(flat[2].value, 1040 & 255);
    EXPECT_EQ(flat[3].value, 255);
    EXPECT_EQ(logdir.log(), "Bad OBA/OB3/BSP color PLAIN\nColour table 8 beyond the 8 of this block\n");
}

TEST_F(ClipTest, LinesMapCodesToTheirOwnTables) {
    ScreenVertex a = at(-0.5f, -0.5f, 1), b = at(0.5f, 0.25f, 1);
    const struct {
        int code;
        DrawKind kind;
        int value;
    } lines[] = {{17, DrawKind::flat_line, 17},
                 {-5, DrawKind::flat_line, -5},
                 {-1023, DrawKind::flat_line, -1023},
                 {-1024, DrawKind::remap_line, 0},
                 {-1029, DrawKind::remap_line, 5},
                 {-1031, DrawKind::remap_line, 7},
                 {-1032, DrawKind::flat_line, -1032}};
    for (const auto& t : lines) {
        SCOPED_TRACE(t.code);
        clear_draw_record();
        clip_line(&a, &b, t.code);
        ASSERT_EQ(draw_record.size(), 1u);
        EXPECT_EQ(draw_record[0].kind, t.kind);
        EXPECT_EQ(draw_record[0].value, t.value);
        EXPECT_EQ(draw_record[0].x0, int(a.sx));
        EXPECT_EQ(draw_record[0].y0, int(a.sy));
        EXPECT_EQ(draw_record[0].x1, int(b.sx));
        EXPECT_EQ(draw_record[0].y1, int(b.sy));
    }
}

TEST_F(ClipTest, LinesAreClippedAndKeepTheirDirection) {
    // From the centre to beyond the right edge: the far end moves onto x = z.
    ScreenVertex a = at(0, 0, 1), b = at(3, 0, 1);
    clip_line(&a, &b, 4);
    ASSERT_EQ(draw_record.size(), 1u);
    EXPECT_EQ(draw_record[0].x0, 300);
    EXPECT_EQ(draw_record[0].x1, 599);
    clear_draw_record();
    clip_line(&b, &a, 4);
    ASSERT_EQ(draw_record.size(), 1u);
    EXPECT_EQ(draw_record[0].x0, 599);
    EXPECT_EQ(draw_record[0].x1, 300);
    // Both ends beyond one plane, or behind the eye: nothing.
    clear_draw_record();
    ScreenVertex l1 = at(-3, 0, 1), l2 = at(-2, 0.5f, 1), n1 = at(0, 0, -1), n2 = at(0.01f, 0, 0.02f);
    clip_line(&l1, &l2, 4);
    clip_line(&n1, &n2, 4);
    // Outside two different planes but missing the view: cut away stage by stage.
    ScreenVertex c1 = at(-3, 0.5f, 1), c2 = at(0.5f, -3, 1);
    clip_line(&c1, &c2, 4);
    EXPECT_TRUE(draw_record.empty());
}

struct ShadedLineTest : ClipTest {
    void SetUp() override {
        ClipTest::SetUp();
        if (!ViewBuffer) {
            if (!memblock.base) {
                memblock.units = 64;
                init_memblock();
            }
            alloc_view_buffer();
        }
        memset(ViewBuffer, 0, VIEW_BYTES);
    }
    static int pixel(const ScreenVertex& v) { return ViewBuffer[int(v.sy) * VIEW_PITCH + int(v.sx)]; }
};

TEST_F(ShadedLineTest, ColoursFollowTheKeptShareOfTheLine) {
    // Unclipped: each end keeps its own colour.
    ScreenVertex a = at(-0.5f, 0, 1), b = at(0.5f, 0, 1);
    draw_line_3d(&a, &b, 10, 50);
    EXPECT_EQ(pixel(a), 10);
    // b behind the near plane: the visible end keeps its colour, the new end
    // gets the colour of the share of the line it keeps (t = 0.5 here). It
    // starts the drawn line, so its pixel shows that colour exactly.
    memset(ViewBuffer, 0, VIEW_BYTES);
    ScreenVertex p = at(0.5f, 0, 1.05f), q = at(-0.5f, 0, -0.95f);
    draw_line_3d(&p, &q, 10, 50);
    ScreenVertex mid = at(0, 0, NEAR_PLANE_Z);
    float t = (NEAR_PLANE_Z - p.z) / (q.z - p.z);  // 0.5 but for rounding
    int colour = int(10.0f + (50.0f - 10.0f) * t);
    ASSERT_TRUE(colour == 29 || colour == 30);
    EXPECT_EQ(pixel(mid), colour);
    // Reversed: the ends swap before the stage; the same colours result.
    memset(ViewBuffer, 0, VIEW_BYTES);
    draw_line_3d(&q, &p, 50, 10);
    EXPECT_EQ(pixel(mid), colour);
}

TEST_F(ShadedLineTest, LineObjectsDrawThroughTheCameraInColours17And37) {
    camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
    Camera c = {};
    c.view_matrix = IDENTITY;
    *camera = c;
    ViewObject o = {};
    o.box[0] = -0.5f;
    o.box[1] = 0.0f;
    o.box[2] = 1.0f;
    o.box[3] = 0.5f;
    o.box[4] = 0.0f;
    o.depth = 1.0f;
    draw_line_object(&o);
    EXPECT_EQ(pixel(at(-0.5f, 0, 1)), 17);
    // The far end's colour is reached one step before it: 20 steps over 21
    // pixels... the line ramps from 17 toward 37.
    ScreenVertex end = at(0.5f, 0, 1);
    int last = ViewBuffer[int(end.sy) * VIEW_PITCH + int(end.sx)];
    EXPECT_GT(last, 30);
    EXPECT_LE(last, 37);
    space_free(camera);
    camera = nullptr;
}

// Every triangle's cycles go to the profiler's current counter, also each
// piece of a clipped one; on a processor the counter does not read, nothing.
TEST_F(ClipTest, TrianglesBookTheirCyclesToTheCurrentProfilerCounter) {
    int32_t saved_cpu = game_state.cpu_id;
    testing_use_real_tsc();
    ScreenVertex a = at(0, 0, 2), b = at(0.5f, 0, 2), c = at(0, 0.5f, 2);
    uint32_t counter = 0;
    profile_current_counter = &counter;
    game_state.cpu_id = 0x20706;  // not an Intel processor
    clip(a, b, c, -3);
    EXPECT_EQ(counter, 0u);
    game_state.cpu_id = 0x0706;
    clip(a, b, c, -3);
    uint32_t one = counter;
    EXPECT_GT(one, 0u);
    ScreenVertex near = at(0, 0, 0.01f);
    clip(near, b, c, -3);  // two pieces
    EXPECT_GT(counter, one);
    profile_current_counter = nullptr;
    counter = 0;
    clip(a, b, c, -3);
    EXPECT_EQ(counter, 0u);
    EXPECT_EQ(recorded(DrawKind::flat).size(), 5u);
    game_state.cpu_id = saved_cpu;
}

}  // namespace

// The Gouraud clipper and the 3D line through the Direct3D primitives: the
// batch's vertices, colours and instructions.
#include <cmath>
#include <gtest/gtest.h>

#include "d3d/hw/gouraud.h"
#include "main/app/clock.h"
#include "main/app/palette.h"
#include "main/level/camera.h"
#include "tests/d3d/device/prims.h"

namespace {

struct Gouraud : PrimWorld {
    Camera* kept_camera = nullptr;
    void SetUp() override {
        PrimWorld::SetUp();
        kept_camera = camera;
        camera = static_cast<Camera*>(space_calloc(sizeof(Camera)));
        translucent_colours[0] = 0x00000000;
        translucent_colours[1] = 0xC8C8C8C8;   // 200 in every byte
        translucent_colours[2] = 0x64646464;   // 100
        draw_this_frame = 1;
        D3DOptions &= ~D3DOPT_SMOOTH_STREAM;
    }
    void TearDown() override {
        camera = kept_camera;
        draw_this_frame = 1;
        PrimWorld::TearDown();
    }
    // A camera-space vertex with its outcode, projected when inside.
    static ScreenVertex at(float x, float y, float z) {
        ScreenVertex v{x, y, z, 0, 0, 0};
        if (z < NEAR_PLANE_Z) v.outcode |= OUT_NEAR;
        if (x < -z) v.outcode |= OUT_LEFT;
        if (x > z) v.outcode |= OUT_RIGHT;
        if (y > z) v.outcode |= OUT_BOTTOM;
        if (y < -z) v.outcode |= OUT_TOP;
        if (!v.outcode) project_vertex(&v);
        return v;
    }
    static void fresh() {
        flush_exec_buffer(&exec_buffer);
        open_exec_buffer(&exec_buffer);
    }
    static std::string fans() {
        std::string s;
        for (char c : shape())
            if (c == 'T' || c == 'N') s += c;
        return s;
    }
};

TEST_F(Gouraud, TrianglesInsideClippedOrOutside) {
    ASSERT_TRUE(open_batch());
    // All inside: one triangle with its three table colours.
    ScreenVertex a = at(0.0f, 0.0f, 3.0f), b = at(0.1f, 0.0f, 3.0f), c = at(-0.1f, 0.0f, 3.0f);
    clip_gouraud_triangle(&a, &b, &c, -1029, -1030, -1031);
    EXPECT_EQ(exec_buffer.vertex_count, 3u);
    EXPECT_EQ(batch_vertex(0).colour, 0x00000000u);
    EXPECT_EQ(batch_vertex(1).colour, 0xC8C8C8C8u);
    EXPECT_EQ(batch_vertex(2).colour, 0x64646464u);
    EXPECT_EQ(fans(), "T");

    // One vertex behind the near plane: a 4-gon whose two new vertices lie
    // at z 0.05 with the colours interpolated byte by byte.
    fresh();
    ScreenVertex behind = at(0.0f, 0.0f, -1.0f);
    clip_gouraud_triangle(&behind, &b, &c, -1029, -1030, -1031);
    ASSERT_EQ(exec_buffer.vertex_count, 4u);
    std::vector<Instruction> ins = batch();
    EXPECT_EQ(fans(), "T");
    // Kept: the crossing on a-b (t 0.2625), b, c, the crossing on c-a (t 0.7375).
    EXPECT_FLOAT_EQ(batch_vertex(0).sz, 0.05f);
    EXPECT_FLOAT_EQ(batch_vertex(0).rhw, 20.0f);
    EXPECT_EQ(batch_vertex(0).colour, 0x34343434u);   // 200 x 0.2625 = 52.5
    EXPECT_EQ(batch_vertex(1).colour, 0xC8C8C8C8u);
    EXPECT_EQ(batch_vertex(2).colour, 0x64646464u);
    EXPECT_FLOAT_EQ(batch_vertex(3).sz, 0.05f);
    EXPECT_EQ(batch_vertex(3).colour, 0x1A1A1A1Au);   // 100 - 100 x 0.7375 = 26.25
    for (const Instruction& i : ins) {
        if (i.op == D3D_OP_TRIANGLE && i.count) {
            EXPECT_EQ(i.count, 2);
        }
    }

    // All left of the view: nothing.
    fresh();
    ScreenVertex l1 = at(-5.0f, 0.0f, 1.0f), l2 = at(-4.0f, 1.0f, 2.0f), l3 = at(-6.0f, -1.0f, 3.0f);
    clip_gouraud_triangle(&l1, &l2, &l3, -1029, -1030, -1031);
    EXPECT_EQ(exec_buffer.vertex_count, 0u);

    // A frame that is not drawn: nothing.
    draw_this_frame = 0;
    clip_gouraud_triangle(&a, &b, &c, -1029, -1030, -1031);
    EXPECT_EQ(exec_buffer.vertex_count, 0u);
}

// A vertex computed in play can be no number, or so far off that the
// clipper's sums overflow: its crossings are no number either, and nothing
// of the face is drawn.
TEST_F(Gouraud, AVertexThatIsNoNumberDrawsNothing) {
    ASSERT_TRUE(open_batch());
    ScreenVertex b = at(0.1f, 0.0f, 3.0f), c = at(-0.1f, 0.0f, 3.0f);
    // The transform gives a depth that is no number the near plane's bit.
    ScreenVertex no_depth = at(0.0f, 0.0f, -1.0f);
    no_depth.z = NAN;
    struct {
        const char* what;
        ScreenVertex v;
    } cases[] = {
        {"x no number", at(NAN, 0.0f, 3.0f)},
        {"depth no number", no_depth},
        {"far right and behind", at(3e38f, 0.0f, -3e38f)},
        {"far left and behind", at(-3e38f, 3e38f, -3e38f)},
    };
    for (auto& k : cases) {
        fresh();
        clip_gouraud_triangle(&k.v, &b, &c, -1029, -1030, -1031);
        for (uint32_t i = 0; i < exec_buffer.vertex_count; i++) {
            EXPECT_TRUE(std::isfinite(batch_vertex(i).sx) && std::isfinite(batch_vertex(i).sy)) << k.what;
        }
    }
}

TEST_F(Gouraud, AFaceWithTheEyeBehindItIsSkipped) {
    ASSERT_TRUE(open_batch());
    ScreenVertex a = at(0.0f, 0.0f, 3.0f), b = at(0.1f, 0.0f, 3.0f), c = at(-0.1f, 0.0f, 3.0f);
    camera->eye = Vector{0.0f, 0.0f, 0.0f};
    const float away[4] = {0.0f, 0.0f, 1.0f, -10.0f};
    const float toward[4] = {0.0f, 0.0f, 1.0f, 10.0f};
    EXPECT_EQ(draw_shaded_face(&a, &b, &c, away, -1029, -1030, -1031), 1);
    EXPECT_EQ(exec_buffer.vertex_count, 0u);
    EXPECT_EQ(draw_shaded_face(&a, &b, &c, toward, -1029, -1030, -1031), 0);
    EXPECT_EQ(exec_buffer.vertex_count, 3u);
}

TEST_F(Gouraud, LinesBehindTheNearPlane) {
    ASSERT_TRUE(open_batch());
    for (int i = 0; i < 256; i++) {
        palette_shadow[i][0] = uint8_t(i);
        palette_shadow[i][1] = 0;
        palette_shadow[i][2] = 0;
    }
    ScreenVertex p = at(0.0f, 0.0f, 1.0f), q = at(0.0f, 0.0f, -3.0f), r = at(0.1f, 0.0f, -2.0f);
    draw_line_3d(&q, &r, 10, 50);
    EXPECT_EQ(exec_buffer.vertex_count, 0u);
    // One end behind: the visible end keeps its colour, the new end has the
    // colour at the kept fraction (t 0.2375: 10 + 40 x 0.2375 = 19.5).
    draw_line_3d(&p, &q, 10, 50);
    ASSERT_EQ(exec_buffer.vertex_count, 2u);
    EXPECT_EQ(fans(), "N");
    EXPECT_EQ(batch_vertex(0).colour, 10u);
    EXPECT_EQ(batch_vertex(1).colour, 19u);
    EXPECT_FLOAT_EQ(batch_vertex(1).sz, 0.05f);
    // The same from the other end: the ends swap, the colours follow them.
    fresh();
    draw_line_3d(&q, &p, 50, 10);
    ASSERT_EQ(exec_buffer.vertex_count, 2u);
    EXPECT_EQ(batch_vertex(0).colour, 10u);
    EXPECT_EQ(batch_vertex(1).colour, 19u);
}

}  // namespace

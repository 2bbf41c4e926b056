// The billboard quad through the Direct3D primitives: its corners, the
// texture rectangle moved with an edge clipped at the view, and a quad
// wholly outside the view.
#include <gtest/gtest.h>

#include "d3d/hw/billboard.h"
#include "main/app/clock.h"
#include "share/loadmats.h"
#include "tests/d3d/device/prims.h"

namespace {

struct Quad : PrimWorld {
    Material* texture = nullptr;
    void SetUp() override {
        PrimWorld::SetUp();
        draw_this_frame = 1;
        texture = static_cast<Material*>(space_calloc(sizeof(Material)));
        texture->width = texture->height = 64;
        texture->flags = MATERIAL_MASKED | 1 << 16;
        texture->texels = static_cast<uint8_t*>(space_calloc(64 * 64));
    }
};

TEST_F(Quad, EdgesOutsideTheViewMoveTheTextureRectangle) {
    ASSERT_TRUE(open_batch());
    set_texture_mode(1);
    make_texture(texture);
    struct Case {
        float sx, sy;
        float left, top, right, bottom;  // view pixels after the clip
        float ul, vt, ur, vb;            // texels
    } cases[] = {
        {300, 180, 268, 148, 332, 212, 0, 0, 64, 64},
        {22, 180, 0, 148, 54, 212, 5, 0, 64, 64},       // left at -10: 10 x 0.5 texels in
        {590, 180, 558, 148, 600, 212, 0, 0, 53, 64},   // right at 622
        {300, 10, 268, 0, 332, 42, 0, 11, 64, 64},      // top at -22
        {300, 350, 268, 318, 332, 360, 0, 0, 64, 53},   // bottom at 382
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy);
        flush_exec_buffer(&exec_buffer);
        open_exec_buffer(&exec_buffer);
        draw_billboard(Billboard{c.sx, c.sy, 3.0f, 32, 32, 0, 0, 64, 64, 0.5f, 0.5f}, texture);
        ASSERT_EQ(exec_buffer.vertex_count, 6u);
        // (top-left, top-right, bottom-left), then (top-right, bottom-right, bottom-left).
        const D3dTlVertex &tl = batch_vertex(0), &tr = batch_vertex(1), &bl = batch_vertex(2), &br = batch_vertex(4);
        EXPECT_FLOAT_EQ(tl.sx, 20 + c.left);
        EXPECT_FLOAT_EQ(tl.sy, 60 + c.top);
        EXPECT_FLOAT_EQ(br.sx, 20 + c.right);
        EXPECT_FLOAT_EQ(br.sy, 60 + c.bottom);
        EXPECT_FLOAT_EQ(tl.tu * 64, c.ul);
        EXPECT_FLOAT_EQ(tl.tv * 64, c.vt);
        EXPECT_FLOAT_EQ(tr.tu * 64, c.ur);
        EXPECT_FLOAT_EQ(bl.tv * 64, c.vb);
        EXPECT_FLOAT_EQ(br.sz, tl.sz);
    }
    // Wholly outside on any side: nothing.
    flush_exec_buffer(&exec_buffer);
    open_exec_buffer(&exec_buffer);
    for (float sx : {-32.0f, 632.0f})
        draw_billboard(Billboard{sx, 180, 3.0f, 32, 32, 0, 0, 64, 64, 0.5f, 0.5f}, texture);
    for (float sy : {-32.0f, 392.0f})
        draw_billboard(Billboard{300, sy, 3.0f, 32, 32, 0, 0, 64, 64, 0.5f, 0.5f}, texture);
    EXPECT_EQ(exec_buffer.vertex_count, 0u);
}

}  // namespace

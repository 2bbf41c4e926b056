// The execute buffer's batches on the stand-in device: the frame's render
// states, the vertex and instruction limits that flush a batch, the
// alignment filler, lines that split triangle lists, the wobble code, a
// failed lock, suspended scenes and tint_rect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/app/palette.h"
#include "tests/d3d/device/prims.h"

namespace {

// These tests put geometry through the drawing calls and look at it from two sides: the open
// batch, decoded by batch(), shape() and batch_vertex(), and the device's log of executed batches,
// counted by logged() and triangles(). A draw shows up in the open batch at once but reaches the
// log only when a flush executes the batch, so the order of draw, flush and check matters. The
// tests share the global exec_buffer, apart from one that builds a small buffer of its own to run
// out of instruction space. Calling testing_d3d_log_batches(true) again starts an empty log.
struct Batches : PrimWorld {};

TEST_F(Batches, FrameStatesAreNineteenThenTheBlendPairThenTheLight) {
    // Logging has to be on before open(), because the states compared below are already executed
    // when open() returns.
    testing_d3d_log_batches(true);
    ASSERT_TRUE(open());
    // The whole log is compared, so an extra state, a missing one or a changed order fails. The
    // material handle is known only at run time and is therefore spliced in.
    std::string want =
        "STATERENDER 10 1114111\nSTATERENDER 1 0\nSTATERENDER 21 2\nSTATERENDER 27 0\nSTATERENDER 33 0\n"
        "STATERENDER 39 0\nSTATERENDER 29 0\nSTATERENDER 8 3\nSTATERENDER 9 1\nSTATERENDER 7 0\n"
        "STATERENDER 14 0\nSTATERENDER 22 1\nSTATERENDER 4 1\nSTATERENDER 26 0\nSTATERENDER 2 0\n"
        "STATERENDER 17 2\nSTATERENDER 18 2\nSTATERENDER 31 1\nSTATERENDER 32 1\n"
        "STATERENDER 20 6\nSTATERENDER 19 5\nSTATELIGHT 1 " +
        std::to_string(d3d_back_end.material_handle) + "\nEXIT\n";
    EXPECT_NE(d3d_back_end.material_handle, 0u);
    EXPECT_EQ(testing_d3d_batch_log(), want);
    EXPECT_EQ(poly_state_cache.state, 0u);
    // Without bilinear filtering asked for, nearest; without the device's
    // sub-pixel accuracy, 0.
    D3DOptions &= ~D3DOPT_BILINEAR;
    d3d_caps &= ~D3DCAP_SUBPIXEL;
    testing_d3d_log_batches(true);
    begin_scene();
    begin_frame_states(&exec_buffer);
    end_scene();
    const std::string& s = testing_d3d_batch_log();
    EXPECT_NE(s.find("STATERENDER 17 1\nSTATERENDER 18 1\nSTATERENDER 31 0\nSTATERENDER 32 0\n"), std::string::npos) << s;
}

// The vertex limit is 1023, which 341 triangles of three vertices reach exactly. The next one
// would make 1026, so the full batch is executed first and the triangle opens a new one.
TEST_F(Batches, TheTriangleThatReaches1023VerticesFitsTheNextFlushesFirst) {
    ASSERT_TRUE(open_batch());
    ScreenVertex a = vertex(10, 10), b = vertex(30, 10), c = vertex(10, 30);
    TexCoord t{0, 0};
    for (int i = 0; i < 341; i++) draw_triangle(&a, &b, &c, &t, &t, &t, -5);
    EXPECT_EQ(exec_buffer.vertex_count, 1023u);
    // Reaching the limit does not flush by itself; the full batch stays open until something more
    // has to go in.
    EXPECT_EQ(logged("EXIT"), 0);
    EXPECT_EQ(shape(), "PT");   // one list of them all
    EXPECT_EQ(batch()[1].count, 341);
    draw_triangle(&a, &b, &c, &t, &t, &t, -5);
    EXPECT_EQ(logged("EXIT"), 1);
    EXPECT_EQ(triangles(), 341);
    EXPECT_EQ(logged("FAILED"), 0);
    // Only the triangle that did not fit is in the new batch.
    EXPECT_EQ(exec_buffer.vertex_count, 3u);
    Instruction p = batch()[0];
    ASSERT_EQ(p.op, D3D_OP_PROCESS_VERTICES);
    EXPECT_EQ(p.words[2], 3u);   // the new batch's vertex count
}

TEST_F(Batches, APolygonFlushesWhenItsVerticesWouldReach1024) {
    struct Case {
        int before, count;
        // The sums are 1025, 1023, 1023 and 1024: a total of 1023 still fits and 1024 flushes,
        // whichever of the two polygons is the large one.
        int flushes;
    } cases[] = {{1015, 10, 1}, {1013, 10, 0}, {3, 1020, 0}, {3, 1021, 1}};
    std::vector<ScreenVertex> v(1023, vertex(50, 50));
    std::vector<TexCoord> t(1023, TexCoord{0, 0});
    for (size_t i = 0; i < v.size(); i++) v[i].sx = float(i % 100);
    ASSERT_TRUE(open_batch());
    for (const Case& c : cases) {
        testing_d3d_log_batches(true);
        flush_exec_buffer(&exec_buffer);
        open_exec_buffer(&exec_buffer);
        // The log is started again after the flush, so that the EXIT of the previous case's batch
        // is not counted in this one.
        testing_d3d_log_batches(true);
        draw_polygon(v.data(), t.data(), -5, c.before);
        draw_polygon(v.data(), t.data(), -5, c.count);
        EXPECT_EQ(logged("EXIT"), c.flushes) << c.before << " + " << c.count;
        // After a flush the buffer holds the second polygon alone, otherwise both.
        EXPECT_EQ(exec_buffer.vertex_count, uint32_t(c.flushes ? c.count : c.before + c.count));
    }
}

TEST_F(Batches, FansStartWithFlagsZeroThenCarryTheFanFlag) {
    ASSERT_TRUE(open_batch());
    ScreenVertex v[5] = {vertex(10, 10), vertex(40, 10), vertex(50, 30), vertex(30, 50), vertex(10, 40)};
    TexCoord t[5] = {};
    ScreenVertex a = vertex(1, 1), b = vertex(9, 1), c = vertex(1, 9);
    draw_triangle(&a, &b, &c, t, t, t, -5);
    draw_polygon(v, t, -5, 5);
    std::vector<Instruction> ins = batch();
    ASSERT_EQ(shape(), "PT");
    // (b, b + 1, b + 2) then (b, b + i - 2, b + i - 1) from b = 3.
    std::vector<uint32_t> want = {0u | 1u << 16, 2u, 3u | 4u << 16, 5u, 3u | 5u << 16, 6u | 0x1Fu << 16,
                                  3u | 6u << 16, 7u | 0x1Fu << 16};
    // A triangle record is two words: the first two indices share one, and the third index has the
    // flags in its high half. The five-sided polygon adds three triangles to the single one, all
    // in one list, hence the count of 4.
    EXPECT_EQ(ins[1].words, want);
    EXPECT_EQ(ins[1].count, 4);
    // Vertices are stored with the view's origin added, so the expected position is not the bare
    // 10.
    EXPECT_FLOAT_EQ(batch_vertex(3).sx, float(view_origin.x) + 10.0f);
    EXPECT_FLOAT_EQ(batch_vertex(3).sy, float(view_origin.y) + 10.0f);
    EXPECT_FLOAT_EQ(batch_vertex(3).rhw, 1.0f);
}

TEST_F(Batches, ALineSplitsTheTriangleListAndDataStartsOnEightBytes) {
    // With smooth shading on, an untextured request selects Gouraud shading, and its state change
    // would stand between the lists and spoil the expected shape.
    D3DOptions &= ~D3DOPT_SMOOTH_STREAM;
    ASSERT_TRUE(open_batch());
    ScreenVertex a = vertex(10, 10), b = vertex(30, 10), c = vertex(10, 30);
    TexCoord t{0, 0};
    draw_triangle(&a, &b, &c, &t, &t, &t, -5);
    draw_triangle(&a, &b, &c, &t, &t, &t, -5);
    EXPECT_EQ(shape(), "PT");
    draw_line(&a, &b, -5, -5);
    draw_triangle(&a, &b, &c, &t, &t, &t, -5);
    std::string s;
    // Whether a filler is needed depends on where a header happens to fall, so the fillers are
    // dropped before the order of the real lists is compared.
    for (char ch : shape())
        if (ch != 't') s += ch;
    EXPECT_EQ(s, "PTNT");
    // Mixed states, lines and fans: every list's records start on 8 bytes,
    // and an empty list stands before one exactly when the header would.
    draw_line(&a, &b, -1, -2);
    draw_triangle(&a, &b, &c, &t, &t, &t, -1025);
    draw_line(&a, &c, -3, -3);
    draw_triangle(&a, &b, &c, &t, &t, &t, -7);
    std::vector<Instruction> ins = batch();
    int fillers = 0;
    for (size_t i = 0; i < ins.size(); i++) {
        // A triangle list with a count of 0 is the filler and carries no records, so only lists
        // with a count are held to the alignment rule.
        bool data = (ins[i].op == D3D_OP_TRIANGLE || ins[i].op == D3D_OP_LINE) && ins[i].count;
        if (data) {
            // A header takes 4 bytes and its records follow at once. A header at 12 puts them at
            // 16, which is right; one at 16 would put them at 20, so a 4-byte filler goes there
            // and the header moves to 20, its records to 24.
            EXPECT_EQ((ins[i].at + 4) % 8, 0u) << i;
        }
        if (ins[i].op == D3D_OP_TRIANGLE && !ins[i].count) {
            fillers++;
            EXPECT_EQ(ins[i].at % 8, 0u) << i;
            // A filler serves the list right behind it, so it can't be the batch's last
            // instruction.
            ASSERT_LT(i + 1, ins.size());
            EXPECT_TRUE(ins[i + 1].op == D3D_OP_TRIANGLE || ins[i + 1].op == D3D_OP_LINE);
        }
        // This picks the lists with no filler in front; their headers must already lie 4 bytes
        // past a multiple of 8.
        if (data && (i == 0 || ins[i - 1].op != D3D_OP_TRIANGLE || ins[i - 1].count)) {
            EXPECT_NE(ins[i].at % 8, 0u) << i;
        }
    }
    // Without at least one filler in the batch the checks in the loop would have passed without
    // testing anything.
    EXPECT_GT(fillers, 0);
    flush_exec_buffer(&exec_buffer);
    EXPECT_EQ(logged("FAILED"), 0);
    EXPECT_EQ(logged("LINE"), 3);
    EXPECT_EQ(triangles(), 5);
}

// All four filled primitives must drop the wobble code before they store a vertex or write an
// instruction. A line takes it as a plain colour, palette entry 4.
TEST_F(Batches, TheWobbleCodeDrawsNothingButALine) {
    ASSERT_TRUE(open_batch());
    ScreenVertex v[4] = {vertex(10, 10), vertex(40, 10), vertex(40, 40), vertex(10, 40)};
    TexCoord t[4] = {};
    uint32_t colours[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    draw_triangle(&v[0], &v[1], &v[2], t, t, t, CODE_WOBBLE);
    draw_polygon(v, t, CODE_WOBBLE, 4);
    draw_gouraud_triangle(&v[0], &v[1], &v[2], CODE_WOBBLE, &colours[0], &colours[1], &colours[2]);
    draw_gouraud_polygon(v, colours, CODE_WOBBLE, 4);
    EXPECT_EQ(exec_buffer.vertex_count, 0u);
    EXPECT_EQ(shape(), "");
    palette_shadow[4][0] = 30;   // blue, green, red of palette entry 1028 & 0xFF
    palette_shadow[4][1] = 20;
    palette_shadow[4][2] = 10;
    draw_line(&v[0], &v[2], CODE_WOBBLE, CODE_WOBBLE);
    EXPECT_EQ(exec_buffer.vertex_count, 2u);
    // Red 10, green 20 and blue 30 give 0x0A, 0x14 and 0x1E, with the top byte left at 0.
    EXPECT_EQ(batch_vertex(0).colour, 0x000A141Eu);
    EXPECT_EQ(batch_vertex(1).colour, 0x000A141Eu);
    // A line's vertex gets rhw 0.5, where the fan test reads 1.0 for a polygon's vertex made by
    // the same helper.
    EXPECT_FLOAT_EQ(batch_vertex(1).rhw, 0.5f);
}

TEST_F(Batches, ASmallBufferFlushesBeforeItsInstructionsRunOut) {
    ASSERT_TRUE(open());
    begin_scene();
    D3dExecuteBufferDesc d{};
    d.size = sizeof d;
    d.flags = D3D_BUFFER_SIZE;
    // The vertex area keeps its full size and only 700 bytes are left for instructions, so here
    // the instruction space runs out long before the vertex limit.
    d.buffer_size = EXEC_VERTEX_BYTES + 700;
    D3dExecuteBuffer* small = nullptr;
    ASSERT_EQ(d3d_device_create_execute_buffer(d3d_back_end.device, &d, &small), DD_OK);
    ExecBuffer eb;
    init_exec_buffer(&eb, small, d.buffer_size);
    testing_d3d_log_batches(true);
    open_exec_buffer(&eb);
    ScreenVertex a = vertex(10, 10), b = vertex(200, 100), c = vertex(10, 200);
    TexCoord t{0, 0};
    // Code -1025 reads translucent entry 1.
    translucent_colours[1] = 0x80C86432;
    for (int i = 0; i < 100; i++) {
        draw_line(&a, &b, -1, -2);   // two state runs each
        // The code alternates between translucent and flat, so state changes keep using up
        // instruction space along with the lists.
        draw_triangle(&a, &b, &c, &t, &t, &t, i & 1 ? -1025 : -6);
        // After every pair of draws there must still be 4 bytes left for the EXIT instruction that
        // ends the batch.
        ASSERT_LE(eb.instruction_at + 4, eb.vertex_base + eb.size) << i;
    }
    flush_exec_buffer(&eb);
    EXPECT_GT(logged("EXIT"), 5);
    EXPECT_EQ(logged("FAILED"), 0);
    // Each draw is executed exactly once: none is lost or repeated at the flushes between batches.
    EXPECT_EQ(logged("LINE"), 100);
    EXPECT_EQ(triangles(), 100);
    // The local ExecBuffer is detached first, so it no longer refers to the device buffer when
    // that is released.
    init_exec_buffer(&eb, nullptr, 0);
    d3d_execute_buffer_release(small);
    end_scene();
}

TEST_F(Batches, AfterAFailedLockNothingIsWrittenUntilAnOpenSucceeds) {
    ASSERT_TRUE(open());
    begin_scene();
    testing_d3d_log_batches(true);
    // The last argument makes a single lock fail, so the next attempt can succeed.
    testing_d3d_fail(TESTING_D3D_LOCK_EXECUTE_BUFFER, DDERR_SURFACEBUSY, 1);
    open_exec_buffer(&exec_buffer);
    EXPECT_FALSE(exec_buffer.locked);
    ScreenVertex a = vertex(10, 10), b = vertex(30, 10), c = vertex(10, 30);
    TexCoord t{0, 0};
    // These draws come while the buffer is not locked and must be dropped, not kept for later; the
    // log below shows no trace of them.
    draw_triangle(&a, &b, &c, &t, &t, &t, -5);
    draw_line(&a, &b, -5, -6);
    suspend_scene();
    resume_scene();   // tries the lock again
    EXPECT_TRUE(exec_buffer.locked);
    flush_exec_buffer(&exec_buffer);
    EXPECT_EQ(testing_d3d_batch_log(), "EXIT\n");   // the empty batch that reopened
    EXPECT_NE(log_text().find("Cannot lock execute buffer\nDDERR_SURFACEBUSY\n"), std::string::npos);
    // A flush with nothing written since the last execute executes nothing.
    flush_exec_buffer(&exec_buffer);
    // The log has not been restarted, so the count still includes the EXIT of the empty batch, and
    // a second one would show that the idle flush had executed something.
    EXPECT_EQ(logged("EXIT"), 1);
    open_exec_buffer(&exec_buffer);
    draw_triangle(&a, &b, &c, &t, &t, &t, -5);
    flush_exec_buffer(&exec_buffer);
    EXPECT_EQ(triangles(), 1);
    EXPECT_EQ(logged("EXIT"), 2);
    end_scene();
}

TEST_F(Batches, SuspendFlushesTheOpenBatchAndResumeReopensIt) {
    ASSERT_TRUE(open_batch());
    ScreenVertex a = vertex(10, 10), b = vertex(30, 10), c = vertex(10, 30);
    TexCoord t{0, 0};
    draw_triangle(&a, &b, &c, &t, &t, &t, -5);
    // The stamp is kept to show that a suspend and resume advance it by exactly one.
    uint32_t stamp = frame_stamp;
    suspend_scene();
    EXPECT_EQ(triangles(), 1);
    // The triangle has been executed and no buffer is current, so nothing can be written into the
    // batch between suspend and resume.
    EXPECT_EQ(current_exec_buffer, nullptr);
    EXPECT_FALSE(d3d_back_end.in_scene);
    resume_scene();
    EXPECT_EQ(frame_stamp, stamp + 1);
    EXPECT_EQ(current_exec_buffer, &exec_buffer);
    EXPECT_EQ(exec_buffer.vertex_count, 0u);
    flush_exec_buffer(&exec_buffer);
    end_scene();
    // With no batch open, neither opens one.
    suspend_scene();
    resume_scene();
    EXPECT_EQ(current_exec_buffer, nullptr);
    end_scene();
}

TEST_F(Batches, TintRectAddsClampedBytesInTheSurfacesFormat) {
    struct Case {
        uint32_t green_mask;
        uint32_t tint;          // bytes 0, 1, 2 go to red, green, blue
        // In the second row pixel 0x4208 has red 8, green 16 and blue 8, which are 64 each as
        // bytes. Adding 48, 32 and 16 gives 112, 96 and 80, or 14, 24 and 10 when packed again:
        // 0x730A. With five green bits the same sums give 14, 12 and 10, or 0x398A.
        uint16_t pixel, want;
    } cases[] = {
        {0x07E0, 0x000000FF, 0x4208, 0xFA08},   // red saturates, green and blue stay
        {0x07E0, 0x00102030, 0x4208, 0x730A},
        {0x03E0, 0x000000FF, 0x2108, 0x7D08},
        {0x03E0, 0x00102030, 0x2108, 0x398A},
    };
    ASSERT_TRUE(open());
    for (const Case& c : cases) {
        choose_pixel_packer(c.green_mask);
        translucent_colours[2] = c.tint;
        uint16_t* p;
        int32_t pitch;
        ASSERT_EQ(lock_screen(&p, &pitch), 0);
        // The pitch is in bytes and a pixel takes two, hence pitch / 2.
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 6; x++) p[y * pitch / 2 + x] = c.pixel;
        unlock_screen();
        // The first argument is the translucent entry, the others are the corners, both included:
        // x 1 to 3 and y 2 to 4. The 6 by 6 block leaves a border that must stay unchanged.
        tint_rect(2, 1, 2, 3, 4);
        ASSERT_EQ(lock_screen(&p, &pitch), 0);
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 6; x++) {
                bool in = x >= 1 && x <= 3 && y >= 2 && y <= 4;
                EXPECT_EQ(p[y * pitch / 2 + x], in ? c.want : c.pixel) << std::hex << c.green_mask << " " << x << "," << y;
            }
        unlock_screen();
    }
    // The packer is global, and the last case left it on five green bits.
    choose_pixel_packer(0x07E0);
}

}  // namespace

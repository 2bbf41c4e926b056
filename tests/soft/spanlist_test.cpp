/*
 * Runs draw_span_list over a generated source picture and checks the view pixel by pixel against a
 * result worked out independently from the same inputs. A span list record serves two view rows
 * and gives weights for the left and right edges; an edge pixel becomes table[weight * 256 +
 * colour], while the middle is copied. One test isolates the scaling, the other the edge weights.
 */
#include "main/app/spanlist.h"

#include <gtest/gtest.h>

#include <vector>

#include "main/app/viewbuf.h"
#include "tools/zefdata/spanlist.h"

namespace {

constexpr int SRC_ROWS = 700;

Bytes backdrop() {
    Bytes b(size_t(SPAN_SOURCE_PITCH) * SRC_ROWS);
    // Neighbouring bytes differ by 3 and bytes 1024 apart by 5, so a read that is off by one
    // column or row shows up as a wrong value.
    for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t((i % 1024) * 3 + (i / 1024) * 5);
    return b;
}

// Steps of 16.16 fixed point as the fall gives them: the whole part in
// bytes, the fraction in the upper half.
SpanListBlit blit_for(const Bytes& src, Bytes& view, const Bytes& list, const Bytes& table, int x0,
                      int y0, uint32_t step) {
    // The blit holds pointers into the caller's buffers, which must outlive it. A step of 0x18000
    // splits into a whole part of 1 and a fraction of 0x80000000.
    SpanListBlit b{};
    b.x_start_fraction = 0;
    b.y_fraction = 0;
    b.x_fraction_step = (step & 0xFFFF) << 16;
    b.y_fraction_step = (step & 0xFFFF) << 16;
    b.x_step = int32_t(step >> 16);
    b.row_bytes = int32_t(step >> 16) * SPAN_SOURCE_PITCH;
    b.source_row = src.data() + size_t(y0) * SPAN_SOURCE_PITCH + x0;
    b.dest = view.data();
    b.span_list = list.data();
    b.table = table.data();
    return b;
}

TEST(DrawSpanList, IdentityTableGivesAScaledCopy) {
    Bytes src = backdrop();
    Bytes identity(65536);
    // The colour is the low byte of the index, so the result is the same whatever weight the edges
    // use.
    for (int i = 0; i < 65536; i++) identity[size_t(i)] = uint8_t(i & 255);
    std::vector<SpanListRow> rows;
    for (int k = 0; k < SPAN_LIST_RECORDS; k++) rows.push_back(vignette_row(k % 30, 200));
    Bytes list = span_list(rows);
    uint32_t step = 0x18000;  // 1.5 source pixels a view pixel
    Bytes view(VIEW_BYTES, 0);
    SpanListBlit b = blit_for(src, view, list, identity, 10, 20, step);
    draw_span_list(&b);
    for (int y = 0; y < VIEW_HEIGHT; y++)
        for (int x = 0; x < VIEW_WIDTH; x++) {
            // For x = 3 the position is 3 * 1.5 = 4.5, cut to 4, so the pixel comes from source
            // column 14.
            size_t sy = 20 + ((uint64_t(y) * step) >> 16), sx = 10 + ((uint64_t(x) * step) >> 16);
            ASSERT_EQ(view[size_t(y * VIEW_PITCH + x)], src[sy * SPAN_SOURCE_PITCH + sx]) << x << "," << y;
        }
}

TEST(DrawSpanList, EdgesThroughTheWeightsMiddleCopied) {
    Bytes src = backdrop();
    Bytes table(65536);
    for (int w = 0; w < 256; w++)
        for (int c = 0; c < 256; c++) table[size_t(w * 256 + c)] = uint8_t(c ^ w);
    std::vector<SpanListRow> rows(SPAN_LIST_RECORDS, vignette_row(12, 77));
    rows[0] = SpanListRow{};  // L = 0, R = 0: the middle alone
    // No left weights and 40 right weights of 3, used for view rows 2 and 3.
    rows[1] = SpanListRow{{}, 140, Bytes(40, 3)};
    Bytes list = span_list(rows);
    Bytes view(VIEW_BYTES, 0);
    SpanListBlit b = blit_for(src, view, list, table, 0, 0, 0x10000);
    draw_span_list(&b);
    for (int y = 0; y < VIEW_HEIGHT; y++) {
        const SpanListRow& r = rows[size_t(y / 2)];
        int right_start = VIEW_WIDTH - int(r.right.size());
        for (int x = 0; x < VIEW_WIDTH; x++) {
            int w = x < int(r.left.size()) ? r.left[size_t(x)] : x >= right_start ? r.right[size_t(x - right_start)] : 0;
            ASSERT_EQ(view[size_t(y * VIEW_PITCH + x)], uint8_t(src[size_t(y) * SPAN_SOURCE_PITCH + x] ^ w))
                << x << "," << y;
        }
    }
}

}  // namespace

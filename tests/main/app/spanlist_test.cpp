/*
 * Tests the span lists that shade the left and right edges of the view, and the check that refuses
 * lists which do not fit it. Lists are built from rows of weights. One test shades a patterned
 * view and works out each pixel again from those weights, while the other hands the check lists
 * that are cut short or too wide.
 */
#include "main/app/spanlist.h"

#include <gtest/gtest.h>

#include <vector>

#include "main/app/viewbuf.h"
#include "tools/zefdata/spanlist.h"

namespace {

// Table entry w x 256 + c = (c + w) & 255: the weight is visible in the pixel.
Bytes adding_table() {
    Bytes t(65536);
    for (int w = 0; w < 256; w++)
        for (int c = 0; c < 256; c++) t[size_t(w * 256 + c)] = uint8_t(c + w);
    return t;
}

Bytes view_pattern() {
    Bytes v(VIEW_BYTES);
    for (int i = 0; i < VIEW_BYTES; i++) v[size_t(i)] = uint8_t(i * 13 / 7);
    return v;
}

TEST(SpanList, ShadesOnlyTheEdges) {
    Bytes table = adding_table();
    std::vector<SpanListRow> rows;
    for (int k = 0; k < SPAN_LIST_RECORDS; k++) rows.push_back(vignette_row(k % 20, 90 + k % 7));
    rows[3] = SpanListRow{};  // no edges: the row pair is left alone
    rows[4] = SpanListRow{Bytes(8, 5), 148, {}};  // a left edge only
    Bytes list = span_list(rows);
    ASSERT_TRUE(check_span_list(list.data(), uint32_t(list.size())));
    Bytes view = view_pattern(), before = view;
    shade_span_list(view.data(), list.data(), table.data());
    for (int y = 0; y < VIEW_HEIGHT; y++) {
        // One record serves two view rows, so rows 0 and 1 use record 0.
        const SpanListRow& r = rows[size_t(y / 2)];
        for (int x = 0; x < VIEW_WIDTH; x++) {
            size_t i = size_t(y * VIEW_PITCH + x);
            // The right edge is placed from the view's right border, while the middle width
            // decides where it begins to count.
            int right_start = VIEW_WIDTH - int(r.right.size());
            int w = x < int(r.left.size()) ? r.left[size_t(x)]
                    : x >= int(r.left.size()) + 4 * int(r.middle) ? r.right[size_t(x - right_start)] : 0;
            ASSERT_EQ(view[i], uint8_t(before[i] + w)) << x << "," << y;
        }
    }
}

TEST(SpanList, CheckRefusesListsThatDoNotFit) {
    std::vector<SpanListRow> rows(SPAN_LIST_RECORDS, vignette_row(10, 50));
    Bytes good = span_list(rows);
    std::vector<SpanListRow> wide = rows;
    // The widths count in groups of four pixels: 151 groups are 604 pixels, one group more than a
    // row of 600 holds.
    wide[100].middle = 131;  // 10 + 131 + 10 groups
    std::vector<SpanListRow> huge_left = rows;
    // Here the left edge alone is 604 pixels wide, with no middle or right edge to add to it.
    huge_left[7].left = Bytes(4 * 151, 1);
    huge_left[7].middle = 0;
    huge_left[7].right.clear();
    struct Case {
        const char* name;
        Bytes list;
        bool ok;
    } cases[] = {
        {"good", good, true},
        {"cut_short", Bytes(good.begin(), good.end() - 1), false},
        {"cut_in_a_count", Bytes(good.begin(), good.begin() + 2), false},
        {"groups_past_a_row", span_list(wide), false},
        {"left_past_a_row", span_list(huge_left), false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_span_list(c.list.data(), uint32_t(c.list.size())), c.ok);
    }
}

}  // namespace

/*
 * Packs rows of edge weights into one byte block, and builds symmetric rows whose weights fall
 * toward the middle.
 */
#include "tools/zefdata/spanlist.h"

Bytes span_list(const std::vector<SpanListRow>& rows) {
    Bytes b;
    for (const SpanListRow& r : rows) {
        put_u32(b, uint32_t(r.left.size() / 4));
        put_bytes(b, r.left);
        put_u32(b, r.middle);
        put_u32(b, uint32_t(r.right.size() / 4));
        put_bytes(b, r.right);
    }
    return b;
}

SpanListRow vignette_row(int edge_groups, int outer) {
    SpanListRow r;
    int n = 4 * edge_groups;
    // With edge_groups 2 and outer 80 the weights run 80, 70, 60 down to 10, and 146 middle groups
    // remain.
    for (int i = 0; i < n; i++) r.left.push_back(uint8_t(outer * (n - i) / n));
    r.right.assign(r.left.rbegin(), r.left.rend());
    r.middle = uint32_t(150 - 2 * edge_groups);
    return r;
}

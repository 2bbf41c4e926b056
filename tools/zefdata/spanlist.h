// Writer of span lists (the free fall's zoom frames): 180 records, one for
// each pair of view rows, each u32 left group count L, L x 4 weight bytes,
// u32 middle group count M, u32 right group count R, R x 4 weight bytes;
// groups are 4 pixels and L + M + R = 150.
#pragma once
#include <vector>
#include "tools/zefdata/bytes.h"

struct SpanListRow {
    Bytes left;            // one weight a pixel, a multiple of 4
    uint32_t middle = 150; // groups
    Bytes right;
};

Bytes span_list(const std::vector<SpanListRow>& rows);

// A darkening toward the sides: edge groups on each side whose weights run
// from outer at the screen edge down to 0 next to the middle.
SpanListRow vignette_row(int edge_groups, int outer);

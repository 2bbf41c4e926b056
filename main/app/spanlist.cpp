// The span-list walk and the in-place shading shared by every program.
#include "main/app/spanlist.h"

#include <cstring>

#include "main/app/viewbuf.h"
#include "share/readbin.h"

// Decodes a list of variable-length records and uses their weights to shade both edges of a
// picture in place. next_span_record returns pointers into the list and advances the cursor, so
// records can be reached only in order. It has no byte limit: check_span_list proves the size
// first, and shade_span_list relies on that.
bool next_span_record(const uint8_t** p, SpanListRecord* r) {
    const uint8_t* s = *p;
    r->left_groups = blob_u32(s);
    if (r->left_groups > SPAN_LIST_GROUPS) return false;
    r->left = s + 4;
    s += 4 + 4 * r->left_groups;
    r->middle_groups = blob_u32(s);
    r->right_groups = blob_u32(s + 4);
    // Comparing each count with what the earlier ones leave of 150 keeps huge counts from wrapping
    // a sum into range.
    if (r->middle_groups > SPAN_LIST_GROUPS - r->left_groups ||
        r->right_groups > SPAN_LIST_GROUPS - r->left_groups - r->middle_groups)
        return false;
    r->right = s + 8;
    *p = s + 8 + 4 * r->right_groups;
    return true;
}

bool check_span_list(const uint8_t* list, uint32_t size) {
    const uint8_t* p = list;
    const uint8_t* end = list + size;
    for (int k = 0; k < SPAN_LIST_RECORDS; k++) {
        if (end - p < 4) return false;
        uint32_t left = blob_u32(p);
        // This covers the left weights and both later counts, so reading right stays in bounds.
        // With 10 left and 20 right groups the record takes 12 + 4 * 30 = 132 bytes.
        if (left > SPAN_LIST_GROUPS || uint64_t(end - p) < 12 + 4ull * left) return false;
        uint32_t right = blob_u32(p + 8 + 4 * left);
        if (right > SPAN_LIST_GROUPS || uint64_t(end - p) < 12 + 4ull * (left + right)) return false;
        SpanListRecord r;
        if (!next_span_record(&p, &r)) return false;
    }
    return true;
}

static void shade_pixels(uint8_t* d, const uint8_t* weights, uint32_t count, const uint8_t* table) {
    for (uint32_t i = 0; i < count; i++) d[i] = table[weights[i] * 256 + d[i]];
}

void shade_span_list(uint8_t* view, const uint8_t* span_list, const uint8_t* table) {
    const uint8_t* p = span_list;
    for (int k = 0; k < SPAN_LIST_RECORDS; k++) {
        SpanListRecord r;
        if (!next_span_record(&p, &r)) return;
        for (int half = 0; half < 2; half++) {
            // Both rows of a pair reuse the same weights: record 179 shades rows 358 and 359.
            uint8_t* row = view + (2 * k + half) * VIEW_PITCH;
            shade_pixels(row, r.left, 4 * r.left_groups, table);
            shade_pixels(row + 4 * (r.left_groups + r.middle_groups), r.right, 4 * r.right_groups, table);
        }
    }
}

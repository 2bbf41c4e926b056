// Span-list renderers of the free-fall backdrop. A span list has 180
// records, one for each pair of view rows: u32 left group count L, L x 4
// weight bytes, u32 middle group count M, u32 right group count R, R x 4
// weight bytes; a group is 4 pixels and L + M + R is 150 (600 pixels). Edge
// pixels go through a 64K table at weight x 256 + colour.
#pragma once
#include <cstdint>

constexpr int SPAN_LIST_RECORDS = 180;
constexpr int SPAN_LIST_GROUPS = 150;
constexpr int SPAN_SOURCE_PITCH = 1024;  // bytes a row of the backdrop picture

// The parameters of draw_span_list. Fractions are 32-bit: the carry out of
// an addition moves the source one more byte (x) or one more row (y).
struct SpanListBlit {
    uint32_t x_start_fraction;
    uint32_t y_fraction;
    uint32_t x_fraction_step;
    uint32_t y_fraction_step;
    int32_t x_step;          // whole source bytes a pixel
    int32_t row_bytes;       // whole source bytes a row
    const uint8_t* source_row;
    uint8_t* dest;           // 360 rows of 600 bytes
    const uint8_t* span_list;
    const uint8_t* table;    // 64K
};

// True when size bytes hold 180 records whose group counts stay within
// 150; loaders check a span list with it before handing it to the renderers.
bool check_span_list(const uint8_t* list, uint32_t size);

// Draws the 360 view rows from the source; game_soft's form is in
// soft/spanlist.cpp. The caller keeps every source position inside its
// picture.
void draw_span_list(SpanListBlit* blit);
// Passes the edge pixels of the view through the table in place; the
// middle groups are left alone.
void shade_span_list(uint8_t* view, const uint8_t* span_list, const uint8_t* table);

// One record read from a list: the weights of the edges and the counts.
struct SpanListRecord {
    const uint8_t* left;
    uint32_t left_groups;
    uint32_t middle_groups;
    const uint8_t* right;
    uint32_t right_groups;
};
// Reads the record at *p and moves *p past it; false for counts beyond a row.
bool next_span_record(const uint8_t** p, SpanListRecord* r);

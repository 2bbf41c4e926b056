// The record and the recorded fills live in one object: a test that reads
// the record links these fills ahead of any program's own.
#include "tests/support/record.h"

#include "soft/fills.h"

// Each fill here draws nothing and appends one DrawCall to a single shared list, so the list holds
// the calls in the order they came. Triangles go through record, and lines through record_line,
// which calls record without vertices. A test clears the list, runs the drawing code, then reads
// the list whole or by kind.
std::vector<DrawCall> draw_record;

void clear_draw_record() {
    draw_record.clear();
}

// Returns copies in call order, so the result outlives a later clear.
std::vector<DrawCall> recorded(DrawKind kind) {
    std::vector<DrawCall> out;
    for (const DrawCall& c : draw_record)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

// game_soft's fills.

static DrawCall& record(DrawKind kind, int value, const ScreenVertex* a, const ScreenVertex* b,
                        const ScreenVertex* c) {
    // Zeroed first, so pointers and line ends that a kind does not use stay null or 0.
    DrawCall call = {};
    call.kind = kind;
    call.value = value;
    // Only a is tested: b and c must be valid whenever a is.
    if (a) {
        call.v[0] = *a;
        call.v[1] = *b;
        call.v[2] = *c;
    }
    draw_record.push_back(call);
    // The reference is good only until the next push_back, which may move the elements; callers
    // finish the entry at once.
    return draw_record.back();
}

void draw_textured_triangle(const Material* m, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                            const TexCoord* ta, const TexCoord* tb, const TexCoord* tc) {
    DrawCall& call = record(DrawKind::textured, 0, a, b, c);
    call.material = m;
    call.t[0] = *ta;
    call.t[1] = *tb;
    call.t[2] = *tc;
}

void draw_sky_triangle(int k, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    record(DrawKind::sky, k, a, b, c);
}

void draw_wobble_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    record(DrawKind::wobble, 0, a, b, c);
}

void fill_flat_triangle(uint8_t colour, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    record(DrawKind::flat, colour, a, b, c);
}

void fill_remap_triangle(const uint8_t* table, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
    // Keeps the table's address, not its bytes.
    record(DrawKind::remap, 0, a, b, c).table = table;
}

static void record_line(DrawKind kind, int value, int x0, int y0, int x1, int y1) {
    DrawCall& call = record(kind, value, nullptr, nullptr, nullptr);
    call.x0 = x0;
    call.y0 = y0;
    call.x1 = x1;
    call.y1 = y1;
}

void draw_flat_line(int colour, int x0, int y0, int x1, int y1) {
    record_line(DrawKind::flat_line, colour, x0, y0, x1, y1);
}

void draw_remap_line(int table, int x0, int y0, int x1, int y1) {
    record_line(DrawKind::remap_line, table, x0, y0, x1, y1);
}

// Recorded form of the display entry point draw_triangle, for tests that
// link no program's dispatch.
#include "tests/support/record.h"

void draw_triangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c, const TexCoord* ta,
                   const TexCoord* tb, const TexCoord* tc, int code) {
    DrawCall call = {};
    call.kind = DrawKind::triangle;
    call.value = code;
    call.v[0] = *a;
    call.v[1] = *b;
    call.v[2] = *c;
    call.t[0] = *ta;
    call.t[1] = *tb;
    call.t[2] = *tc;
    draw_record.push_back(call);
}

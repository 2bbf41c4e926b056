// Recorded forms of the texture store entry points.
#include "share/loadmats.h"
#include "tests/support/record.h"

static void record_texture(DrawKind kind, Material* m) {
    DrawCall call = {};
    call.kind = kind;
    call.material = m;
    draw_record.push_back(call);
}

void make_texture(Material* m) {
    record_texture(DrawKind::make_texture, m);
}

void free_texture(Material* m) {
    record_texture(DrawKind::free_texture, m);
}

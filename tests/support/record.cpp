#include "tests/support/record.h"

std::vector<DrawCall> draw_record;

void clear_draw_record() {
    draw_record.clear();
}

std::vector<DrawCall> recorded(DrawKind kind) {
    std::vector<DrawCall> out;
    for (const DrawCall& c : draw_record)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

// What some stand-ins of stubs.cpp record, so that the callers of modules
// that have not landed yet can be tested. Each goes with its stand-in.
#pragma once
#include <cstdint>
#include "main/render/bsp.h"
#include "main/render/clip.h"
#include "main/render/maths.h"

struct Arena;

// the aliens' and bullets' drawing (draw_alien,
// draw_sprite_alien, draw_bullet;
// transform_alien leaves the alien as it is and calls it visible): the view
// objects they were called with, a copy and the entry itself, in order.
struct StubDraw {
    const char* what;  // "alien", "sprite", "bullet"
    ViewObject copy;
    ViewObject* entry;
};
extern StubDraw stub_draws[256];
extern int stub_draw_count;

void clear_stub_records();

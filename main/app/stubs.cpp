// Temporary definitions of entry points whose modules have not landed yet.
// Each module deletes its own here when it lands. Every teardown here is safe
// to call at any time: the fatal stop may run before its module started.
#include <cstdint>
#include <cstring>

#include "main/app/control.h"
#include "main/app/display.h"
#include "main/level/damp.h"
#include "platform/space.h"

#include "main/aliens/alien.h"

// what the hero calls of the alien world, the thrown items and the tornado
// (weak, so that tests can watch them)
__attribute__((weak)) void kill_alien(Alien*) {}
__attribute__((weak)) void detonate_thrown_bomb(Alien*) {}
__attribute__((weak)) void end_level_lift() {}

// alien services (weak, so that tests can watch them)
#include "main/aliens/alien.h"
#include "share/setupob.h"

// box tests of the alien code
int segment_box_overlap_margin(const Vector* from, const Vector* to, const float* box, const Vector* margin) {
    const float f[3] = {from->x, from->y, from->z}, t[3] = {to->x, to->y, to->z};
    const float m[3] = {margin->x, margin->y, margin->z};
    for (int k = 0; k < 3; k++) {
        float lo = f[k] < t[k] ? f[k] : t[k], hi = f[k] < t[k] ? t[k] : f[k];
        if (hi < box[k] - m[k] || lo > box[k + 3] + m[k]) return 0;
    }
    return 1;
}


// the air strike and the finale's entry
#include "main/level/airstrike.h"
#include "main/level/finish.h"
void play_air_strike(int) {}
void start_finish(int) {}

#include "main/app/stubs.h"

// the aliens' drawing and the tornado: the view objects they would draw are
// recorded
StubDraw stub_draws[256];
int stub_draw_count;
static void record_draw(const char* what, ViewObject* o) {
    if (stub_draw_count < 256) stub_draws[stub_draw_count++] = {what, *o, o};
}
void draw_alien(ViewObject* o) { record_draw("alien", o); }
void draw_sprite_alien(ViewObject* o) { record_draw("sprite", o); }
int transform_alien(Alien*) { return 1; }
#include "main/level/tornado.h"
void insert_tornado_pieces(BspNode*) {}

// alien services of the sniper weapons (weak, so that tests can watch them):
// the air strike, and a path that holds its point
__attribute__((weak)) void launch_air_strike() {}
__attribute__((weak)) void eval_path_spline(const uint8_t*, float, Vector*) {}

void clear_stub_records() {
    stub_draw_count = 0;
}


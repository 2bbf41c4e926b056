// The level frame's hardware forms: the scene bracket of the world's 3D
// drawing, the level's tints, the scope entry's palette and effect colours,
// and the scope's mask drawn as translucent lines over the scope window.
#include <cstring>

#include "d3d/hw/backend.h"
#include "d3d/hw/levelframe.h"
#include "d3d/hw/prims.h"
#include "d3d/hw/screen16.h"
#include "main/app/display.h"
#include "main/app/viewbuf.h"
#include "main/level/leveldraw.h"
#include "main/level/loadlevel.h"
#include "main/level/scopelens.h"
#include "main/level/traverse.h"
#include "main/render/arena.h"

namespace {

// translucent_colours entries of the effect colours and their codes.
constexpr int EFFECT_FIRST = 4;
constexpr int CODE_BAND = -1034, CODE_RING = -1036;   // entries 5 and 7
constexpr float LINE_DEPTH = 1.0f;

void draw_row_line(int y, int x0, int x1, int code) {
    const ScreenVertex a{0, 0, LINE_DEPTH, float(x0), float(y), 0}, b{0, 0, LINE_DEPTH, float(x1), float(y), 0};
    draw_line(&a, &b, code, code);
}

// From the window's edges in: each point ends the band before it (drawn
// when it is wider than nothing) and names the next band's code; an end
// point, or the centre, ends the row.
void draw_scope_row(int y, const ScopeRow& row) {
    int remaining = SCOPE_HALF_WIDTH, left = SCOPE_LEFT, right = SCOPE_LEFT + 2 * SCOPE_HALF_WIDTH;
    int code = CODE_BAND;
    const int n = row.count > 0 ? row.count : 1;
    for (int i = 0; i < n; i++) {
        const ScopePoint p = row.count > 0 ? row.points[i] : ScopePoint{0, SCOPE_END};
        const int band = remaining - p.x;
        if (band > 0) {
            draw_row_line(y, left, left + band, code);
            draw_row_line(y, right - band, right, code);
            left += band;
            right -= band;
            remaining = p.x;
        }
        if (remaining <= 0 || p.code == SCOPE_END) return;
        code = p.code;
    }
}

}  // namespace

void begin_level_scene() { begin_3d_frame(); }
void end_level_scene() { end_3d_frame(); }

void scope_fade_out() { set_palette(0, 256, game_palette); }

void scope_colours() { set_effect_colours(); }

void set_effect_colours() {
    static const uint32_t alpha[4] = {64, 96, 128, 196};
    for (int i = 0; i < 4; i++) translucent_colours[EFFECT_FIRST + i] = alpha[i] << 24 | 200u << 16;
    build_scope_tables();
    keep_translucent_colours(EFFECT_FIRST, 4);
}

void set_level_tints() {
    for (int i = 0; i < LEVEL_RAMPS; i++) {
        const uint8_t* r = level_ramps[i];  // blue, green, red, weight
        translucent_colours[i] = uint32_t(r[3]) << 24 | uint32_t(r[2]) << 16 | uint32_t(r[1]) << 8 | r[0];
    }
    keep_translucent_colours(0, LEVEL_RAMPS);
}

void draw_effect_lines() {
    if (!advance_scope_lens()) return;
    build_scope_lens(CODE_RING, CODE_BAND);
    begin_arena_batch();
    for (int r = 0; r < SCOPE_ROWS; r++) draw_scope_row(SCOPE_TOP + r, scope_spans.rows[r]);
    end_arena_batch();
}

void draw_scope_lens() { draw_effect_lines(); }

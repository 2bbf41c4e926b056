// The sniper scope's lens factors and its span table.
#include "main/level/scopelens.h"

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/debuglog.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/pickups.h"
#include "main/level/weapons.h"
#include "main/render/maths.h"

// Moves the scope's two factors on by one frame and turns them into circle spans, one list of
// points per row. advance_scope_lens changes the factors in the hero record, and build_scope_lens
// reads them back and refills scope_spans from empty. Circles are added from the outside in, so
// the points of a row run from the edge toward the centre.
ScopeSpanTable scope_spans;

namespace {

constexpr int SCOPE_BONE_WEAPON = 5;

// The aim trace's last result while the bone weapon is ready.
int32_t scope_aim_hit;

}  // namespace

void clear_scope_spans(ScopeSpanTable* table) {
    for (ScopeRow& r : table->rows) r.count = 0;
}

void add_scope_span(int x, int y, int code, ScopeSpanTable* table) {
    int row = y + SCOPE_ROWS / 2;
    if (row < 0 || row >= SCOPE_ROWS) return;
    ScopeRow& r = table->rows[row];
    if (r.count >= SCOPE_ROW_POINTS) {
        log_debug_errorf("Scope row %d: point %d dropped", row, x);
        return;
    }
    r.points[r.count++] = ScopePoint{int16_t(x), int16_t(code)};
}

void build_scope_circle(int code, int radius, ScopeSpanTable* table) {
    int x = radius, y = 0, d = 1 - radius;
    add_scope_span(radius, 0, code, table);
    while (y < x) {
        if (d < 0) {
            y++;
            d += 2 * y + 1;
        } else {
            y++;
            x--;
            d += 2 * (y - x) + 1;
            // The row here is x, so the point is added only when x drops; otherwise each step of y
            // would fill the same row again.
            add_scope_span(y, x, code, table);
            add_scope_span(y, -x, code, table);
        }
        add_scope_span(x, y, code, table);
        add_scope_span(x, -y, code, table);
    }
}

bool advance_scope_lens() {
    Damp* hero = hero_record();
    const PlayerStats* stats = player_stats_record();
    const float s = game_timer.seconds;
    float opening = hero->scope_scale[0], ring = hero->scope_scale[1];
    const bool bones = stats->weapon == SCOPE_BONE_WEAPON;
    if (bones && stats->switch_timer == 0) {
        Vector aim;
        scope_aim_hit = trace_aim_point(&aim);
        // The air strike reads where it goes from the hero record.
        hero->aim_valid = scope_aim_hit;
        if (scope_aim_hit) hero->aim_point = aim;
        if (scope_aim_hit) {
            opening -= s;
            if (opening < 0) opening = 0;
        }
    }
    // While the weapon is still switching, scope_aim_hit keeps the last trace's result and decides
    // here.
    if (!(bones && scope_aim_hit)) {
        opening += s;
        if (opening >= 1.0f) {
            hero->scope_scale[0] = hero->scope_scale[1] = 1.0f;
            return false;
        }
    }
    // The ring starts once the opening is shut and then runs to its end by itself; 1 means it is
    // not running.
    if (opening == 0 || ring != 1.0f) {
        ring -= s;
        if (ring < 0) ring = 1.0f;
    }
    hero->scope_scale[0] = opening;
    hero->scope_scale[1] = ring;
    return true;
}

void build_scope_lens(int outer_code, int middle_code) {
    const Damp* hero = hero_record();
    // The factors as the lens uses them, 0..1: a restored one far outside
    // would give a radius past any int, or a circle of billions of steps.
    const float opening = clamp_unit(hero->scope_scale[0]), ring = clamp_unit(hero->scope_scale[1]);
    clear_scope_spans(&scope_spans);
    // With both factors at 0.5 the radii are 96, 98 and 94, so the outer circle is drawn and the
    // middle one, inside the opening, is left out.
    const int r1 = int(opening * opening * 384);
    if (ring != 1.0f) {
        int r2 = int(ring * ring * 392);
        if (r2 > r1) build_scope_circle(outer_code, r2, &scope_spans);
        int r3 = int(ring * ring * 376);
        if (r3 > r1) build_scope_circle(middle_code, r3, &scope_spans);
    }
    build_scope_circle(SCOPE_END, r1, &scope_spans);
}

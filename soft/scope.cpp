// game_soft's sniper-scope lens.
#include "soft/scope.h"

#include "main/app/clock.h"
#include "main/app/debuglog.h"
#include "main/app/viewbuf.h"
#include "main/app/control.h"
#include "main/level/damp.h"
#include "main/level/leveldraw.h"
#include "main/level/pickups.h"
#include "main/level/weapons.h"
#include "main/render/clip.h"

ScopeSpanTable scope_spans;

namespace {

constexpr int SCOPE_BONE_WEAPON = 5;
constexpr int SCOPE_FIRST_TABLE = 4;  // of level_colour_tables

// The aim trace's last result while the bone weapon is ready.
int32_t scope_aim_hit;

const uint8_t* scope_table(int k) {
    if (k < 0 || k > 3) k = 3;
    return level_colour_tables + 256 * (SCOPE_FIRST_TABLE + k);
}

void remap_columns(uint8_t* row, int from, int to, const uint8_t* table) {
    for (int x = from; x < to; x++) row[x] = table[row[x]];
}

// Columns at half-extents [inner, outer) on both sides of the centre.
void tint_band(uint8_t* row, int inner, int outer, const uint8_t* table) {
    if (inner < 0) inner = 0;
    if (outer > SCOPE_HALF_WIDTH) outer = SCOPE_HALF_WIDTH;
    if (inner >= outer) return;
    const int centre = SCOPE_LEFT + SCOPE_HALF_WIDTH;
    remap_columns(row, centre - outer, centre - inner, table);
    remap_columns(row, centre + inner, centre + outer, table);
}

void tint_row(uint8_t* row, const ScopeRow& spans) {
    const uint8_t* table = scope_table(0);
    int half = SCOPE_HALF_WIDTH;
    for (int i = 0; i < spans.count; i++) {
        const ScopePoint p = spans.points[i];
        tint_band(row, p.x, half, table);
        half = p.x;
        if (p.code == SCOPE_END) return;
        table = scope_table(SCOPE_TABLE_CODE - p.code);
    }
    // No end point: the rest in to the centre takes the current table.
    tint_band(row, 0, half, table);
}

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
            add_scope_span(y, x, code, table);
            add_scope_span(y, -x, code, table);
        }
        add_scope_span(x, y, code, table);
        add_scope_span(x, -y, code, table);
    }
}

void tint_scope_window(const ScopeSpanTable* table) {
    if (!level_colour_tables || level_colour_table_count < SCOPE_FIRST_TABLE + 4) return;
    for (int r = 0; r < SCOPE_ROWS; r++) tint_row(ViewBuffer + (SCOPE_TOP + r) * VIEW_PITCH, table->rows[r]);
}

void draw_scope_lens() {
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
    if (!(bones && scope_aim_hit)) {
        opening += s;
        if (opening >= 1.0f) {
            hero->scope_scale[0] = hero->scope_scale[1] = 1.0f;
            return;
        }
    }
    if (opening == 0 || ring != 1.0f) {
        ring -= s;
        if (ring < 0) ring = 1.0f;
    }
    hero->scope_scale[0] = opening;
    hero->scope_scale[1] = ring;
    clear_scope_spans(&scope_spans);
    const int r1 = int(opening * opening * 384);
    if (ring != 1.0f) {
        int r2 = int(ring * ring * 392);
        if (r2 > r1) build_scope_circle(-1027, r2, &scope_spans);
        int r3 = int(ring * ring * 376);
        if (r3 > r1) build_scope_circle(-1024, r3, &scope_spans);
    }
    build_scope_circle(SCOPE_END, r1, &scope_spans);
    tint_scope_window(&scope_spans);
}

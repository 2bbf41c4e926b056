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

namespace {

constexpr int SCOPE_FIRST_TABLE = 4;  // of level_colour_tables

// A k outside 0..3 takes the last table. k = 1 is level table 5, at byte 1280.
const uint8_t* scope_table(int k) {
    if (k < 0 || k > 3) k = 3;
    return level_colour_tables + 256 * (SCOPE_FIRST_TABLE + k);
}

// Remaps in place, so a pixel covered twice goes through a table twice.
void remap_columns(uint8_t* row, int from, int to, const uint8_t* table) {
    for (int x = from; x < to; x++) row[x] = table[row[x]];
}

// Columns at half-extents [inner, outer) on both sides of the centre.
void tint_band(uint8_t* row, int inner, int outer, const uint8_t* table) {
    // The clamps keep both halves inside the window. Inner 10 and outer 20 cover centre - 20 ..
    // centre - 11 and centre + 10 .. centre + 19.
    if (inner < 0) inner = 0;
    if (outer > SCOPE_HALF_WIDTH) outer = SCOPE_HALF_WIDTH;
    if (inner >= outer) return;
    const int centre = SCOPE_LEFT + SCOPE_HALF_WIDTH;
    remap_columns(row, centre - outer, centre - inner, table);
    remap_columns(row, centre + inner, centre + outer, table);
}

// Points run from the edge inwards; each closes the band before it and its code picks the next
// table. With x 50, code -1025, then x 20, SCOPE_END: table 0 down to 50, table 1 down to 20, the
// middle untouched.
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

void tint_scope_window(const ScopeSpanTable* table) {
    // Tables 4 to 7 are read, so the level needs at least eight.
    if (!level_colour_tables || level_colour_table_count < SCOPE_FIRST_TABLE + 4) return;
    for (int r = 0; r < SCOPE_ROWS; r++) tint_row(ViewBuffer + (SCOPE_TOP + r) * VIEW_PITCH, table->rows[r]);
}

void draw_scope_lens() {
    if (!advance_scope_lens()) return;
    // Fills scope_spans, so it comes before the tint. As tint_row reads codes, -1027 is table 3
    // and -1024 table 0.
    build_scope_lens(-1027, -1024);
    tint_scope_window(&scope_spans);
}

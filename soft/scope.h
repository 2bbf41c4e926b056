// game_soft's sniper-scope lens: a table of spans per row of the scope
// window, built from circles, through which the window is tinted with the
// scope's colour tables.
#pragma once
#include <cstdint>

constexpr int SCOPE_ROWS = 280;          // rows of the scope window; row r is screen row r - 140
constexpr int SCOPE_ROW_POINTS = 4;
constexpr int SCOPE_HALF_WIDTH = 192;    // half the window's 384 columns
constexpr int SCOPE_LEFT = 108, SCOPE_TOP = 80;
constexpr int16_t SCOPE_END = 0;         // the rest of the row toward the centre stays as it is
constexpr int16_t SCOPE_TABLE_CODE = -1024;  // -1024 - k: scope colour table k from here in

#pragma pack(push, 1)
struct ScopePoint {
    int16_t x;       // half-extent from the centre column
    int16_t code;
};
#pragma pack(pop)

struct ScopeRow {
    int32_t count;
    ScopePoint points[SCOPE_ROW_POINTS];
};

struct ScopeSpanTable {
    ScopeRow rows[SCOPE_ROWS];
};
extern ScopeSpanTable scope_spans;

void clear_scope_spans(ScopeSpanTable* table);
void build_scope_circle(int code, int radius, ScopeSpanTable* table);
void add_scope_span(int x, int y, int code, ScopeSpanTable* table);
// Tints the scope window of the view through the table, row by row, from
// the window's edges in (scope table 0 first).
void tint_scope_window(const ScopeSpanTable* table);

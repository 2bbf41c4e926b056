// The sniper scope's lens: the opening and ring factors it advances each
// frame, and the table of circle spans per row of the scope window that its
// mask is drawn from (tinted view pixels in game_soft, translucent lines in
// the hardware programs).
#pragma once
#include <cstdint>

constexpr int SCOPE_ROWS = 280;          // rows of the scope window; row r is screen row r - 140
constexpr int SCOPE_ROW_POINTS = 4;
constexpr int SCOPE_HALF_WIDTH = 192;    // half the window's 384 columns
constexpr int SCOPE_LEFT = 108, SCOPE_TOP = 80;
constexpr int16_t SCOPE_END = 0;         // the rest of the row toward the centre stays as it is

#pragma pack(push, 1)
struct ScopePoint {
    int16_t x;       // half-extent from the centre column
    int16_t code;
};
#pragma pack(pop)

// A row without points reads as one end point at the centre.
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

// One frame of the lens: the bone weapon's aim trace, the opening and the
// ring (the Damp's two scope factors). False when the lens has just opened
// fully: both factors are 1 and nothing is drawn this frame.
bool advance_scope_lens();
// The lens circles for the factors: the ring's outer and middle circles
// (codes given) while the ring runs, then the opening's with SCOPE_END.
void build_scope_lens(int outer_code, int middle_code);

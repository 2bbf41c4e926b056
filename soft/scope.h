// game_soft's sniper-scope lens: the scope window tinted through the lens
// span table with the scope's colour tables.
#pragma once
#include <cstdint>
#include "main/level/scopelens.h"

constexpr int16_t SCOPE_TABLE_CODE = -1024;  // -1024 - k: scope colour table k from here in

// Tints the scope window of the view through the table, row by row, from
// the window's edges in (scope table 0 first).
void tint_scope_window(const ScopeSpanTable* table);

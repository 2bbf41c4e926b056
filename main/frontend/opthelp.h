// The help screen, menu screen 10: a page of eighteen two-column lines. It
// returns to whichever screen (or none) opened it.
#pragma once
#include <cstddef>

constexpr int HELP_LINES = 18;

void opthelp_enter();
void opthelp_update();
void opthelp_leave();
// Draws text key on line n: its part before the first TAB at x 4 and the
// rest at x 150.
void opthelp_draw_line(int n, const char* key);
// The split of a help line at its first TAB: the left part (cut to fit
// left_size) into left, the right part's start, or null without a TAB.
const char* opthelp_split(const char* text, char* left, size_t left_size);

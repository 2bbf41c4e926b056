// The options menu, menu screen 11, from which the setting screens open. The
// setting screens return to it (their leave functions set menu_screen back
// to 11); leaving it writes the configuration file when a setting changed.
#pragma once

constexpr int OPTMENU_ROWS = 9;  // the last is the quit row
// The Direct3D programs' menu: a "Direct3D" row (row 8) before the quit row.
constexpr int OPTMENU_ROWS_D3D = 10;

void optmenu_enter();
void optmenu_update();
void optmenu_leave();
// Frees the saved palette, held while the menu or a screen it opened is
// open, and nothing else (the shut-down's).
void optmenu_release();
// Draws row n with its text key.
void optmenu_draw_item(int row, const char* key);
// The selection after an up (-1) or down (+1) step, rows 2..4 skipped while
// options_lock is set.
int optmenu_step(int selection, int step);
extern int optmenu_selection;

// The quit dialog, menu screen 9: "quit" or "continue". Quitting on the
// front end ends the program; quitting a game tears its mode down and
// returns to the front end.
#pragma once

void abortcon_enter();
void abortcon_update();
void abortcon_resume();
void abortcon_quit();
// Puts the palette saved on entry back (when apply is set) and frees it.
void abortcon_restore_palette(int apply);
// Draws line n (-1 the title, 0 quit, 1 continue) with its text key.
void abortcon_draw_line(int n, const char* key);
extern int abortcon_selection;

// The sound screen, menu screen 2: the effects and music volumes.
#pragma once

constexpr int OPTSOUND_ROWS = 3;  // game_d3d has a fourth, "3D Sound", before "Done"
constexpr int OPTSOUND_STEP = 10;  // percent a left or right moves a volume

extern int optsound_selection;

// Opens the screen from the options menu.
void optsound_enter();
void optsound_update();
// Back to the options menu.
void optsound_leave();
// A volume moved by step percent, held to 0..100.
int optsound_step_volume(int value, int step);
void optsound_draw_slider(int row, const char* key, int value);
// The baseline of a row.
int optsound_row_y(int row);
// A row of one text, highlighted when selected. The hardware programs' form
// (d3d/hw) shows the default when the table lacks the key; game_soft's
// (soft/) has no row that needs one and takes the key's text alone.
void optsound_draw_item(int row, const char* key, const char* default_text = nullptr);
void optsound_play_test_song();
void optsound_stop_test_song();

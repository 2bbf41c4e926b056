// The 3D sound options screen, menu screen 13 of game_d3d: positional sound
// on or off and the Doppler and fall-off strengths. Reached from the sound
// screen's "3D Sound" row; the other programs link an empty screen.
#pragma once

extern int sound3d_selection;   // 0 on/off, 1 Doppler, 2 fall-off, 3 quit; kept between visits

void enter_sound3d_menu();
// One frame of the screen.
void run_sound3d_menu();
// Back to the sound screen; the layer restarts in the mode S3DOn asks for
// (nothing changes when it already runs in it) and takes the factors.
void leave_sound3d_menu();
void draw_sound3d_slider(int row, const char* key, const char* default_text, int value);

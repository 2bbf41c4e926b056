// Game mode 2: the free fall before each of the first five levels.
#pragma once

void start_fall();
// 0 while the fall runs, 1 when it is done.
int run_fall_frame();
// Safe at any point after start_fall.
void end_fall();

// The performance screen, menu screen 6.
#pragma once

// Opens the screen from the options menu.
void optperf_enter();
void optperf_update();

// The save screen, menu screen 8.
#pragma once

// Flag 0 from the F2 hot key (level play only), 1 as the save offer after a
// level.
void optsave_enter(int flag);
void optsave_update();

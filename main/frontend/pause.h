// The blinking "PAUSED" sign while the game is paused.
#pragma once

// One pass while paused: the sign, then the frame wait.
void pause_update();
// Removes the sign when the pause ends.
void pause_remove();

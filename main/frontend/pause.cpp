// The pause sign. This form shows no sign; it keeps the frame wait, so a
// paused game does not spin.
#include "main/frontend/pause.h"

#include "main/app/clock.h"

void pause_update() { sync_frame(); }
void pause_remove() {}

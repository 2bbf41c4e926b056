// The display screen, menu screen 7: brightness and detail.
#pragma once

void optdispl_update();
// The F11 hot key: Brightness + 1 (7 wraps to 0), shown at once.
void optdispl_cycle_brightness();

// The display screen, menu screen 7: brightness and detail over a test
// pattern of four colour ramps, and the brightness hot key.
#pragma once
#include <cstdint>

void optdispl_enter();
void optdispl_update();
void optdispl_leave();
// Frees the screen's two palettes and nothing else (the shut-down's).
void optdispl_release();
// Four rows of 48 bars in colours 64..255.
void optdispl_draw_test_pattern();
// The F11 hot key: Brightness + 1 (7 wraps to 0), shown at once.
void optdispl_cycle_brightness();
// High or low detail, marked for saving; also the level's development key.
void optdispl_toggle_detail();
// The test palette: entries 0..63 of the palette given, then ramps of grey
// (64..111), red, green and blue of 48 entries each.
void optdispl_build_test_palette(const uint8_t* entry_palette, uint8_t* out);
extern int optdispl_selection;

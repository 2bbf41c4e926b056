// The display screen and the brightness hot key. The screen's form here
// returns to the options menu on its first pass.
#include "main/frontend/optdispl.h"

#include <cstdint>

#include "main/app/config.h"
#include "main/app/display.h"
#include "main/app/winmain.h"

void optdispl_update() { game_state.menu_screen = MENU_OPTIONS; }

void optdispl_cycle_brightness() {
    uint8_t rgb[768];
    get_palette(rgb);
    config.Brightness = config.Brightness + 1 > 7 ? 0 : config.Brightness + 1;
    set_palette(0, 256, rgb);
}

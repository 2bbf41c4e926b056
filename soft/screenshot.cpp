// game_soft's screenshot: the view and the palette as the display shows them.
#include "main/app/display.h"
#include "main/app/screenshot.h"
#include "main/app/viewbuf.h"
#include "main/level/leveldraw.h"

void save_screenshot() {
    uint8_t palette[768];
    get_palette(palette);
    save_screen_gif(palette, get_scope_picture());
    flash_palette(10, 255, 255, 255);
}

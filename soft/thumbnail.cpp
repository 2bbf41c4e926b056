// game_soft's save thumbnail: the palette and every eighth pixel of every
// eighth row of the view from column 44.
#include "main/app/display.h"
#include "main/app/viewbuf.h"
#include "main/frontend/savegame.h"

void make_thumbnail(Thumbnail* t) {
    get_palette(t->palette);
    for (int j = 0; j < THUMB_HEIGHT; j++)
        for (int i = 0; i < THUMB_WIDTH; i++)
            t->pixels[j * THUMB_WIDTH + i] = ViewBuffer ? ViewBuffer[8 * j * VIEW_PITCH + 44 + 8 * i] : 0;
}

// game_soft's highlight of the inventory bar's selected slot: the slot
// remapped through the level's first colour table in a frame of colour 1.
#include "main/app/viewbuf.h"
#include "main/level/pickups.h"
#include "main/render/clip.h"

void highlight_inventory_slot(int slot) {
    if (!ViewBuffer) return;
    const int x = 48 * slot + 8;
    if (level_colour_tables) remap_rect(level_colour_tables, x + 1, 305, 46, 46);
    for (int i = x; i <= x + 47; i++) {
        ViewBuffer[304 * VIEW_PITCH + i] = 1;
        ViewBuffer[351 * VIEW_PITCH + i] = 1;
    }
    for (int r = 305; r <= 350; r++) {
        ViewBuffer[r * VIEW_PITCH + x] = 1;
        ViewBuffer[r * VIEW_PITCH + x + 47] = 1;
    }
}

// The hardware programs' highlight of the inventory bar's selected slot: the
// slot tinted on the screen inside a frame of colour 1.
#include "d3d/hw/backend.h"
#include "main/app/viewbuf.h"
#include "main/level/pickups.h"

void highlight_inventory_slot(int slot) {
    const int x = 48 * slot + 8;
    tint_rect(0, x + 1, 305, x + 46, 350);
    draw_rect(1, x, 304, x + 47, 351);
}

// game_soft's inventory bar over the 8-bit view.
#include <cmath>
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/level/damp.h"
#include "main/app/control.h"
#include "main/app/clock.h"
#include "main/level/hud.h"
#include "main/level/pickups.h"
#include "main/render/clip.h"

namespace {

void highlight_slot(int slot) {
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

}  // namespace

void draw_inventory_bar() {
    PlayerStats* s = player_stats_record();
    const int n = s->item_count > MAX_INVENTORY ? MAX_INVENTORY : s->item_count;
    if (n < 1 || !ViewBuffer) return;
    const Damp* hero = hero_record();
    if (hero->sniper_mode && hero->scope_phase != 0) {
        s->bar_timer = 0;
    } else {
        s->bar_timer = 60;
        // Five slots fit the view; a selection past them has no slot to light.
        if (s->selected >= 0 && s->selected < n && s->items[s->selected].code != ITEM_GATT)
            highlight_slot(s->selected);
    }
    for (int i = 0; i < n; i++) {
        InventoryItem& it = s->items[i];
        animate_inventory_item(&it);
        if (s->bar_timer == 0) continue;
        const int x = int(std::lround(it.x)), y = int(std::lround(it.y));
        draw_rle_sprite_at(x, y, pickup_picture(it.code));
        if (it.code == ITEM_GATT) it.count = s->ammo[0];
        if (it.count > 1) draw_hud_number(it.count, x, y - 12);
    }
    s->bar_timer = s->bar_timer > game_timer.turns ? s->bar_timer - game_timer.turns : 0;
}

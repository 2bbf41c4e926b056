// The inventory bar over the view: the items of the player's stats with
// their counts, the selected one highlighted while the bar is shown.
#include <cmath>

#include "main/app/clock.h"
#include "main/app/control.h"
#include "main/app/sprite.h"
#include "main/app/viewbuf.h"
#include "main/level/damp.h"
#include "main/level/hud.h"
#include "main/level/pickups.h"
#include "main/render/maths.h"

// A picture's place on the view, rounded. A target far off it (a
// mid-level save brings back any word) stays far off, at the reach of a
// screen position, short of where the sprite's hot-spot sums would overflow.
static int bar_coord(float v) { return screen_int(std::round(v)); }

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
            highlight_inventory_slot(s->selected);
    }
    for (int i = 0; i < n; i++) {
        InventoryItem& it = s->items[i];
        animate_inventory_item(&it);
        if (s->bar_timer == 0) continue;
        const int x = bar_coord(it.x), y = bar_coord(it.y);
        draw_rle_sprite_at(x, y, pickup_picture(it.code));
        if (it.code == ITEM_GATT) it.count = s->ammo[0];
        if (it.count > 1) draw_hud_number(it.count, x, y - 12);
    }
    s->bar_timer = s->bar_timer > game_timer.turns ? s->bar_timer - game_timer.turns : 0;
}

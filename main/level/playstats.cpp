// The PlayerStats record and the pick-up module's start-up hooks, apart
// from the collection so that programs without level play link without it.
#include "main/level/pickups.h"

#include "platform/space.h"

PlayerStats* player_stats_record() {
    static PlayerStats* stats = static_cast<PlayerStats*>(space_calloc(sizeof(PlayerStats)));
    return stats;
}

void init_pickups() {}
void exit_pickups() {}

int check_player_stats(const PlayerStats* s) {
    const int32_t n = s->item_count;
    if (s->health < 0 || s->health > 150 || n < 0 || n > MAX_INVENTORY) return 0;
    if (s->selected < 0 || s->selected >= (n > 1 ? n : 1)) return 0;
    if (s->weapon > 5 || s->requested_weapon < 0 || s->requested_weapon > 5 || s->rounds > 3) return 0;
    for (int32_t i = 0; i < n; i++)
        if (s->items[i].code < 1 || s->items[i].code > ITEM_KINDS) return 0;
    return 1;
}

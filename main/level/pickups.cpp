// Pick-ups, the inventory and PlayerStats.
#include "main/level/pickups.h"

#include "platform/space.h"

PlayerStats* player_stats_record() {
    static PlayerStats* stats = static_cast<PlayerStats*>(space_calloc(sizeof(PlayerStats)));
    return stats;
}

void init_pickups() {}
void exit_pickups() {}

// The inventory bar is drawn by the pick-up code that is not here yet; the
// pictures are bound with it.
void load_pickup_pictures() {}

// Collection, the item keys and the throw are not built yet.
void handle_inventory_keys() {}
void collect_touched_pickups() {}
void throw_inventory_item() {}

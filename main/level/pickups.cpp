// Pick-ups, the inventory and PlayerStats.
#include "main/level/pickups.h"

#include "platform/space.h"

PlayerStats* player_stats_record() {
    static PlayerStats* stats = static_cast<PlayerStats*>(space_calloc(sizeof(PlayerStats)));
    return stats;
}

void init_pickups() {}
void exit_pickups() {}

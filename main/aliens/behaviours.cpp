// The doors and swings, the ridden bomb, thrown items and pick-ups: their
// per-frame steps are not built yet and leave the alien as it is.
#include "main/aliens/update.h"

void update_door_alien(Alien*) {}
void update_swing_alien(Alien*) {}
void update_ridden_bomb(Alien*) {}
void update_thrown_item(Alien*) {}
void update_pickup_alien(Alien*) {}

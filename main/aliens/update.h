// The per-frame step of an arena's aliens, in its fixed order, and the
// moves of aliens between arenas with what they hold while shown.
#pragma once

struct Alien;
struct Arena;

// The special steps of the update that other behaviours own; each may end
// its alien.
void update_door_alien(Alien* alien);
void update_swing_alien(Alien* alien);
void update_ridden_bomb(Alien* alien);
void update_thrown_item(Alien* alien);
void update_pickup_alien(Alien* alien);

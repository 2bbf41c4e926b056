// The per-frame step of an arena's aliens, in its fixed order, and the
// moves of aliens between arenas with what they hold while shown.
#pragma once

struct Alien;
struct Arena;

// The special steps of the update that other behaviours own; each may end
// its alien.
void update_door(Alien* alien);
void update_swing(Alien* alien);
void update_falling_bomb(Alien* alien);
void update_thrown_item(Alien* alien);
void update_pickup(Alien* alien);

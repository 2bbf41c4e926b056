// Sniper mode and ridden aliens: what the hero update calls.
#pragma once

struct Alien;

// leave_sniper_mode is declared with the record (damp.h).
// The hero's frame in sniper mode once the scope is up.
void update_sniper_mode();
// The weapon keys in sniper mode.
void select_sniper_weapon();
// The riders, by ride kind.
void update_ride_vehicle();
void update_snowboard();
void update_bomb_ride();
// The hero takes hold of the alien (it becomes the ridden alien).
void mount_alien(Alien* alien);
// The ride has ended: the hero lets go of the ridden alien by its kind.
void dismount_alien();

// Sniper mode and ridden aliens: what the hero update calls.
#pragma once
#include <cstdint>

struct Alien;

// The bomb ride's two plain words, cleared at mounting (saves keep them
// with the camera's hold and height, camera.h).
extern int32_t bomb_ride_words[2];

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
// The zoom step, at the end of the sniper frame.
void update_sniper_zoom();
// The bomb ride's target, cross-hair and bombs over the view.
void draw_bomb_ride_overlay();
// A bomb's fall time to the aim point: sqrt(2 x height / gravity) on a hit,
// 2.5 seconds otherwise and for no height or no gravity.
float bomb_ride_fall_time(bool hit, float height, float gravity);

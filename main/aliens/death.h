// How aliens die: a death script takes over, or the alien explodes into
// debris or the pieces of its destroyed variant and leaves an explosion
// sprite of the shared type record 0; aliens sunk below their arena drop out.
#pragma once
#include "main/render/maths.h"

struct Alien;
struct Arena;

constexpr float ALIEN_SHAKE_MAX = 150.0f;

void kill_alien(Alien* alien);
void start_alien_death(Alien* alien, const Vector* point, float heading);
void explode_alien(Alien* alien, const Vector* point, float heading);
void drop_fallen_alien(Alien* alien);
// A stand-alone explosion sprite facing the camera, scaled, with the
// default explosion sound; nothing when no record is free.
void spawn_explosion(Arena* arena, const Vector* point, float scale);
void fire_alien_projectile(Arena* arena, const Vector* position, float value);

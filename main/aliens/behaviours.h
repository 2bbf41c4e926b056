// The special behaviours of the update: doors and swings, pick-ups, thrown
// items with the falling bombs, and the air strike's bomber. The steps the
// update calls are declared in update.h.
#pragma once
#include <cstdint>

struct Alien;
struct SoundSample;
struct Vector;

// A sound once at the point (positional, full volume, 200 units' reach).
void play_sound_at(SoundSample* sample, const Vector* point);
// The named sound once at the door; nothing for a null or empty name.
void play_door_sound(Alien* alien, const char* name);
// Starts the animation record (checked like every record; a bad one leaves
// none) at the time, 30 frames a second.
void play_level_anim(Alien* alien, uint8_t* record, float time);

// The thrown items' sweep over their last move against the other aliens'
// parts (aliens with none of the excluded flags and, when required is not 0,
// one of the required flags); 1 on a hit, *hit (when given) the alien hit.
int hit_other_aliens(Alien* alien, uint32_t excluded, uint32_t required, Alien** hit);

// The looping sound of that name (one the items use: "DROP", "NUKE") as
// the alien's loop, started at once.
void start_loop_sound(Alien* alien, const char* name);
// A thrown item's blast at its position: the damage to the aliens and the
// arena's parts, then the hero's damage to the hero, the kills counted.
void blast_from_item(const Alien* alien, int damage, int hero_damage, float radius, int kind);

// The hero's item-busy word set: while an item keeps him busy he uses no
// other.
void mark_item_busy();

// The kinds' active steps.
void update_decoy(Alien* alien);
void update_remote_bomb(Alien* alien);
void update_twister(Alien* alien);
void update_thumper(Alien* alien);
void update_nuke(Alien* alien);
void update_landing_mark(Alien* alien);
void update_landing_mark_9(Alien* alien);
void update_fly_to_player(Alien* alien);

// The air strike: the bomber's step while it flies (item kind 128), and
// part "BOMB_n" of the alien hidden with the centre of its box in *centre
// (0 when the type has no such part).
void update_bomber(Alien* alien);
int take_bomb_part(Alien* alien, int n, Vector* centre);
// The path buffer of the air strike (one 5-point path record in the space).
uint8_t* air_strike_path();

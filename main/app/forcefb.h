// Force feedback: the start, the per-frame update, the pause and the signals
// the game raises where things happen, bound at link time. Only game_d3d
// acts on them (sound3d/forcefb.cpp); every other program links the empty
// forms (main/app/forcefb.cpp).
#pragma once
#include <cstdint>

struct Vector;

// Once before the front end starts, and on leaving the joystick screen.
void ff_init();
// Once a frame of the free fall, the level and the stream, after the sound.
void ff_update();
// 1 while play is suspended (pause, quit question, hot-key screens), 0 after.
void ff_pause(int32_t paused);
int ff_is_available();

void ff_signal_death();
void ff_signal_fall();
void ff_signal_land();
// Step 1 or 2 and the raw 32 bits of the hero's forward and side speeds.
void ff_signal_footstep(int32_t step, uint32_t value_a, uint32_t value_b);
void ff_signal_hang();
void ff_signal_chute();
void ff_set_special(int32_t kind);
// A hit of the damage from the point (null: from straight ahead).
void ff_hit_from(int32_t damage, const Vector* source);
// A hit of the damage from the angle in degrees.
void ff_set_hit(int32_t damage, float angle);
// Something of that strength happened at the point (never null).
void ff_set_source(int32_t strength, const Vector* source);
// 0 none, 1 MULTIFIRE, 2 GATTFIRE.
void ff_set_fire_loop(int32_t loop);
// The selected weapon's type + 1.
void ff_set_weapon(int32_t weapon);
// The kinds of jolt.
enum FfJolt : int32_t { FF_JOLT_GRENADE = 1, FF_JOLT_NUKE = 2, FF_JOLT_BLAST = 3 };
constexpr int32_t FF_THROWN_JOLT = 5000;  // the grenade's and the nuke's magnitude
void ff_set_jolt(int32_t kind, int32_t magnitude);
// 1, 10, 50, 100 or 150.
void ff_set_health_gain(int32_t gain);

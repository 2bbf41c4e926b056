// Force feedback: the signals the game raises, bound at link time. Only
// game_d3d acts on them; every other program links the empty forms.
#pragma once
#include <cstdint>

struct Vector;

void ff_signal_death();
void ff_signal_fall();
void ff_signal_land();
void ff_signal_footstep();
void ff_signal_hang();
void ff_signal_chute();
void ff_set_special(int32_t kind);
// A hit of the damage from the point (null: no direction).
void ff_hit_from(int32_t damage, const Vector* source);
void ff_set_hit(int32_t damage, float angle);
// An alien's script changed its hit points by the damage at the point.
void ff_set_source(int32_t damage, const Vector* source);
// 0 none, 1 MULTIFIRE, 2 GATTFIRE.
void ff_set_fire_loop(int32_t loop);

// The empty forms of the force-feedback signals: no device to drive.
#include "main/app/forcefb.h"

void ff_signal_death() {}
void ff_signal_fall() {}
void ff_signal_land() {}
void ff_signal_footstep() {}
void ff_signal_hang() {}
void ff_signal_chute() {}
void ff_set_special(int32_t) {}
void ff_hit_from(int32_t, const Vector*) {}
void ff_set_source(int32_t, const Vector*) {}
void ff_set_hit(int32_t, float) {}
void ff_set_fire_loop(int32_t) {}

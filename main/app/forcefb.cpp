// The empty forms of force feedback: these programs drive no device.
#include "main/app/forcefb.h"

// Each call returns at once without touching its arguments, so callers can raise signals
// unconditionally, while the availability query answers 0 for code that wants to know whether a
// device is there.
void ff_init() {}
void ff_update() {}
void ff_pause(int32_t) {}
int ff_is_available() { return 0; }
void ff_signal_death() {}
void ff_signal_fall() {}
void ff_signal_land() {}
void ff_signal_footstep(int32_t, uint32_t, uint32_t) {}
void ff_signal_hang() {}
void ff_signal_chute() {}
void ff_set_special(int32_t) {}
void ff_hit_from(int32_t, const Vector*) {}
void ff_set_hit(int32_t, float) {}
void ff_set_source(int32_t, const Vector*) {}
void ff_set_fire_loop(int32_t) {}
void ff_set_weapon(int32_t) {}
void ff_set_jolt(int32_t, int32_t) {}
void ff_set_health_gain(int32_t) {}

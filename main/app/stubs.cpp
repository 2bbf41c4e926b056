// Temporary definitions of entry points whose modules have not landed yet.
// Each module deletes its own here when it lands. Every teardown here is safe
// to call at any time: the fatal stop may run before its module started.
#include <cstdint>
#include <cstring>

#include "main/app/control.h"
#include "main/app/display.h"
#include "main/level/damp.h"
#include "platform/space.h"

#include "main/aliens/alien.h"

// what the hero calls of the thrown items (weak, so that tests can watch it)
__attribute__((weak)) void detonate_thrown_bomb(Alien*) {}

// the air strike of the sniper weapons (weak, so that tests can watch it)
__attribute__((weak)) void launch_air_strike() {}

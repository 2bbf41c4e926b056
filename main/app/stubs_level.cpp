// Temporary definitions of the level frame's neighbours whose modules have
// not landed yet, kept apart from stubs.cpp so that programs and tests that
// never run a level link without the level. Each module deletes its own
// here when it lands.
#include <cstdint>

#include "main/app/control.h"
#include "main/level/damp.h"

#include "main/aliens/script.h"
#include "main/app/winmain.h"
#include "main/level/arena.h"
#include "main/level/pickups.h"
#include "main/level/weapons.h"


// the tornado: the level ends at once, so the road of a game goes on
#include "main/level/tornado.h"
void start_end_level(Damp*) { game_state.level_finished = 1; }
void update_end_level() {}
void free_end_level() {}

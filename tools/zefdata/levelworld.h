// The world commands' sample in level 2's hall: around the hero's start the
// floor is four numbered tiles (parts 1..4) that a part wave hides round him,
// a window panel (part 5) whose slot script a blast runs and which shatters,
// a conveyor strip (part 6) and a slide zone; the hall's script makes a fan,
// a door that the passage's script finds again, a spawner of numbered
// drones, a partner pair, a row of orbs along a path, a chain, a turret
// firing bolts, a blaster, a kamikaze and a floater in the fan, then after a
// wait teleports the hero into the yard.
#pragma once
#include <vector>
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/object.h"
#include "tools/zefdata/room.h"

constexpr int WORLD_LEVEL = 2;

// The hall's tiles, window and conveyor strip, replacing the floor piece
// that holds the hero's start.
void add_world_hall_parts(Room& r);
// The hall's slide zone.
void add_world_hotspots(DtiLevel& l);
// The world's scripts and types; the hall's and the passage's arena scripts.
void add_world_script(CmiFile& f);
// The door of the doorway: a panel across it, the lock "LOCK" at its middle
// and the frame post "HC_POST" at its side.
ObjectDesc sample_door_model();

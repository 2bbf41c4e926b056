// The special aliens' sample in level 5: the doorway from the hall into the
// passage holds a door (its panel lifts as it opens, with a sound for each
// phase) that both arenas' scripts make and that reports its state; the
// passage's doorway into the yard holds a locked door that the passage's
// script opens through a global flag after a wait; a lamp swings from the
// hall's ceiling beside the hero's course; the big health "SW_H150" lies
// near the course and a pick-up is dropped from high up, so that it comes
// down under a parachute; two targets stand by the doorway for a thrown
// hand bomb. Every level has the types these and the air strike need:
// "SW_H150", "SW_CHUTE", "SW_NUKE", "X_STRIKE" (a body and the bomb parts
// "BOMB_0".."BOMB_9") and "X_TOOTH".
#pragma once
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"

constexpr int SPECIAL_LEVEL = 5;

// The hall's big health and targets.
void add_special_hotspots(DtiLevel& l);
// The doors', the swing's, the targets' and the dropped pick-up's scripts
// with the doors' animations; the hall's and the passage's arena scripts.
void add_special_script(CmiFile& f);
// The types of the big health, the parachute, the nuke and the air strike.
void add_special_types(CmiFile& f);

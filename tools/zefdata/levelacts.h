// The sample level's actors of the alien actions: a turret that turns to
// the player and fires a bolt at him every two seconds, a cruiser, a
// carrier with its rider, an attacker hopping at the player, a jumper, a
// humming alien with positional plays, a target that notes each hit on its
// body and, shot dead by the third, loses its head and takes a bullet hole,
// a guard going to points round the hall's pillar, a leader with followers
// in formation, and a reader of the player's health.
// They live in the third level's hall; their scripts and types are in every
// level's script file (the script benchmark runs them from the first's).
#pragma once
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"

constexpr int ACTION_LEVEL = 3;

// The actors' generators in the hall.
void add_action_hotspots(DtiLevel& l);
// The actors' scripts, their directory-1 entries and their types.
void add_action_script(CmiFile& f);

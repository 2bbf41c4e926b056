// The contact and slope sample in level 4's hall, noted through opcode 77:
// a standing alien ahead of the hero's start hurts him by contact once a
// second while he leans on it, and a reader kept out of the view notes his
// health in bands of ten twice a second; two probers, one on a 30-degree
// ramp and one on the floor beside it, probe the floor under them once a
// second against the steepness limits 0.9 and 0.8.
#pragma once
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/room.h"

constexpr int TOUCH_LEVEL = 4;
// The toucher's place on the hero's way from his start to the doorway, and
// the damage of each of its touches.
constexpr float TOUCH_X = 745, TOUCH_Y = 300;
constexpr int TOUCH_DAMAGE = 10;

// The ramp rises along +y at 30 degrees over x TOUCH_RAMP_X0..X1 from
// y TOUCH_RAMP_Y0, to the height TOUCH_RAMP_TOP.
constexpr float TOUCH_RAMP_X0 = 600, TOUCH_RAMP_X1 = 640, TOUCH_RAMP_Y0 = 100, TOUCH_RAMP_TOP = 30;

void add_touch_hall_parts(Room& r);
void add_touch_hotspots(DtiLevel& l);
void add_touch_script(CmiFile& f);

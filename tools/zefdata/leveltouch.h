// The contact sample in level 4's hall: a standing alien ahead of the
// hero's start hurts him by contact once a second while he leans on it, and
// a reader kept out of the view notes his health in bands of ten twice a
// second, through opcode 77.
#pragma once
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"

constexpr int TOUCH_LEVEL = 4;
// The toucher's place on the hero's way from his start to the doorway, and
// the damage of each of its touches.
constexpr float TOUCH_X = 745, TOUCH_Y = 300;
constexpr int TOUCH_DAMAGE = 10;

void add_touch_hotspots(DtiLevel& l);
void add_touch_script(CmiFile& f);

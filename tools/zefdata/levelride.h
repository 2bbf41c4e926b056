// The rides' sample in level 1's hall, on a line south of the hero's start
// that no other run of the hall takes: a remote bomb lying on the floor, a
// vehicle "XD" beyond it that lets the hero in at a touch and out again
// after a while of being driven, and a watcher kept out of the view. Their
// scripts note through opcode 77 what a run needs to see: the bomb lying,
// whether the hero has a remote bomb live, the vehicle parked, driven (with
// its engine) and left, and the hero in the air or on the floor after.
#pragma once
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"

constexpr int RIDE_LEVEL = 1;

// Both on the line x = RIDE_LINE_X, south (-y) of the start at (700, 300).
constexpr float RIDE_LINE_X = 700, RIDE_BOMB_Y = 262, RIDE_CAR_Y = 120;
// The vehicle is driven this long (seconds) before it lets the hero off.
constexpr float RIDE_DRIVE_SECONDS = 4;

void add_ride_hotspots(DtiLevel& l);
// The scripts, and the types of the vehicle and the watcher.
void add_ride_script(CmiFile& f);

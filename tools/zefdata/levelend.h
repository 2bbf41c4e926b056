// The ends of the sample game. Level 4's hall is the tornado hall: its
// ceiling is tiled (with a skylight open to the sky over its north-east
// corner, where the player's air strike can aim), its script plays the
// scripted air strike's fly-by on entry and ends the level when the hero
// reaches the end box behind his start. Level 6 (index 5), the last, starts
// the finale from its hall's script. Every level has the bombers X_STRIKB
// (the player's strike, its animation the sprite bundle's "X_STRIKB") and
// X_STRIKD (the scripted one, its animation the overlay animation
// "X_STRIKD" of the tornado hall).
#pragma once
#include "tools/zefdata/cmi.h"
#include "tools/zefdata/dti.h"
#include "tools/zefdata/mto.h"
#include "tools/zefdata/object.h"
#include "tools/zefdata/room.h"

constexpr int TORNADO_LEVEL = 4, FINALE_LEVEL = 6;
// The end box, across the hall a few steps behind the hero's start (the way ahead is the
// contact sample's): min x, y, z, max x, y, z.
constexpr float TORNADO_END_BOX[6] = {610, 160, -10, 680, 560, 60};
// The skylight: the ceiling tiles whose centres lie in x, y min to max are
// left out.
constexpr float TORNADO_SKYLIGHT[4] = {700, 380, 800, 600};
// The player's air strike: "SW_BONES" lies on the hero's way ahead, at x
// STRIKE_BONES_X; the targets stand under the skylight and note a bomb's
// blast (opcode 77).
constexpr float STRIKE_BONES_X = 731;
constexpr float STRIKE_TARGETS[][2] = {{760, 460}, {780, 435}, {790, 475}};
constexpr int TORNADO_TILES_X = 16, TORNADO_TILES_Y = 12;
// Frames of the two bombers' animations.
constexpr int STRIKE_PLAYER_FRAMES = 30, STRIKE_SCRIPTED_FRAMES = 45;
// The bombers' flat colours by part; the parts a called air strike shows
// are the first three.
struct StrikePart {
    const char* name;
    int16_t code;
};
constexpr StrikePart STRIKE_PARTS[] = {{"AWING", -150}, {"CANOPY", -230}, {"OBJECT", -190}, {"TAILFIN", -90}};

// The tiles in place of the hall's ceiling, but for the skylight's.
void add_tornado_hall_parts(Room& r);
ObjectDesc strike_bomber();
// A still animation of that many frames.
Bytes strike_anim(int frames);
// The bombers' types and, by level, the hall's end or finale script.
void add_end_scripts(CmiFile& f, int level);
// The player's air strike's pick-up and targets in the tornado hall.
void add_end_hotspots(DtiLevel& l, int level);
// The tornado hall's overlay animation.
void add_end_overlay(MtoBlock& hall, int level);

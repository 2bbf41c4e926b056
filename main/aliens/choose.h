// Movement decisions the scripts test: a hiding point out of the hero's
// sight, a roaming point, one of the numbered points, a jump at the steering
// target, and a shot along the lane toward heading 270.
#pragma once

struct Alien;
struct ScriptCall;
struct ScriptCommand;
struct Vector;

// Movement modes these choices start.
constexpr int MOVE_HIDE = 43;
constexpr int MOVE_ROAM = 197;
constexpr int MOVE_NUMBERED = 221;
constexpr int MOVE_JUMP = 229;

// The start of a movement: mode, target, the detour state cleared.
void start_movement(Alien* alien, int mode, const Vector* target);

// Each sets move_mode to its mode with a point of the arena's type-5 (hide,
// roam) or type-8 (numbered) hotspots, or to 0 when none fits.
void choose_hiding_point(Alien* alien);
void choose_roam_point(Alien* alien);
void choose_numbered_point(Alien* alien, int k);
// Turns toward move_target at the rate (degrees a second); facing it, starts
// the jump of mode 229 onto it.
void turn_and_jump(Alien* alien, float rate);
// Faces a shot down the lane at y = a, z = b; true when it reports a shot.
bool aim_down_lane(Alien* alien, float a, float b);

int op_if_hide_chosen(ScriptCall& call, ScriptCommand& c);
int op_if_roam_chosen(ScriptCall& call, ScriptCommand& c);
int op_if_point_chosen(ScriptCall& call, ScriptCommand& c);
int op_if_jump_started(ScriptCall& call, ScriptCommand& c);
int op_if_lane_shot(ScriptCall& call, ScriptCommand& c);

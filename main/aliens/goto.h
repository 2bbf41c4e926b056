// The go-to movers of movement modes 43, 78 and 197 and the detour planners
// that pick a waypoint beside a blocked straight line.
#pragma once

struct Alien;
struct Arena;
struct Vector;

// Arrival distances: a walker within this many units (|dx| + |dy|) of its
// waypoint has reached it; a flyer within the flat and vertical pair.
constexpr float WALKER_ARRIVAL = 5.0f;
constexpr float FLYER_ARRIVAL_FLAT = 4.0f;
constexpr float FLYER_ARRIVAL_HEIGHT = 3.0f;
constexpr float STRAIGHT_ARRIVAL = 1.0f;

// One frame of the go-to movement of an alien that falls (x and y only).
void steer_walker(Alien* alien);
// One frame of the go-to movement of an alien without gravity.
void steer_flyer(Alien* alien);
// The waypoint for a new move_target: the target itself, or a point beside
// the straight line when that is blocked.
void plan_detour(Alien* alien);
// After a stuck event: drops a detour point, or looks for a new one.
void replan_detour(Alien* alien);
// Starts the stuck watch of a new movement afresh: no detour, an empty window.
void clear_stuck_watch(Alien* alien);
// 1 when the segment from a to b hits the arena's geometry.
int segment_blocked(const Vector* a, const Vector* b, Arena* arena);

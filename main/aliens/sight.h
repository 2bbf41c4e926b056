// What the aliens see and feel around them: the hero in an alien's view
// cone, the alien in the hero's, the hero from a point, walls ahead and
// floors nearby; and the sight and probe commands built on them.
#pragma once

struct Alien;
struct BspNode;
struct ScriptCall;
struct ScriptCommand;
struct Vector;

// Line of sight between two points: clear through the current arena and,
// while a secondary arena is shown and not being streamed, through that one.
bool line_of_sight(const Vector* from, const Vector* to);

// The hero within range, inside the alien's view cone (90 degrees either
// side at the alien narrowing to cone at range) and in line of sight.
bool alien_sees_player(Alien* alien, float range, float cone);
// The alien between near and far from the hero, inside the hero's view cone
// and in line of sight.
bool player_sees_alien(Alien* alien, float near, float far, float cone);
// A horizontal segment of the length from the alien in direction heading +
// angle crosses the alien's own arena.
bool probe_wall(Alien* alien, float angle, float length);
// The floor node found under the point a behind and b beside the alien
// (see the formula in sight.cpp), or null.
BspNode* probe_floor(Alien* alien, float a, float b, float c);
// The hero within the distance of the point and in line of sight from it.
bool point_sees_player(const Vector* point, float distance);

int op_if_sees_player(ScriptCall& call, ScriptCommand& c);
int op_if_not_sees_player(ScriptCall& call, ScriptCommand& c);
int op_if_player_sees(ScriptCall& call, ScriptCommand& c);
int op_if_player_near_point(ScriptCall& call, ScriptCommand& c);
int op_if_sees_remote_bomb(ScriptCall& call, ScriptCommand& c);
int op_if_wall_ahead(ScriptCall& call, ScriptCommand& c);
int op_if_no_floor_at(ScriptCall& call, ScriptCommand& c);
int op_if_floor_steep(ScriptCall& call, ScriptCommand& c);

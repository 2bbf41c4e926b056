// Gravity, friction and movement of aliens: an ellipsoid swept through the
// arena's geometry, horizontally with sliding, then vertically onto floors;
// bounces, limit boxes, arena crossings, and the rolling of balls.
#pragma once
#include "main/render/maths.h"

struct Alien;
struct BspNode;
struct Triangle;

// Radii (rx, ry, rz) and the offset of the centre from the alien's position.
struct AlienEllipsoid {
    Vector radii;
    Vector offset;
};

constexpr float ALIEN_MAX_FALL_SPEED = 220.0f;
constexpr float ALIEN_BOUNCE = -1.8f;

void apply_alien_gravity(Alien* alien);
void apply_alien_motion(Alien* alien);
// The ellipsoid of the alien's world box.
AlienEllipsoid alien_ellipsoid(const Alien* alien);
// Moves the alien by (dx, dy, dz): without collision straight (inside its
// limit box), else swept with the slide factor; the hit or null.
Triangle* sweep_alien(Alien* alien, float dx, float dy, float dz, const AlienEllipsoid* e, float scale,
                      BspNode** plane);
void roll_alien(Alien* alien);

// Angle primitives every alien behaviour shares: wrapping, the heading to a
// point, the short-way approach of an angle, the turn of an alien toward a
// point, and the hopping approach step with its beam.
#pragma once
#include "main/render/maths.h"

struct Alien;

// Into [0, 360) by whole turns; a non-finite angle becomes 0 (logged).
float wrap_deg(float angle);
// Heading in the horizontal plane from one point to the other; 0 when they
// share x and y.
float heading_to_point(const Vector* from, const Vector* to);
// The angle turned toward the target by at most step degrees the short way;
// exactly half a turn away it turns down.
float approach_angle(float target, float current, float step);
// Turns the alien's heading toward the point at 180 degrees a second; the
// signed difference before the turn goes to *difference when given.
void turn_toward_point(Alien* alien, const Vector* point, float* difference);
void turn_toward_point(Alien* alien, const Vector* point);
// Movement mode 6: hops toward the target, turning and easing its speed, and
// fires the beam while it faces it.
void approach_step(Alien* alien, const Vector* target);
// A 150-unit beam from the alien along the unit direction: sparks on a wall
// in the way, else one point of damage when it passes the hero.
void fire_beam(Alien* alien, const Vector* direction);

// The air strike's fly-by: a short film from a camera on the bomber, run in
// its own loop while the level stands still.
#pragma once

struct Vector;

// Mode 0: the player's strike from the scope ("X_STRIKB" with the level's
// animation); mode 1: the scripted camera's ("X_STRIKD" with the overlay's).
// Returns when the bomber's animation has ended or Esc was pressed; the
// palette is left faded out with the hero record's flag set.
void play_air_strike(int mode);
// The global camera at the eye looking at the target, in the whole view.
void set_air_strike_camera(const Vector* eye, const Vector* target);

// The air strike: the bomber's fly-by and the ride on the strike object.
#pragma once

// The fly-by sequence; runs its own loop until the bomber's animation ends.
void play_air_strike(int ride);

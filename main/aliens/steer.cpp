// Movement modes and steering.
#include "main/aliens/alien.h"

// The movement modes are not built yet: an alien keeps the heading and
// speed its script and path give it.
void steer_alien(Alien*) {}

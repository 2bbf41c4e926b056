// The aliens' draw call-backs as the arena drawer calls them: a link-time
// wrap (links.cmake) records each entry ("alien" or "sprite", a copy of the
// entry) before the real call-back draws it.
#pragma once
#include <vector>

#include "main/render/bsp.h"

struct AlienDraw {
    const char* what;
    ViewObject copy;
};
extern std::vector<AlienDraw> alien_draws;

// game_soft's forms of the texture store entry points: the software
// rasterizer draws straight from the texels, so there is nothing to make.
#include "share/loadmats.h"

void make_texture(Material*) {}
void free_texture(Material*) {}

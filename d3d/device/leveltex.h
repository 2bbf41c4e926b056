// The level's textures and surfaces in the Direct3D programs: made at level
// entry, freed at level exit; and the view picture through which the hero's
// sprites can be shown as one textured quad.
#pragma once
#include <cstdint>

struct Material;

// A 600 x 360 8-bit scratch picture and its texture record, in the game
// space (a material table holds the record), made at the first level entry.
extern uint8_t* view_picture;
extern Material* view_texture;

void make_view_texture();
void free_view_texture();

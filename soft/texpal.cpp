// The 8-bit display draws through the palette itself: no texture store. Kept
// in a file of its own so that a program linking a back-end with a texture
// store ahead of this one takes that back-end's.
#include "share/loadmats.h"

void set_texture_palette(const uint8_t*, int) {}
void set_texture_mode(uint32_t) {}

// The 8-bit display has no textures to unload. Kept in a file of its own for
// the same reason as the texture palette's.
#include "share/loadmats.h"

void unload_textures() {}

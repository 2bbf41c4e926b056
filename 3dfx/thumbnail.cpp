// The save thumbnail of the Glide program: read back from the back buffer.
#include "3dfx/display.h"
#include "main/frontend/savegame.h"

void make_thumbnail(Thumbnail* t) { glide_make_thumbnail(t); }

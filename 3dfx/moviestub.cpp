// Temporary stand-ins for game_glide's end-movie call-backs (its palette
// through set_palette and its frames into the 16-bit back buffer, with a
// DirectDraw object of its own) until the Glide back-end's forms land; the
// movie then shows nothing. Delete this file when they do.
#include "main/level/finish.h"

void set_movie_palette(const uint8_t*, int, int) {}
int blit_movie_frame(DdSurface*, uint32_t, uint32_t, int, int, int, int, int, int) { return 0; }

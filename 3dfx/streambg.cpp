// The stream's background in the Glide program is its sky.
#include "3dfx/gfxtback.h"
#include "main/level/streamtube.h"

void draw_stream_background() { draw_stream_sky(); }
